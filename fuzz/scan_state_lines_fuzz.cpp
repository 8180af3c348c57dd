// The scan state's own lines of a scan log come from outside: a module's
// track lines and the "extarr=" list with its continuation lines. Whatever
// they hold, reading must not crash, the extension index keeps its bounds
// and chains, and lookups over it stay inside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/text_reader.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"
#include "scan/scan_track.h"

namespace {

constexpr uint32_t kLineLimit = 512;

void CheckIndex(const zova::RawExtIndex& idx) {
  if (idx.count < 0 || idx.count > zova::kRawExtEntries) std::abort();
  if (idx.poolUsed < 0 || idx.poolUsed >= zova::kRawExtPoolBytes) std::abort();
  for (int32_t e = 0; e < idx.count; ++e) {
    const int32_t next = idx.next[size_t(e)];
    if (next != 0 && (next <= e || next >= idx.count || idx.keys[size_t(next)] != idx.keys[size_t(e)])) std::abort();
    if (idx.restOffsets[size_t(e)] >= idx.poolUsed && idx.restOffsets[size_t(e)] != 0) std::abort();
  }
  for (int32_t m : idx.logMap)
    if (m < 0 || m > idx.count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader;
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(size), text.data())) std::abort();
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  zova::ScanModuleTrack track;
  while (zova::TextReaderReadLineEx(&reader, line.data(), true)) {
    zova::ScanLogReadModuleTrack(line.data(), track);
    zova::ScanLogReadExtIndex(*state, line.data(), &reader);
    CheckIndex(state->extIndex);
  }
  zova::TextReaderClose(&reader);
  const size_t nameLength = std::min<size_t>(size, 64);
  const int32_t entry = zova::RawExtOfName(*state, data, int32_t(nameLength), false);
  if (entry < -1 || entry >= state->extIndex.count) std::abort();
  zova::RawFoundTypeAt(*state, entry, 0);
  return 0;
}
