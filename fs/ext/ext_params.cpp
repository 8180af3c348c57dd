/*
 * Builds, compares and adjusts the parameter record of an ext volume. ExtParamsFromSuperblock
 * fills a record and gives it a size range of exactly one size; ExtSetParam and ExtSameParams
 * later judge sizes against that range. The remaining functions check the record's sizes and
 * derive the group layout from it. Products that could overflow are capped at INT64_MAX, and zero
 * divisors are tested before use, because a record may hold unusable values.
 */
#include "fs/ext/ext_params.h"

#include <cstring>
#include <tuple>

#include "base/crc.h"
#include "base/utf.h"

namespace zova {
namespace {

// One less than the label array holds, which leaves room for a terminator.
constexpr int kLabelBytes = 15;  // of the 16-byte volume name
constexpr uint32_t kMaxGroupInodes = 0x7FFFFFFF;

// The descriptor table after the superblock: block 2 with 1 KiB blocks,
// block 1 with larger ones.
int64_t DefaultTableBlock(uint32_t blockSize) { return blockSize < 2048 ? 2 : 1; }

// The backup's table is used when the backup is the better copy.
bool UseBackupTable(int64_t backupPosition, CopyState primary, CopyState backup) {
  // The backup wins only when it passes a test, plain or strict, that the primary fails; on equal
  // verdicts the primary's table stays in use.
  if (backupPosition == 0 || primary == kCopyAbsent) return false;
  return (!CopyStateValid(primary) && CopyStateValid(backup)) ||
         (!CopyStateStrict(primary) && CopyStateStrict(backup));
}

// A tuple of references, valid only while p lives. The block count is left out because
// ExtSameParams compares it by range, and verdicts and label do not take part at all.
auto VolumeKey(const ExtParams& p) {
  return std::tie(p.volumeStart, p.blockSize, p.blocksPerGroup, p.inodesPerGroup, p.inodeSize, p.inodeCount,
                  p.is64Bit, p.descriptorSize, p.descriptorTableBlock, p.incompatFeatures, p.roCompatFeatures,
                  p.groupsPerFlex, p.firstMetaGroup, p.uuidCrc32c, p.uuidCrc16);
}

}  // namespace

void ExtParamsFromSuperblock(const ExtSuperblock& sb, int64_t start, int64_t backupPosition,
                             CopyState primaryVerdict, CopyState backupVerdict, ExtParams& params) {
  params = ExtParams{};
  params.volumeStart = start;
  params.blockSize = ExtBlockSizeOf(sb);
  params.blocksPerGroup = sb.blocksPerGroup;
  params.inodesPerGroup = sb.inodesPerGroup;
  params.inodeSize = ExtInodeSizeOf(sb);
  params.inodeCount = sb.inodeCount;
  params.is64Bit = ExtIs64Bit(sb);
  params.descriptorSize = ExtDescriptorSizeOf(sb);
  // The recovery bit changes with the state of the journal. Left in, it would make two records of
  // the same volume differ in VolumeKey.
  params.incompatFeatures = sb.incompatFeatures & ~kExtIncompatRecover;
  params.roCompatFeatures = sb.roCompatFeatures;
  // Shifting a 32-bit value by 32 or more is undefined, so such an exponent counts as 1 group. An
  // exponent of 4 gives 16 groups.
  params.groupsPerFlex =
      (sb.incompatFeatures & kExtIncompatFlexGroups) && sb.logGroupsPerFlex < 32 ? 1u << sb.logGroupsPerFlex : 1;
  params.firstMetaGroup = sb.firstMetaGroup;
  params.uuidCrc32c = Crc32c(sb.uuid, sizeof sb.uuid);
  params.uuidCrc16 = Crc16(sb.uuid, sizeof sb.uuid);
  params.primaryVerdict = primaryVerdict;
  params.backupVerdict = backupVerdict;
  params.backupPosition = backupPosition;
  const uint64_t blockCount = ExtBlockCountOf(sb);
  params.blockCount = blockCount > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(blockCount);
  params.descriptorTableBlock = DefaultTableBlock(params.blockSize);
  // The table lies one block after the superblock copy: a copy 32768 blocks of 4 KiB past start
  // puts it at block 32769.
  if (params.blockSize != 0 && UseBackupTable(backupPosition, primaryVerdict, backupVerdict))
    params.descriptorTableBlock = (backupPosition - start) / params.blockSize + 1;
  if (__builtin_mul_overflow(int64_t(params.blockSize), params.blockCount, &params.smallestSize))
    params.smallestSize = INT64_MAX;
  params.largestSize = params.smallestSize;
  Utf8ToWideN(reinterpret_cast<const char*>(sb.volumeName), params.label, kLabelBytes, kLabelBytes);
}

// Not symmetric: the size range comes from a and the block count from b, so swapping the arguments
// can change the answer.
bool ExtSameParams(const ExtParams& a, const ExtParams& b, bool strict) {
  if (VolumeKey(a) != VolumeKey(b)) return false;
  if (a.blockCount == b.blockCount) return true;
  if (strict) return false;
  int64_t size = 0;
  if (__builtin_mul_overflow(int64_t(b.blockSize), b.blockCount, &size)) size = INT64_MAX;
  // If a has 1000 blocks of 1 KiB and a smallest size of 1024000, a b with 900 blocks (921600
  // bytes) is refused; with a smallest size of 900000 it would pass.
  if (size < a.smallestSize && b.blockCount < a.blockCount) return false;
  if (size > a.largestSize && b.blockCount > a.blockCount) return false;
  return true;
}

void ExtSetParam(ExtParams& params, bool setSize, bool setPrimary, bool setBackup, int64_t position,
                 CopyState value) {
  if (setSize) {
    // A size outside the range is ignored without notice. A partial last block is dropped: 5000
    // bytes in 1 KiB blocks become 4 blocks. The range itself stays as it was.
    if (params.blockSize != 0 && position >= params.smallestSize && position <= params.largestSize)
      params.blockCount = position / params.blockSize;
  } else if (setPrimary) {
    params.primaryVerdict = value;
  } else if (setBackup) {
    params.backupVerdict = value;
    params.backupPosition = position;
  }
}

bool ExtParamsSizesValid(const ExtParams& params) {
  return params.blocksPerGroup != 0 && params.inodesPerGroup != 0 && params.inodeCount > 0 &&
         ExtSizesValid(params.blockSize, params.inodeSize, params.descriptorSize, params.is64Bit != 0);
}

uint32_t ExtFirstDataBlock(const ExtParams& params) { return params.blockSize == kExtMinBlockSize ? 1 : 0; }

uint32_t ExtGroupCount(const ExtParams& params) {
  if (params.blocksPerGroup == 0) return 0;
  // Block 0 belongs to no group on 1 KiB volumes: 8193 blocks with 8192 per group make 1 group,
  // not 2. Otherwise a partial last group counts as a whole one.
  const uint64_t first = ExtFirstDataBlock(params);
  const uint64_t blocks = params.blockCount > int64_t(first) ? uint64_t(params.blockCount) - first : 0;
  const uint64_t groups = (blocks + params.blocksPerGroup - 1) / params.blocksPerGroup;
  // With 8192 inodes per group the cap is 262143 groups. It also keeps the result within 32 bits.
  const uint64_t cap = params.inodesPerGroup ? kMaxGroupInodes / params.inodesPerGroup : kMaxGroupInodes;
  return uint32_t(groups < cap ? groups : cap);
}

}  // namespace zova
