#include "fs/ext/ext_superblock.h"

#include <cstring>

#include "base/bits.h"
#include "base/endian.h"

namespace zova {
namespace {

constexpr uint32_t kExtMinInodeSize = 128;
constexpr uint32_t kExtNarrowDescriptorSize = 32;
constexpr uint32_t kExtMinWideDescriptorSize = 64;
constexpr uint32_t kExtMaxDescriptorSize = 1024;
// The high block-count word of a 64-bit volume: 22 bits at most.
constexpr uint32_t kExtBlockCountHighLimit = 0x400000;
// log2 of the byte size must stay below 63: n + 10 + log block size < 31,
// n the bits of the high word.
constexpr uint32_t kExtSizeBitsLimit = 31;

}  // namespace

bool ExtParseSuperblock(std::span<const uint8_t> bytes, ExtSuperblock& out) {
  if (bytes.size() < kExtSuperblockCovered) return false;
  const uint8_t* p = bytes.data();
  out.inodeCount = LoadLe32(p + 0);
  out.blockCountLow = LoadLe32(p + 4);
  out.logBlockSize = LoadLe32(p + 24);
  out.blocksPerGroup = LoadLe32(p + 32);
  out.inodesPerGroup = LoadLe32(p + 40);
  out.magic = LoadLe16(p + 56);
  out.inodeSize = LoadLe16(p + 88);
  out.ownGroup = LoadLe16(p + 90);
  out.compatFeatures = LoadLe32(p + 92);
  out.incompatFeatures = LoadLe32(p + 96);
  out.roCompatFeatures = LoadLe32(p + 100);
  std::memcpy(out.uuid, p + 104, sizeof out.uuid);
  std::memcpy(out.volumeName, p + 120, sizeof out.volumeName);
  out.descriptorSize = LoadLe16(p + 254);
  out.firstMetaGroup = LoadLe32(p + 260);
  out.blockCountHigh = LoadLe32(p + 336);
  out.logGroupsPerFlex = p[372];
  return true;
}

bool ExtIs64Bit(const ExtSuperblock& sb) { return (sb.incompatFeatures & kExtIncompat64Bit) != 0; }

uint32_t ExtBlockSizeOf(const ExtSuperblock& sb) {
  return sb.logBlockSize <= kExtMaxLogBlockSize ? kExtMinBlockSize << sb.logBlockSize : 0;
}

uint64_t ExtBlockCountOf(const ExtSuperblock& sb) {
  return ExtIs64Bit(sb) ? MakeQword(sb.blockCountHigh, sb.blockCountLow) : sb.blockCountLow;
}

uint32_t ExtInodeSizeOf(const ExtSuperblock& sb) {
  return sb.inodeSize >= kExtMinInodeSize && IsPowerOfTwo(sb.inodeSize) ? sb.inodeSize : kExtMinInodeSize;
}

uint32_t ExtDescriptorSizeOf(const ExtSuperblock& sb) {
  return ExtIs64Bit(sb) ? sb.descriptorSize : kExtNarrowDescriptorSize;
}

bool ExtBlockSizeValid(uint32_t blockSize) {
  return IsPowerOfTwo(blockSize) && blockSize >= kExtMinBlockSize &&
         blockSize <= (kExtMinBlockSize << kExtMaxLogBlockSize);
}

bool ExtSizesValid(uint32_t blockSize, uint32_t inodeSize, uint32_t descriptorSize, bool is64Bit) {
  const bool block = ExtBlockSizeValid(blockSize);
  const bool inode = IsPowerOfTwo(inodeSize) && inodeSize >= kExtMinInodeSize && inodeSize <= blockSize;
  const bool descriptor = is64Bit ? IsPowerOfTwo(descriptorSize) && descriptorSize >= kExtMinWideDescriptorSize &&
                                        descriptorSize <= kExtMaxDescriptorSize
                                  : descriptorSize == kExtNarrowDescriptorSize;
  return block && inode && descriptor;
}

CopyState ExtSuperblockTest(const ExtSuperblock& sb) {
  if (sb.magic != kExtMagic || sb.blocksPerGroup == 0 || sb.inodesPerGroup == 0) return kCopyInvalid;
  if (!ExtSizesValid(ExtBlockSizeOf(sb), ExtInodeSizeOf(sb), ExtDescriptorSizeOf(sb), ExtIs64Bit(sb)))
    return kCopyInvalid;
  if (!ExtIs64Bit(sb)) return kCopyValid;
  if (sb.blockCountHigh >= kExtBlockCountHighLimit) return kCopyInvalid;
  uint32_t n = 1;
  while ((uint32_t(1) << n) < sb.blockCountHigh) ++n;
  return n + 10 + sb.logBlockSize >= kExtSizeBitsLimit ? kCopyInvalid : kCopyValid;
}

bool ExtSuperblockPlacement(const ExtSuperblock& sb, bool primary, int64_t position, ExtPlacement& out) {
  const int64_t blockSize = ExtBlockSizeOf(sb);
  // With 1 KiB blocks block 0 holds the boot block and every group starts one block later.
  const int64_t firstBlockBytes = blockSize == kExtMinBlockSize ? kExtMinBlockSize : 0;
  int64_t groupBytes = 0;
  if (__builtin_mul_overflow(blockSize, int64_t(sb.blocksPerGroup), &groupBytes)) return false;
  const uint64_t blockCount = ExtBlockCountOf(sb);
  if (blockCount > uint64_t(INT64_MAX) || __builtin_mul_overflow(blockSize, int64_t(blockCount), &out.size))
    return false;
  if (primary && sb.ownGroup == 0) {
    out.start = position - kExtSuperblockOffset;
    return !__builtin_add_overflow(out.start, groupBytes + firstBlockBytes, &out.backupPosition);
  }
  out.backupPosition = position;
  int64_t before = 0;
  if (__builtin_mul_overflow(groupBytes, int64_t(sb.ownGroup), &before) ||
      __builtin_add_overflow(before, firstBlockBytes, &before))
    return false;
  return !__builtin_sub_overflow(position, before, &out.start);
}

}  // namespace zova
