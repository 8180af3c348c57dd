#pragma once
// The HFS+ parameter record (the module's record of FsTypeCode 5) and the
// operations on it that need no device: the header probe, filling from a
// header, comparing and changing records.
#include <cstdint>
#include <type_traits>

#include "device/status.h"
#include "fs/hfs/hfs_format.h"
#include "partition/copy_state.h"
#include "partition/fs_module.h"
#include "volume/fs_status.h"

namespace zova {

constexpr int32_t kHfsVolumeNameUnits = 256;
constexpr uint32_t kHfsDefaultBlockSize = 4096;
// Record kinds (disk-editor view types).
constexpr int32_t kHfsKindVolumeHeader = 141;
constexpr int32_t kHfsKindAlternateHeader = 142;
constexpr int32_t kHfsKindCatalogNode = 143;
constexpr int32_t kHfsKindExtentsNode = 144;

struct HfsParams {
  int64_t volumeStart = 0;
  uint32_t blockSize = 0;
  uint32_t version = 0;
  HfsForkBytes extentsFork{};  // as on disk (big-endian)
  HfsForkBytes catalogFork{};
  HfsForkBytes allocationFork{};
  HfsForkBytes attributesFork{};
  HfsForkBytes startupFork{};
  uint32_t nextCnid = 0;
  uint32_t catalogNodeSize = 0;  // 0 until the catalog's header node was read
  uint32_t totalBlocks = 0;
  FsStatus headerStatus = kFsOk;
  CopyState primaryVerdict = kCopyAbsent;
  CopyState alternateVerdict = kCopyAbsent;
  int64_t alternatePosition = 0;
  CopyState catalogVerdict = kCopyAbsent;
  uint32_t reserved = 0;
  char16_t volumeName[kHfsVolumeNameUnits] = {};
};
static_assert(std::is_trivially_copyable_v<HfsParams>);
static_assert(sizeof(HfsParams) == 968);

// The header's bytes as a record: forks raw, the block size 4096 when it is
// no power of two of at least 512, verdicts and positions as given.
void HfsParamsFromHeader(const uint8_t* header, DevStatus readStatus, CopyState primary, HfsParams& out,
                         CopyState alternate, int64_t alternatePosition, int64_t volumeStart);
// Whether the bytes (at least 512) hold a usable volume header, read at
// headerPosition as the primary (atStart) or the alternate copy; strict
// refuses a header whose fields fail.
bool HfsProbeHeader(bool strict, bool atStart, HfsParams* record, VolumeProbe& probe, DevStatus readStatus,
                    const uint8_t* header, int64_t headerPosition);
// The header probe of the module and the scanner: strict, the bytes read
// at position as the primary header (atStart) or as the alternate copy.
bool HfsProbeBootRecord(const uint8_t* header, uint32_t count, HfsParams* record, VolumeProbe& probe, bool atStart,
                        int64_t position, DevStatus readStatus);

// A volume the HFS+ scanner found, as its table of found volumes holds it.
struct HfsFoundVolume {
  int64_t volumeStart = 0;
  uint32_t blockSize = 0;
  uint32_t catalogNodeSize = 0;
  uint32_t totalBlocks = 0;
  uint32_t version = 0;
  HfsForkBytes extentsFork{};
  HfsForkBytes catalogFork{};
  int64_t highestBlock = 0;  // the highest block number seen
};
// The record of a found volume: no verdicts, no other forks, no name; a
// count of 0 blocks becomes the highest block seen + 1.
HfsParams HfsParamsFromFoundVolume(const HfsFoundVolume& found);

// The block size and total blocks a volume can be opened with: a power of
// two of at least 512 and a count that fits 32 bits.
bool HfsGeometryUsable(uint64_t blockSize, uint64_t totalBlocks);

bool HfsSameVolume(const HfsParams& a, const HfsParams& b);
bool HfsSameParams(const HfsParams& a, const HfsParams& b, bool compareSize);
int64_t HfsVolumeBytes(const HfsParams& p);

inline HfsFork HfsExtentsFork(const HfsParams& p) { return HfsParseFork(p.extentsFork.data()); }
inline HfsFork HfsCatalogFork(const HfsParams& p) { return HfsParseFork(p.catalogFork.data()); }

}  // namespace zova
