#pragma once
// A device made of memory and the read path the transfer engine takes
// through the overlay (look up, copy what is held, read and store the rest),
// for tests and benchmarks of the overlay. The device counts its reads and
// writes, so a test can see that nothing reached it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/change_overlay.h"

namespace zova {

class FakeSectorDevice {
 public:
  FakeSectorDevice(uint32_t sectorSize, uint64_t sectors) : sectorSize_(sectorSize), bytes_(sectorSize * sectors) {
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = uint8_t((i / sectorSize_) * 31 + i % 251);
  }

  uint32_t sectorSize() const { return sectorSize_; }
  uint64_t sectors() const { return bytes_.size() / sectorSize_; }
  const uint8_t* at(uint64_t sector) const { return bytes_.data() + sector * sectorSize_; }
  uint8_t* at(uint64_t sector) { return bytes_.data() + sector * sectorSize_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  void Read(uint64_t sector, uint32_t count, uint8_t* out) {
    ++reads;
    std::memcpy(out, at(sector), size_t(count) * sectorSize_);
  }
  void Write(uint64_t sector, uint32_t count, const uint8_t* data) {
    ++writes;
    std::memcpy(at(sector), data, size_t(count) * sectorSize_);
  }

  int reads = 0;
  int writes = 0;

 private:
  uint32_t sectorSize_;
  std::vector<uint8_t> bytes_;
};

struct ReadThroughOptions {
  bool visible = false;  // the device state instead of the user's version
  int32_t setId = 0;     // captures what is read as changes of this set
  bool keepInCache = true;
};

// Reads whole sectors the way the transfer engine does; returns the last
// status a held run reported.
inline DevStatus ReadThrough(ChangeOverlay& overlay, FakeSectorDevice& device, uint64_t start, uint32_t count,
                             uint8_t* out, const ReadThroughOptions& options = {}) {
  const uint32_t ss = device.sectorSize();
  DevStatus status = kDevOk;
  while (count > 0) {
    OverlayLookupRequest r;
    r.start = start;
    r.count = count;
    r.setId = options.setId;
    r.keep = options.setId != 0;
    r.visible = options.visible;
    const OverlayHit hit = overlay.OverlayLookup(r);
    if (hit.entry >= 0) {
      const DevStatus s = overlay.OverlayCopy(hit.entry, hit.offset * ss, out, options.visible, hit.count * ss);
      if (s != kDevOk) status = s;
    } else {
      device.Read(start, hit.count, out);
      if (options.keepInCache || options.setId != 0)
        overlay.OverlayStoreRead(start, hit.count, options.setId, 0, kDevOk, 0, out);
    }
    start += hit.count;
    out += size_t(hit.count) * ss;
    count -= hit.count;
  }
  return status;
}

}  // namespace zova
