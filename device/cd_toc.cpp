#include "device/cd_toc.h"

#include <algorithm>

#include "device/mscdex_backend.h"

namespace zova {
namespace {

constexpr uint32_t kTocHeaderBytes = 2, kTrackBytes = 8, kMinTocLength = 10;

}  // namespace

bool CdTocNormalise(TocRecord& toc) {
  if (toc.dataLength < kMinTocLength) return false;
  int n = toc.lastTrack < toc.firstTrack ? 1 : toc.lastTrack - toc.firstTrack + 1;
  n = std::min(n, kCdMaxTracks);
  if (toc.dataLength < uint32_t(n + 1) * kTrackBytes + kTocHeaderBytes) {
    n = int((toc.dataLength - kTocHeaderBytes) / kTrackBytes) - 1;
    if (n <= 0) {
      n = 1;
      toc.tracks[1] = toc.tracks[0];
    }
  }
  toc.lastTrack = uint8_t(toc.firstTrack + n - 1);
  return true;
}

bool CdReadToc(const DeviceDescriptor& d, TocRecord& toc) {
  toc.dataLength = 0;
  toc.firstTrack = toc.lastTrack = 0;
  const uint32_t t = uint32_t(d.ioParams.atapiTimeout);
  bool read = false;
  if (d.accessMethod == DevAccessMethod::AtapiDirect) {
    read = AtapiReadToc(d.identification.channel, t, t, toc);
  } else if (d.accessMethod == DevAccessMethod::Mscdex) {
    read = MscdexReadToc(d.backendUnit, toc);
  }
  return read && CdTocNormalise(toc);
}

}  // namespace zova
