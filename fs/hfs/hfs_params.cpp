/*
 * Turns the bytes of a volume header, or a scanner's finding, into a parameter record, and
 * compares such records. A probe checks signature, version and block size, then works out the
 * volume's start and the place of the other header copy from where the header was read. On success
 * it can fill a record from the same bytes. The functions share no state, and forks stay in their
 * big-endian disk form until they are parsed.
 */
#include "fs/hfs/hfs_params.h"

#include <cstring>

#include "fs/hfs/hfs_facts.h"
#include "volume/fs_status.h"

namespace zova {
namespace {

// 256 MiB, the farthest a record may lie behind a volume's start and still count as the same
// volume.
constexpr int64_t kSameVolumeReach = int64_t(256) << 20;

void CopyFork(HfsForkBytes& to, const uint8_t* header, size_t at) { std::memcpy(to.data(), header + at, to.size()); }

bool BlockSizeValid(uint32_t size) { return HfsIsPowerOfTwo(size) && size >= kHfsMinNodeSize; }

// Compares the eight extent descriptors alone; the logical size and block count of the fork may
// differ.
bool ExtentsEqual(const HfsForkBytes& a, const HfsForkBytes& b) {
  return std::memcmp(a.data() + kHfsForkExtents, b.data() + kHfsForkExtents, kHfsExtentRecordBytes) == 0;
}

}  // namespace

// Both factors are widened first. The largest usable geometry, blocks of 2^31 bytes and a count of
// 2^32 - 1, still fits a signed 64-bit value.
int64_t HfsVolumeBytes(const HfsParams& p) { return int64_t(p.blockSize) * int64_t(p.totalBlocks); }

bool HfsGeometryUsable(uint64_t blockSize, uint64_t totalBlocks) {
  // The range test must come before the cast: 2^32 + 4096 would otherwise be cut to 4096 and pass.
  // A count of 0 blocks is accepted.
  return blockSize <= UINT32_MAX && BlockSizeValid(uint32_t(blockSize)) && totalBlocks <= UINT32_MAX;
}

void HfsParamsFromHeader(const uint8_t* header, DevStatus readStatus, CopyState primary, HfsParams& out,
                         CopyState alternate, int64_t alternatePosition, int64_t volumeStart) {
  // Clears the fields a header does not supply, such as the catalog node size, catalog verdict and
  // volume name, so nothing survives from an earlier volume.
  out = HfsParams{};
  out.version = LoadBe16(header + kHfsVhVersion);
  out.volumeStart = volumeStart;
  const uint32_t blockSize = LoadBe32(header + kHfsVhBlockSize);
  out.blockSize = BlockSizeValid(blockSize) ? blockSize : kHfsDefaultBlockSize;
  out.totalBlocks = LoadBe32(header + kHfsVhTotalBlocks);
  CopyFork(out.extentsFork, header, kHfsVhExtentsFork);
  CopyFork(out.catalogFork, header, kHfsVhCatalogFork);
  CopyFork(out.allocationFork, header, kHfsVhAllocationFork);
  CopyFork(out.attributesFork, header, kHfsVhAttributesFork);
  CopyFork(out.startupFork, header, kHfsVhStartupFork);
  out.nextCnid = LoadBe32(header + kHfsVhNextCnid);
  out.headerStatus = FsStatusFromIo(readStatus, kIoNone);
  out.primaryVerdict = primary;
  out.alternateVerdict = alternate;
  out.alternatePosition = alternatePosition;
}

bool HfsProbeHeader(bool strict, bool atStart, HfsParams* record, VolumeProbe& probe, DevStatus readStatus,
                    const uint8_t* header, int64_t headerPosition) {
  // Stays 0 when a header is refused for its contents, whereas HfsProbeBootRecord asks for
  // kHfsHeaderBytes when it was given too few bytes.
  probe.bytesNeeded = 0;
  CopyState verdict = kCopyValid;
  const uint32_t blockSize = LoadBe32(header + kHfsVhBlockSize);
  if (!BlockSizeValid(blockSize)) verdict = kCopyInvalid;
  const uint16_t signature = LoadBe16(header + kHfsVhSignature);
  const uint16_t version = LoadBe16(header + kHfsVhVersion);
  const char* name = nullptr;
  if (signature == kHfsSignaturePlus && version == kHfsVersionPlus)
    name = "HFS+";
  else if (signature == kHfsSignatureX && version == kHfsVersionX)
    name = "HFSX";
  else
    verdict = kCopyInvalid;
  // A strict refusal leaves the record and the placement fields untouched. Without strict the
  // probe goes on, with a null name if signature and version do not match.
  if (strict && !CopyStateValid(verdict)) return false;
  probe.variantName = name;
  probe.fsType = kFsHfs;
  probe.bytesPerSector = 0;
  const int64_t size = int64_t(blockSize) * int64_t(LoadBe32(header + kHfsVhTotalBlocks));
  probe.size = size;
  probe.bytesNeeded = kHfsHeaderBytes;
  int64_t start = 0;
  int64_t alternate = 0;
  if (atStart) {
    start = headerPosition - kHfsHeaderOffset;
    alternate = start + size - kHfsHeaderOffset;
    probe.primary = verdict;
    probe.copy = kCopyAbsent;
    probe.recordKind = kHfsKindVolumeHeader;
  } else {
    // The end of the volume lies 1024 bytes past the alternate header. For a 1 MiB volume at 0 the
    // copy is at 1047552, and 1047552 + 1024 - 1048576 gives 0 again.
    start = headerPosition + kHfsHeaderOffset - size;
    alternate = headerPosition;
    probe.primary = kCopyAbsent;
    probe.copy = verdict;
    probe.recordKind = kHfsKindAlternateHeader;
  }
  probe.start = start;
  probe.copyPosition = alternate;
  if (record)
    HfsParamsFromHeader(header, readStatus, probe.primary, *record, probe.copy, alternate, start);
  return true;
}

bool HfsProbeBootRecord(const uint8_t* header, uint32_t count, HfsParams* record, VolumeProbe& probe, bool atStart,
                        int64_t position, DevStatus readStatus) {
  if (!header || count < kHfsHeaderBytes) {
    probe.bytesNeeded = kHfsHeaderBytes;
    return false;
  }
  return HfsProbeHeader(true, atStart, record, probe, readStatus, header, position);
}

HfsParams HfsParamsFromFoundVolume(const HfsFoundVolume& found) {
  HfsParams p;
  p.volumeStart = found.volumeStart;
  p.blockSize = found.blockSize;
  p.catalogNodeSize = found.catalogNodeSize;
  p.version = found.version;
  p.extentsFork = found.extentsFork;
  p.catalogFork = found.catalogFork;
  p.totalBlocks = found.totalBlocks;
  // The upper bound keeps the + 1 from wrapping to 0. A negative highest block leaves the count at
  // 0, meaning unknown.
  if (p.totalBlocks == 0 && found.highestBlock >= 0 && found.highestBlock < int64_t(UINT32_MAX))
    p.totalBlocks = uint32_t(found.highestBlock + 1);
  return p;
}

// Not symmetric: a is the reference volume, and b must start inside it and have forks no larger
// than those of a.
bool HfsSameVolume(const HfsParams& a, const HfsParams& b) {
  if (a.blockSize != b.blockSize || a.version != b.version) return false;
  int64_t position = b.volumeStart;
  // When b is known from its alternate header alone, its place is taken from that header and not
  // from the volume start, which was merely calculated from the stated size.
  if (CopyStateValid(b.alternateVerdict) && !CopyStateValid(b.primaryVerdict) && b.alternatePosition != 0)
    position = b.alternatePosition - kHfsHeaderOffset;
  // The end is exclusive, so a reference with 0 blocks matches nothing.
  if (position < a.volumeStart || position >= a.volumeStart + HfsVolumeBytes(a) ||
      position >= a.volumeStart + kSameVolumeReach)
    return false;
  if (HfsExtentsFork(b).totalBlocks > HfsExtentsFork(a).totalBlocks ||
      HfsCatalogFork(b).totalBlocks > HfsCatalogFork(a).totalBlocks)
    return false;
  return ExtentsEqual(a.extentsFork, b.extentsFork);
}

// A block size of 0 makes the result false even for a record compared with itself. A catalog node
// size of 0 matches any other. Verdicts, name and the remaining forks are not looked at.
bool HfsSameParams(const HfsParams& a, const HfsParams& b, bool compareSize) {
  return a.volumeStart == b.volumeStart && a.blockSize == b.blockSize && a.version == b.version &&
         a.extentsFork == b.extentsFork && a.catalogFork == b.catalogFork && a.blockSize != 0 &&
         (a.catalogNodeSize == b.catalogNodeSize || a.catalogNodeSize == 0 || b.catalogNodeSize == 0) &&
         (!compareSize || a.totalBlocks == b.totalBlocks);
}

}  // namespace zova
