#pragma once
// The parameter record of a Btrfs volume: what its superblock (or a scan
// result) says, the three tree roots the volume is opened through, and the
// verdicts of the copies read. Saved and loaded as a blob of its size.
#include <cstdint>

#include "partition/copy_state.h"
#include "volume/fs_status.h"

namespace zova {

constexpr uint8_t kBtrfsAnyLevel = 0xFF;
constexpr uint32_t kBtrfsSysChunkArrayMax = 2048;
constexpr int kBtrfsLabelUnits = 256;
constexpr uint32_t kBtrfsDefaultNodeSize = 16384;
constexpr uint32_t kBtrfsDefaultSectorSize = 4096;

// A tree root. Generation 0 or level 255 leave that part open: it matches
// anything and is not checked on reading.
struct BtrfsTreeRef {
  uint64_t bytenr = 0;
  uint64_t generation = 0;
  uint8_t level = kBtrfsAnyLevel;
};

bool BtrfsTreeRefSame(const BtrfsTreeRef& a, const BtrfsTreeRef& b);

struct BtrfsParams {
  int64_t volumeStart = 0;  // byte position on the device (superblock - 65536)
  uint8_t fsid[16] = {};
  uint32_t nodeSize = kBtrfsDefaultNodeSize;
  uint32_t leafSize = kBtrfsDefaultNodeSize;
  // The sector size: the unit of file extents and of the reader's blocks.
  uint32_t stripeSize = kBtrfsDefaultSectorSize;
  uint64_t generation = 0;
  uint32_t sysChunkArraySize = 0;
  uint8_t sysChunkArray[kBtrfsSysChunkArrayMax] = {};
  // The id of this device in its file system, 0 unknown: stripes on other
  // devices are not read from this one. Device ids are numbered from 1, so
  // 32 bits hold them; the field fills what was alignment padding, which
  // keeps the record's size and every other offset.
  uint32_t deviceId = 0;
  BtrfsTreeRef chunkRoot;
  BtrfsTreeRef rootTree;
  BtrfsTreeRef fsTree;  // bytenr 0: tree 5 is found through the root tree
  int64_t totalBytes = 0;
  CopyState primaryVerdict = kCopyAbsent;
  CopyState backupVerdict = kCopyAbsent;
  int64_t backupPosition = 0;
  char16_t label[kBtrfsLabelUnits + 1] = {};
  FsStatus status = kFsOk;
  CopyState firstVerifyVerdict = kCopyAbsent;  // of the check on the device; 0 not checked yet
  CopyState secondVerifyVerdict = kCopyAbsent;
  uint8_t chunkTreeUuid[16] = {};
};

// Both describe the same volume; strict also asks for equal total sizes.
bool BtrfsSameParams(const BtrfsParams& a, const BtrfsParams& b, bool strict);

// One value from the partition layer: the total size (value, bytes), or
// the rating of the primary copy, or the rating and position (value) of a
// backup copy.
void BtrfsSetParam(BtrfsParams& p, bool setSize, bool setPrimary, bool setBackup, int64_t value, CopyState rating);

}  // namespace zova
