/*
 * Turns the little-endian bytes of a file extent item into a BtrfsFileExtent, checking the size
 * before each of the two layouts is read.
 */
#include "fs/btrfs/btrfs_extent.h"

#include "base/endian.h"

namespace zova {
namespace {

namespace file_extent {
constexpr uint32_t kRamBytes = 8;
constexpr uint32_t kCompression = 16;
constexpr uint32_t kEncryption = 17;
constexpr uint32_t kOtherEncoding = 18;
constexpr uint32_t kType = 20;
constexpr uint32_t kDiskBytenr = 21;
constexpr uint32_t kDiskNumBytes = 29;
constexpr uint32_t kOffset = 37;
// The last field ends at 45 + 8 = 53, which is kBtrfsExtentRegularBytes.
constexpr uint32_t kNumBytes = 45;
}  // namespace file_extent

}  // namespace

bool BtrfsFileExtentParse(const uint8_t* item, uint32_t size, BtrfsFileExtent& out) {
  using namespace file_extent;
  out = {};
  if (size < kBtrfsExtentHeadBytes) return false;
  out.ramBytes = LoadLe64(item + kRamBytes);
  out.compression = item[kCompression];
  out.encryption = item[kEncryption];
  out.otherEncoding = LoadLe16(item + kOtherEncoding);
  out.type = item[kType];
  if (out.type == kBtrfsExtentInline) {
    // Points into the caller's item, so it is valid only as long as those bytes are.
    out.inlineData = item + kBtrfsExtentHeadBytes;
    out.inlineBytes = size - kBtrfsExtentHeadBytes;
    return true;
  }
  // Any type but inline is read by the regular layout.
  if (size < kBtrfsExtentRegularBytes) return false;
  out.diskBytenr = LoadLe64(item + kDiskBytenr);
  out.diskNumBytes = LoadLe64(item + kDiskNumBytes);
  out.offset = LoadLe64(item + kOffset);
  out.numBytes = LoadLe64(item + kNumBytes);
  return true;
}

}  // namespace zova
