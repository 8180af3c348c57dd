/*
 * Turns superblock bytes into a verdict, a volume position and a parameter record. The probe runs
 * the test first, derives the volume's start from the position the copy names for itself, and
 * fills the record last. The test rejects odd sizes, while the record replaces them with defaults,
 * so a caller that passes params can still get a usable record from a damaged superblock.
 */
#include "fs/btrfs/btrfs_super.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/bits.h"
#include "base/endian.h"
#include "base/utf.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_node.h"
#include "partition/fs_type.h"

namespace zova {
namespace {

using namespace btrfs_super;

constexpr char kMagicText[] = "_BHRfS_M";
constexpr uint32_t kMinNodeSize = 1024;
constexpr uint32_t kMaxNodeSize = 65536;
constexpr uint32_t kMinSectorSize = 512;
constexpr uint32_t kMaxSectorSize = 65536;

// Both bounds are included. 12288 lies between the node size limits but fails, as it is not a
// power of two.
constexpr bool SizeInRange(uint32_t v, uint32_t low, uint32_t high) { return IsPowerOfTwo(v) && v >= low && v <= high; }

uint32_t NodeSizeOr(uint32_t v) { return SizeInRange(v, kMinNodeSize, kMaxNodeSize) ? v : kBtrfsDefaultNodeSize; }

// The sector size divides every extent and block position later on.
uint32_t SectorSizeOr(uint32_t v) {
  return SizeInRange(v, kMinSectorSize, kMaxSectorSize) ? v : kBtrfsDefaultSectorSize;
}

void TakeLabel(const uint8_t* sb, char16_t* label) {
  const char* text = reinterpret_cast<const char*>(sb + kLabel);
  // A label that fills all 256 bytes has no terminator; the search then stops at the field's end
  // and n is 256.
  const int n = int(std::find(text, text + kLabelBytes, '\0') - text);
  Utf8ToWideCore(text, label, n, false, kBtrfsLabelUnits);
}

// Reads far beyond kTestedBytes, up to the chunk array at byte 811 and on, so it needs the whole
// superblock.
void TakeTrees(const uint8_t* sb, BtrfsParams& p) {
  p.generation = LoadLe64(sb + kGeneration);
  p.sysChunkArraySize = LoadLe32(sb + kSysChunkArraySize);
  std::memcpy(p.sysChunkArray, sb + kSysChunkArray, kBtrfsSysChunkArrayMax);
  p.chunkRoot = {LoadLe64(sb + kChunkRoot), LoadLe64(sb + kChunkRootGeneration), sb[kChunkRootLevel]};
  // Generation 0 leaves the root tree's generation open, so later comparisons accept any.
  p.rootTree = {LoadLe64(sb + kRoot), 0, sb[kRootLevel]};
  const uint64_t devid = LoadLe64(sb + kDevItemDevid);
  p.deviceId = devid <= UINT32_MAX ? uint32_t(devid) : 0;  // a damaged id: unknown
}

}  // namespace

CopyState BtrfsSuperblockTest(const uint8_t* sb, uint32_t bytes, bool& primary) {
  primary = false;
  if (bytes < kTestedBytes || std::memcmp(sb + kMagic, kMagicText, 8) != 0) return kCopyInvalid;
  // Told even for a copy that fails below, so its record places it right.
  primary = LoadLe64(sb + kBytenr) == uint64_t(kBtrfsSuperblockOffset);
  if (!SizeInRange(LoadLe32(sb + kNodeSize), kMinNodeSize, kMaxNodeSize)) return kCopyInvalid;
  if (!SizeInRange(LoadLe32(sb + kLeafSize), kMinNodeSize, kMaxNodeSize)) return kCopyInvalid;
  if (!SizeInRange(LoadLe32(sb + kSectorSize), kMinSectorSize, kMaxSectorSize)) return kCopyInvalid;
  // The checksum covers the whole block, so a shorter read skips it, as does any checksum kind
  // other than CRC-32C. Such a copy can still be rated valid.
  if (bytes >= kBtrfsSuperblockBytes && LoadLe16(sb + kChecksumType) == kBtrfsChecksumCrc32c &&
      !BtrfsCheckCrc32c(sb, kBtrfsSuperblockBytes))
    return kCopyCorrected;
  return kCopyValid;
}

void BtrfsParamsFromSuperblock(const VolumeProbe& probe, const uint8_t* sb, FsStatus readStatus, BtrfsParams& p) {
  // Clears whatever the record held. With sb null, the probe's values and the defaults are all
  // that remain.
  p = BtrfsParams{};
  p.status = readStatus;
  p.volumeStart = probe.start;
  p.primaryVerdict = probe.primary;
  p.backupVerdict = probe.copy;
  p.backupPosition = probe.copyPosition;
  if (!sb) return;
  TakeLabel(sb, p.label);
  std::memcpy(p.fsid, sb + kFsid, sizeof p.fsid);
  p.nodeSize = NodeSizeOr(LoadLe32(sb + kNodeSize));
  p.leafSize = NodeSizeOr(LoadLe32(sb + kLeafSize));
  p.stripeSize = SectorSizeOr(LoadLe32(sb + kSectorSize));
  p.totalBytes = int64_t(LoadLe64(sb + kTotalBytes));
}

bool BtrfsProbeSuperblock(const uint8_t* bytes, uint32_t count, BtrfsParams* params, VolumeProbe& probe,
                          int64_t position, FsStatus readStatus) {
  // On a false return, 0 here means the bytes were refused, while 4096 with a short count means a
  // longer read is wanted.
  probe.bytesNeeded = 0;
  bool primary = false;
  const CopyState verdict = BtrfsSuperblockTest(bytes, count, primary);
  probe.primary = verdict;
  // A bare probe refuses an invalid copy. With params the work goes on, so that a record can be
  // made from damaged bytes.
  if (!params && !CopyStateValid(verdict)) return false;
  probe.bytesNeeded = kBtrfsSuperblockBytes;
  if (count < kBtrfsSuperblockBytes && params) return false;

  // A copy names its own byte position; one that names a position beyond
  // where it was read cannot belong to a volume on this device.
  const int64_t own = primary ? kBtrfsSuperblockOffset : int64_t(LoadLe64(bytes + kBytenr));
  // A stored position above the int64 range turns negative in the cast and is refused here too.
  if (own < 0 || own > position) return false;
  // A backup that names 0x4000000 but was read at 0x4100000 puts the volume's start at 0x100000.
  probe.start = position - own;
  if (primary) {
    probe.copyPosition = probe.start + kBtrfsFirstBackupOffset;
    probe.copy = kCopyAbsent;
  } else {
    // The verdict belongs to the backup slot here, so the primary slot set above is changed to
    // absent: that copy was not looked at.
    probe.copyPosition = position;
    probe.copy = verdict;
    probe.primary = kCopyAbsent;
  }
  probe.fsType = kFsBtrfs;
  probe.bytesPerSector = 0;
  probe.size = int64_t(LoadLe64(bytes + kTotalBytes));
  probe.recordKind = kBtrfsRecordSuperblock;
  if (params) {
    BtrfsParamsFromSuperblock(probe, bytes, readStatus, *params);
    // Must follow the call above, which resets the whole record and would wipe the tree
    // references.
    TakeTrees(bytes, *params);
  }
  return true;
}

}  // namespace zova
