// A SMART file comes from the user: it may not crash the machine, and one
// that parses must give at most 30 distinct attributes and sectors whose
// checksum holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "host/smart_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zova::SmartAttributes attributes;
  std::string error;
  if (!zova::ParseSmartAttributes(text, attributes, error)) return 0;
  if (attributes.size() > zova::kSmartMaxAttributes) std::abort();
  std::set<uint8_t> ids;
  for (const zova::SmartAttribute& a : attributes)
    if (a.id == 0 || !ids.insert(a.id).second || a.raw >> 48) std::abort();
  for (const zova::SmartSector& s : {zova::SmartDataSector(attributes), zova::SmartThresholdSector(attributes)}) {
    uint8_t sum = 0;
    for (uint8_t b : s) sum = uint8_t(sum + b);
    if (sum != 0) std::abort();
  }
  return 0;
}
