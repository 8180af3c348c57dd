// The container-map rebuild over container-table pages from the input: the
// first byte says which pages are live (bit i for page i), the next four
// bound the device's clusters; the rest is cut into 16 KiB pages (at most
// eight). Every page goes to the band-page intake, then the shift is chosen
// and the map built.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/endian.h"
#include "fs/refs/refs_band_map.h"
#include "fs/refs/refs_page.h"

namespace {

constexpr size_t kPageBytes = 16384;
constexpr size_t kHead = 5;
constexpr int kMaxPages = 8;
// Keeps a map of the smallest shift within a few MiB.
constexpr uint64_t kMaxDeviceClusters = uint64_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zova;
  if (size < kHead + 1) return 0;
  const uint8_t liveBits = data[0];
  const uint64_t deviceClusters = 1 + LoadLe32(data + 1) % kMaxDeviceClusters;
  RefsBandPages bands;
  int n = 0;
  for (size_t at = kHead; at < size && n < kMaxPages; at += kPageBytes, ++n) {
    RefsPage page;
    page.bytes.assign(kPageBytes, 0);
    std::copy(data + at, data + std::min(size, at + kPageBytes), page.bytes.begin());
    int32_t gap = 0;
    RefsPageInit(0, uint32_t(kPageBytes), 4096, gap, page, 0, uint64_t(n));
    bands.Add(page, int64_t(at), (liveBits >> n) & 1);
  }
  if (bands.empty()) return 0;
  uint64_t limit = 0;
  const uint8_t shift = bands.ChooseShift(limit);
  bool outOfMemory = false;
  bands.BuildMap(shift, limit, deviceClusters, outOfMemory);
  return 0;
}
