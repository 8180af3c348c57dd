// The fault-map text and the --disk option come from the user: neither may
// crash the machine, and a map that parses must be a set of disjoint ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/disk_set.h"
#include "host/fault_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zova::FaultMap map;
  std::string error;
  if (zova::ParseFaultMap(text, map, error)) {
    uint64_t previousEnd = 0;
    for (const zova::FaultRange* r = map.atOrAfter(0); r; r = map.atOrAfter(r->end)) {
      if (r->first >= r->end || r->first < previousEnd) std::abort();
      previousEnd = r->end;
    }
  }
  zova::DiskSpec spec;
  if (zova::ParseDiskSpec(text, spec, error) && spec.path.empty()) std::abort();
  return 0;
}
