#pragma once
// The search for free cluster runs in the volume bitmap ($Bitmap, bit b for
// cluster b: bit b mod 8 of byte b / 8), read window by window.
#include <cstddef>
#include <cstdint>
#include <span>

#include "volume/fs_status.h"

namespace zova {

// Clusters first .. end - 1; empty when end <= first.
struct NtfsClusterRange {
  int64_t first = 0;
  int64_t end = 0;
};

class NtfsBitmapSource {
 public:
  virtual ~NtfsBitmapSource() = default;
  // Bytes of the bitmap's unnamed $DATA at byte position pos; done is 0 past
  // its end.
  virtual FsStatus ReadBitmap(int64_t pos, std::span<uint8_t> dst, size_t& done) = 0;
  virtual uint32_t TransferChunkBytes() const = 0;
  // The clusters kept for the MFT to grow into.
  virtual NtfsClusterRange MftZone() const = 0;
};

// Search flags.
constexpr uint32_t kNtfsFreeRunAtStart = 1;    // the run must begin at start
constexpr uint32_t kNtfsFreeRunWhole = 2;      // the whole count is required
constexpr uint32_t kNtfsFreeRunFromStart = 4;  // search from start, not from cluster 0

// Finds the longest free run up to count clusters (the first one that
// reaches count); without kNtfsFreeRunAtStart and kNtfsFreeRunFromStart
// the MFT zone counts as in use. On return start and count describe the
// run; start -1 and count 0 when none was found. kFsNoFreeSpace when none
// was found or the run misses what the flags require.
FsStatus NtfsFindFreeClusterRun(NtfsBitmapSource& bitmap, int64_t& start, int64_t& count, uint32_t flags);

// From bitPos on: the next run of clear bits in buffer, at most limit long.
// On return bitPos is where it starts and runLength its length; scanning
// goes on after it. False when no clear bit is left in the buffer.
bool NtfsBitmapNextFreeRun(std::span<const uint8_t> buffer, int64_t& bitPos, int64_t& runLength, int64_t limit);

}  // namespace zova
