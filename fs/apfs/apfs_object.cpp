/*
 * Reads APFS objects, checks their headers and checksums, rates superblocks and searches the
 * descriptor area for the newest container superblock. Object reads report in two ways: the result
 * says whether the buffer holds the expected object, and the status says whether anything about it
 * is doubtful, so callers need both. The search starts from the record filled from one superblock
 * and replaces its transaction, object map and volume ids with those of the best candidate.
 */
#include "fs/apfs/apfs_object.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "device/device.h"
#include "fs/apfs/apfs_facts.h"

namespace zova {
namespace {

// Being 2^32 - 1, it also serves as the mask for the low half of a packed state.
constexpr uint64_t kFletcherModulus = 0xFFFFFFFFull;
// Sums kept in 64 bits stay exact for this many words between reductions.
constexpr size_t kFletcherRun = 65535;
constexpr uint32_t kDescReadBytes = 1024 * 1024;

// The first problem stays, and only an abort replaces it.
void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk || s == kFsAborted) status = s;
}

// The best candidate so far; position -1 means none yet. The bytes are copied because the read
// buffer is used again.
struct Best {
  int64_t position = -1;
  uint64_t xid = 0;
  bool checksumValid = false;
  std::vector<uint8_t> block;
};

// Whether a candidate superblock beats the best so far: a right checksum
// first, then the higher transaction id.
bool Better(const Best& best, bool valid, uint64_t xid) {
  if (best.position < 0) return true;
  if (valid != best.checksumValid) return valid;
  // Compared as signed, so a number with the top bit set loses to ordinary ones. On a tie the
  // earlier block stays. The checksum was settled before: a valid 90 beats a damaged 95.
  return int64_t(xid) > int64_t(best.xid);
}

}  // namespace

ApfsObjectHeader ApfsParseObjectHeader(const uint8_t* b) {
  return ApfsObjectHeader{LoadLe64(b + kApfsObjOid), LoadLe64(b + kApfsObjXid), LoadLe32(b + kApfsObjType),
                          LoadLe32(b + kApfsObjSubtype)};
}

// The state packs the plain sum in the low half and the sum of sums in the high half, so a result
// can be passed back in to continue over more bytes. Bytes after the last whole word are ignored.
uint64_t ApfsFletcher64(const uint8_t* words, size_t bytes, uint64_t state) {
  uint64_t s1 = state & kFletcherModulus;
  uint64_t s2 = state >> 32;
  const size_t n = bytes / 4;
  for (size_t i = 0; i < n;) {
    const size_t end = std::min(n, i + kFletcherRun);
    // Four words a step: the same sums with a shorter chain of additions.
    for (; i + 4 <= end; i += 4) {
      const uint64_t a = LoadLe32(words + 4 * i), b = LoadLe32(words + 4 * i + 4);
      const uint64_t c = LoadLe32(words + 4 * i + 8), d = LoadLe32(words + 4 * i + 12);
      // Each word counts once for every running sum it is part of. From zero, the words 1, 2, 3, 4
      // add 4 + 6 + 6 + 4 = 20, the same as 1 + 3 + 6 + 10 one by one. s2 must come first, as it
      // needs the old s1.
      s2 += 4 * s1 + 4 * a + 3 * b + 2 * c + d;
      s1 += a + b + c + d;
    }
    for (; i < end; ++i) {
      s1 += LoadLe32(words + 4 * i);
      s2 += s1;
    }
    // After a full run s2 is near 2^63, so it has to be reduced before the next one.
    s1 %= kFletcherModulus;
    s2 %= kFletcherModulus;
  }
  return (s2 << 32) | s1;
}

// Finds the two words that bring both sums to zero when added after the data. The first 8 bytes
// hold the checksum itself and are left out. For sums 10 and 30, c1 is the modulus less 40 and c2
// is 30.
uint64_t ApfsComputeChecksum(const uint8_t* block, size_t bytes) {
  if (bytes < kApfsObjHeaderBytes) return 0;
  const uint64_t state = ApfsFletcher64(block + 8, bytes - 8, 0);
  const uint64_t s1 = state & kFletcherModulus;
  const uint64_t s2 = state >> 32;
  const uint64_t c1 = kFletcherModulus - ((s1 + s2) % kFletcherModulus);
  const uint64_t c2 = kFletcherModulus - ((s1 + c1) % kFletcherModulus);
  return (c2 << 32) | c1;
}

bool ApfsVerifyChecksum(const uint8_t* block, size_t bytes) {
  if (!block || bytes < kApfsObjHeaderBytes || bytes % 4 != 0) return false;
  uint64_t state = ApfsFletcher64(block + 8, bytes - 8, 0);
  // The stored checksum is summed last, though it stands first in the block, because the second
  // sum depends on order; both sums then end at zero.
  state = ApfsFletcher64(block, 8, state);
  return state == 0;
}

int64_t ApfsBlockPosition(const ApfsGeometry& g, uint64_t block) {
  const __int128 at = __int128(g.start) + __int128(block) * g.blockSize;
  // The margin of one largest block lets callers add a block's length without overflow; -1 means
  // no usable position.
  return at < 0 || at > INT64_MAX - __int128(kApfsMaxBlockSize) ? -1 : int64_t(at);
}

// Zero fields in expect are not checked. A wrong id, type or subtype returns false, while a wrong
// transaction, a bad checksum or a read error other than an abort returns the object with a bad
// status.
bool ApfsReadObject(const ApfsDeviceRead& read, const ApfsGeometry& g, const ApfsExpect& expect, int64_t position,
                    uint64_t block, std::span<uint8_t> buffer, FsStatus& status) {
  status = kFsOk;
  if (buffer.size() < kApfsObjHeaderBytes) {
    status = kApfsBadStructure;
    return false;
  }
  if (position < 0) {
    // A physical object's id is its block number, so it can replace a missing block.
    if (block == 0 && (expect.type & kApfsStoragePhysical) && expect.oid != 0) block = expect.oid;
    if (block == 0) {
      status = kApfsBadStructure;
      return false;
    }
    // Only noted: the read is still tried, and this status outlasts later problems except an
    // abort.
    if (g.blockLimit != 0 && block >= g.blockLimit) status = kApfsBeyondContainer;
    position = ApfsBlockPosition(g, block);
    if (position < 0) {
      status = kApfsBadStructure;
      return false;
    }
  }
  // A read that fails or falls short leaves zeros, not bytes of an earlier object.
  std::fill(buffer.begin(), buffer.end(), 0);
  const DevStatus d = read(position, buffer);
  if (d == kDevErrAborted) {
    status = kFsAborted;
    return false;
  }
  Keep(status, FsStatusFromIo(d, kIoNone));
  const ApfsObjectHeader h = ApfsParseObjectHeader(buffer.data());
  if (expect.xid != 0 && h.xid != expect.xid) Keep(status, kApfsBadStructure);
  if (expect.oid != 0 && h.oid != expect.oid) {
    Keep(status, kApfsBadStructure);
    return false;
  }
  if ((expect.type & kApfsTypeMask) != 0 &&
      ((h.type & kApfsTypeMask) != (expect.type & kApfsTypeMask) ||
       (h.type & kApfsStorageMask) != (expect.type & kApfsStorageMask))) {
    Keep(status, kApfsBadStructure);
    return false;
  }
  if (expect.subtype != 0 && h.subtype != expect.subtype) {
    Keep(status, kApfsBadStructure);
    return false;
  }
  if (!ApfsVerifyChecksum(buffer.data(), buffer.size())) Keep(status, kApfsBadStructure);
  return true;
}

CopyState ApfsNxSuperblockVerdict(const uint8_t* b, size_t available) {
  if (!b || available < kNxFsOids) return kCopyInvalid;
  const uint32_t size = LoadLe32(b + kNxBlockSize);
  const uint32_t type = LoadLe32(b + kApfsObjType) & kApfsTypeMask;
  if (LoadLe32(b + kNxMagic) != kNxMagicValue || type != kApfsTypeNxSuperblock || !ApfsBlockSizeValid(size))
    return kCopyInvalid;
  // A full rating needs the whole block, a right checksum and the ephemeral storage type; the
  // first sector of a larger block rates as corrected at best.
  if (available >= size && ApfsVerifyChecksum(b, size))
    return (LoadLe32(b + kApfsObjType) & kApfsStorageMask) == kApfsStorageEphemeral ? kCopyValid : kCopyCorrected;
  return kCopyCorrected;
}

CopyState ApfsVolumeSuperblockVerdict(const uint8_t* b, size_t bytes) {
  if (!b || bytes < kApsbVolumeName + kApsbVolumeNameBytes) return kCopyInvalid;
  if (LoadLe32(b + kApsbMagic) != kApsbMagicValue || (LoadLe32(b + kApfsObjType) & kApfsTypeMask) != kApfsTypeFs)
    return kCopyInvalid;
  return ApfsVerifyChecksum(b, bytes) ? kCopyValid : kCopyCorrected;
}

void ApfsContainerParamsFromSuperblock(const uint8_t* b, ApfsContainerParams& out, CopyState verdict,
                                       int64_t copyPosition, int64_t containerStart) {
  out = ApfsContainerParams{};
  out.containerStart = containerStart;
  const uint32_t size = LoadLe32(b + kNxBlockSize);
  out.blockSize = ApfsBlockSizeValid(size) ? size : kApfsMinBlockSize;
  out.descBase = LoadLe64(b + kNxXpDescBase);
  out.descBlocks = LoadLe32(b + kNxXpDescBlocks);
  out.descLength = LoadLe32(b + kNxXpDescLen);
  out.blockCount = LoadLe64(b + kNxBlockCount);
  out.xid = LoadLe64(b + kApfsObjXid);
  out.omapOid = LoadLe64(b + kNxOmapOid);
  // Capped so that a damaged count cannot run past the id array.
  out.volumeCount = std::min<uint32_t>(LoadLe32(b + kNxMaxFileSystems), kApfsMaxVolumes);
  for (uint32_t i = 0; i < out.volumeCount; ++i) out.volumeOids[i] = LoadLe64(b + kNxFsOids + 8 * i);
  if (copyPosition != 0) {
    // Marks the search as done, so the record stays on this checkpoint instead of moving to the
    // newest.
    out.located = 1;
    out.fromCopy = 1;
    out.superblockPosition = copyPosition;
    out.primaryVerdict = kCopyAbsent;
  } else {
    out.primaryVerdict = verdict;
  }
}

namespace {

// Reads the n blocks at `at` one at a time into chunk until one lies past
// the device end; the count of blocks read.
uint32_t ReadBlocksBeforeEnd(const ApfsDeviceRead& read, int64_t at, uint32_t bs, uint32_t n,
                             std::vector<uint8_t>& chunk, bool& aborted) {
  // The failed large read may have left partial data, so the buffer is cleared first. Errors other
  // than an abort or the device's end do not stop the count.
  std::fill(chunk.begin(), chunk.end(), 0);
  for (uint32_t k = 0; k < n; ++k) {
    const DevStatus status = read(at + int64_t(k) * bs, std::span(chunk.data() + size_t(k) * bs, bs));
    if (status == kDevErrAborted) aborted = true;
    if (status == kDevErrAborted || status == kDevErrInvalidSector) return k;
  }
  return n;
}

}  // namespace

// Scans the whole area, since the newest superblock may lie at any place in the ring. Returns
// false for an abort or an area that cannot be searched.
bool ApfsContainerFindLatestSuperblock(ApfsContainerParams& r, const ApfsDeviceRead& read, bool& aborted) {
  aborted = false;
  if (r.located) return true;
  // An area that is not contiguous (the top bit of either word) is a tree
  // of its own, not searched here.
  if (r.descBlocks == 0 || (r.descBlocks & kNxDescBlocksTreeBit) || (r.descBase & kNxDescTreeBit) ||
      !ApfsBlockSizeValid(r.blockSize))
    return false;
  const uint32_t bs = r.blockSize;
  // The area lies inside the container: a damaged count reads no further.
  if (r.descBase >= r.blockCount) return false;
  // The check above keeps the subtraction from wrapping. With base 1 and 300 container blocks, a
  // count of 1000 becomes 299.
  const uint32_t blocks = uint32_t(std::min<uint64_t>(r.descBlocks, r.blockCount - r.descBase));
  // At 4096 bytes a block, one read covers up to 256 blocks.
  const uint32_t perRead = std::max<uint32_t>(1, std::min<uint32_t>(blocks, kDescReadBytes / bs));
  std::vector<uint8_t> chunk(size_t(perRead) * bs);
  Best best;
  for (uint32_t i = 0; i < blocks; i += perRead) {
    uint32_t n = std::min(perRead, blocks - i);
    const __int128 at = __int128(r.containerStart) + (__int128(r.descBase) + i) * bs;
    if (at < 0 || at > INT64_MAX / 2) break;
    std::fill(chunk.begin(), chunk.end(), 0);
    const DevStatus status = read(int64_t(at), std::span(chunk.data(), size_t(n) * bs));
    if (status == kDevErrAborted) {
      aborted = true;
      return false;
    }
    // A damaged count can reach far past the device: the area ends where
    // the device does, after the blocks of this read that lie before it.
    const bool pastEnd = status == kDevErrInvalidSector;
    if (pastEnd) n = ReadBlocksBeforeEnd(read, int64_t(at), bs, n, chunk, aborted);
    if (aborted) return false;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* b = chunk.data() + size_t(k) * bs;
      const CopyState v = ApfsNxSuperblockVerdict(b, bs);
      // A superblock with another block size belongs to a different layout, so its addresses would
      // not fit this record.
      if (!CopyStateValid(v) || LoadLe32(b + kNxBlockSize) != bs) continue;
      const bool valid = ApfsVerifyChecksum(b, bs);
      const uint64_t xid = LoadLe64(b + kApfsObjXid);
      if (!Better(best, valid, xid)) continue;
      best.position = int64_t(at) + int64_t(k) * bs;
      best.xid = xid;
      best.checksumValid = valid;
      best.block.assign(b, b + kApfsKeptSuperblockBytes);
    }
    if (pastEnd) break;
  }
  // Set even when no candidate was found: the record then keeps the ids it came with, its
  // transaction becomes 0 and its position falls back to the start of the area.
  r.located = 1;
  r.xid = 0;
  r.superblockPosition = best.position >= 0 ? best.position
                                            : std::max<int64_t>(0, ApfsBlockPosition(ApfsGeometryOf(r), r.descBase));
  if (best.position >= 0) {
    const uint8_t* b = best.block.data();
    r.xid = best.xid;
    r.omapOid = LoadLe64(b + kNxOmapOid);
    r.volumeCount = std::min<uint32_t>(LoadLe32(b + kNxMaxFileSystems), kApfsMaxVolumes);
    // Ids beyond the new count must not survive from the older superblock.
    std::fill(std::begin(r.volumeOids), std::end(r.volumeOids), 0);
    for (uint32_t i = 0; i < r.volumeCount; ++i) r.volumeOids[i] = LoadLe64(b + kNxFsOids + 8 * i);
    // The old root block belonged to the map just replaced.
    r.omapRootBlock = 0;
  }
  return true;
}

bool ApfsVolumeProbeFromSuperblock(const uint8_t* b, size_t bytes, const ApfsGeometry& g, VolumeProbe& probe,
                                   FsStatus ioStatus) {
  CopyState v = ApfsVolumeSuperblockVerdict(b, bytes);
  // Bytes from a doubtful read cannot rate as fully valid, even if the checksum fits.
  if (ioStatus != kFsOk && (v == kCopyValid || v == kCopyValidSecond)) v = kCopyCorrected;
  probe = VolumeProbe{};
  probe.primary = v;
  if (!CopyStateValid(v)) return false;
  probe.fsType = kFsApfsVolume;
  probe.bytesPerSector = 0;
  probe.start = g.start;
  // Volumes share the container's space, so the probe gives the container's size, capped at the
  // largest signed value.
  probe.size = int64_t(std::min<__int128>(__int128(g.blockLimit) * g.blockSize, INT64_MAX));
  probe.recordKind = kApfsKindObject;
  return true;
}

}  // namespace zova
