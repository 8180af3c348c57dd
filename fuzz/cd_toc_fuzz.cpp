// A CD's table of contents comes from the drive: a READ TOC reply of any
// bytes, normalised as the device layer does, becomes the partition list of
// the disc (one record per track), whose rows and texts are then built. The
// disc's sectors are the rest of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/cd_toc.h"
#include "partition/display_rows.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/row_text.h"

namespace {

constexpr uint32_t kCdSector = 2048;
constexpr size_t kTocBytes = 4 + 8 * 100;  // header and 100 track descriptors
constexpr size_t kMaxDiscSectors = 64;

// The table the device layer hands the partition layer: tracks first..last
// and, after them, the lead-out.
class CdDisk : public zova::test::MemoryDisk {
 public:
  CdDisk(std::vector<uint8_t> bytes, const zova::TocRecord& toc) : MemoryDisk(std::move(bytes), kCdSector), toc_(toc) {
    Descriptor().accessMethod = zova::DevAccessMethod::AtapiDirect;
    Descriptor().isPhysicalDevice = 1;
  }
  bool ReadCdToc(zova::CdToc& out) override {
    out = zova::CdToc{};
    out.firstTrack = toc_.firstTrack;
    out.lastTrack = toc_.lastTrack;
    const int tracks = std::clamp(int(toc_.lastTrack) - int(toc_.firstTrack) + 1, 0, zova::kCdMaxTracks);
    for (int i = 0; i < tracks; ++i) out.trackStart[i] = toc_.tracks[i].startLba;
    out.leadOut = toc_.tracks[tracks].startLba;
    return true;
  }

 private:
  zova::TocRecord toc_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t tocBytes = std::min(size, kTocBytes);
  zova::TocRecord toc;
  zova::TocFromBytes(data, uint32_t(tocBytes), toc);
  if (!zova::CdTocNormalise(toc)) return 0;
  std::vector<uint8_t> disc(data + tocBytes, data + std::min(size, tocBytes + kMaxDiscSectors * kCdSector));
  disc.resize(std::max<size_t>(disc.size(), kCdSector), 0);
  CdDisk cd(std::move(disc), toc);
  zova::PartitionList* list = zova::DevEnsurePartList(cd);
  uint8_t abort = 0;
  zova::PartListRebuild(*list, false, abort);
  zova::PartitionModel& m = list->model;
  for (const zova::PartitionRecord& r : m.records)
    if (r.start < 0 || r.size < 0) std::abort();
  m.showAllRows = 1;
  zova::PartBuildDisplayRows(m);
  char16_t row[512];
  for (int32_t i = 0; i < int32_t(m.rows.size()); ++i)
    if (zova::PartFormatRow(m, &m.rows[size_t(i)], i, true, 511, row) > 511) std::abort();
  return 0;
}
