/*
 * Recognises APFS superblocks, opens the container's object map and reports the volumes found
 * through it. A probe fills a container record from raw bytes; opening the map moves that record
 * to the newest superblock, and the listing then looks up each volume id and builds a volume
 * record with its trees rated. The record carries the state between these steps, so a later step
 * depends on fields set by an earlier one. A read stopped by the user is kept apart from a damaged
 * structure throughout the listing. The two module classes adapt these functions to the module
 * interface.
 */
#include "fs/apfs/apfs_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "base/utf.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/apfs/apfs_params_edit.h"
#include "fs/apfs/apfs_reader_nav.h"
#include "partition/model.h"
#include "partition/part_device.h"
#include "partition/part_read.h"

namespace zova {
namespace {

// A known byte position wins over the block number, and block 0 counts as unknown. With the
// container at 1048576, block 10 of 4096 bytes gives 1089536; -1 means that neither is known.
int64_t VolumePosition(const ApfsVolumeParams& p) {
  if (p.superblockPosition >= 0) return p.superblockPosition;
  if (p.superblockBlock != 0 && ApfsBlockSizeValid(p.blockSize))
    return ApfsBlockPosition(ApfsGeometryOf(p), p.superblockBlock);
  return -1;
}

// Zero stands for an unknown id, so only two known, different ids tell records apart.
bool BothOrEqual(uint64_t a, uint64_t b) { return a == 0 || b == 0 || a == b; }

int XidText(const char* format, uint64_t xid, char* buffer, int maxBytes) {
  if (!buffer || maxBytes <= 0 || xid == 0) return 0;
  const int n = std::snprintf(buffer, size_t(maxBytes), format, static_cast<unsigned long long>(xid));
  // snprintf returns the length the whole text needs, not what was stored. "APFS (#1A2B)" needs 12
  // characters; in a buffer of 8 the result is 7. A negative error result becomes 0.
  return std::clamp(n, 0, maxBytes - 1);
}

// Stands for a volume whose superblock gave nothing: it takes the container's start and size, with
// the product formed in 128 bits and capped so that a damaged block count cannot overflow.
VolumeProbe UnreadableProbe(const ApfsGeometry& g) {
  VolumeProbe p;
  p.fsType = kFsApfsVolume;
  p.primary = kCopyInvalid;
  p.start = g.start;
  p.size = int64_t(std::min<__int128>(__int128(g.blockLimit) * g.blockSize, INT64_MAX));
  return p;
}

}  // namespace

// The reader holds a reference, so the device must outlive it. The length is passed in 32 bits,
// which limits one buffer to less than 4 GiB.
ApfsDeviceRead ApfsDeviceReader(DeviceObject& device) {
  return [&device](int64_t at, std::span<uint8_t> buffer) {
    return DevReadWrite(device, buffer.data(), uint32_t(buffer.size()), at, nullptr, kIoNone, 0);
  };
}

ApfsDeviceRead ApfsPartDeviceReader(PartDevice& device, int32_t changeSetId) {
  return [&device, changeSetId](int64_t at, std::span<uint8_t> buffer) {
    return PartReadWithProgress(device, buffer.data(), uint32_t(buffer.size()), changeSetId, nullptr, at);
  };
}

// Works out the container's start as well as the verdict. A primary superblock lies at the start
// itself; a checkpoint copy lies inside the descriptor ring, so its own distance from the start
// has to be subtracted from position.
bool ApfsContainerProbe(const uint8_t* bytes, uint32_t count, ApfsContainerParams* record, VolumeProbe& probe,
                        bool primary, int64_t position) {
  probe = VolumeProbe{};
  const CopyState v = ApfsNxSuperblockVerdict(bytes, count);
  probe.primary = v;
  if (!CopyStateValid(v)) return false;
  const uint32_t bs = LoadLe32(bytes + kNxBlockSize);
  // Set before the length check, so a caller that passed too few bytes learns how many a full
  // record takes.
  probe.bytesNeeded = bs;
  if (record && count < bs) return false;
  probe.fsType = kFsApfsContainer;
  int64_t start = position;
  if (!primary) {
    // The superblock ends its checkpoint in the descriptor ring.
    const uint64_t base = LoadLe64(bytes + kNxXpDescBase);
    const uint32_t blocks = LoadLe32(bytes + kNxXpDescBlocks);
    const uint32_t index = LoadLe32(bytes + kNxXpDescIndex);
    const uint32_t length = LoadLe32(bytes + kNxXpDescLen);
    // The slot arithmetic below holds only for a contiguous ring with index and length inside it;
    // a block count of 0 would also divide by zero.
    if (blocks == 0 || (blocks & kNxDescBlocksTreeBit) || (base & kNxDescTreeBit) || length == 0 || index >= blocks ||
        length > blocks)
      return false;
    // The checkpoint's last block may wrap round the ring. With base 1, 8 blocks, index 6 and
    // length 4 the slot is (6 + 4 - 1) % 8 = 1, thus block 2. At 4096 bytes a block that is offset
    // 8192, so a copy at 1056768 puts the start at 1048576.
    const uint64_t slot = (uint64_t(index) + length - 1) % blocks;
    const __int128 offset = (__int128(base) + slot) * bs;
    // Such a copy would place the container before the beginning of the device.
    if (offset > position) return false;
    start = position - int64_t(offset);
    // The verdict belongs to the copy; the primary has not been seen.
    probe.copy = v;
    probe.primary = kCopyAbsent;
  }
  probe.start = start;
  probe.size = int64_t(std::min<__int128>(__int128(LoadLe64(bytes + kNxBlockCount)) * bs, INT64_MAX));
  probe.recordKind = kApfsKindObject;
  // Position 0 tells the callee that this is the primary; any other value marks the record as
  // located from a copy.
  if (record) ApfsContainerParamsFromSuperblock(bytes, *record, v, primary ? 0 : position, start);
  return true;
}

// Brings the record to the newest superblock before reading the map, since the map's id comes from
// there. An abort also returns kCopyAbsent, so callers must test aborted before they use the
// state.
CopyState ApfsContainerOpenOmap(ApfsContainerParams& r, const ApfsDeviceRead& read, bool& aborted) {
  aborted = false;
  if (!ApfsContainerFindLatestSuperblock(r, read, aborted)) return kCopyAbsent;
  FsStatus status = kFsOk;
  const ApfsNodePtr root = ApfsReadOmapRoot(read, ApfsGeometryOf(r), r.omapOid, status);
  if (status == kFsAborted) {
    aborted = true;
    return kCopyAbsent;
  }
  if (!root) return kCopyInvalid;
  r.omapRootBlock = root->block;
  return status == kFsOk ? kCopyValid : kCopyCorrected;
}

// Fills the container fields first, so that even an unreadable volume has its place, then the
// superblock fields, and opens the trees last because ApfsVolumeOpenTrees works from the record
// built so far.
void ApfsVolumeParamsBuild(const ApfsGeometry& g, const ApfsDeviceRead& read, const uint8_t* sb, size_t bytes,
                           uint64_t block, int64_t position, CopyState verdict, FsStatus readStatus,
                           ApfsVolumeParams& out, bool& aborted) {
  aborted = false;
  out = ApfsVolumeParams{};
  out.containerStart = g.start;
  out.blockSize = g.blockSize;
  out.containerBlocks = g.blockLimit;
  out.superblockBlock = block;
  // An explicit position wins, then the block number; -1 marks a place that is unknown.
  out.superblockPosition = position >= 0 ? position : block != 0 ? ApfsBlockPosition(g, block) : -1;
  out.verdict = verdict;
  out.readStatus = readStatus;
  if (!sb || bytes < kApsbVolumeName + kApsbVolumeNameBytes) {
    out.state = kCopyInvalid;
    return;
  }
  const ApfsObjectHeader h = ApfsParseObjectHeader(sb);
  out.superblockOid = h.oid;
  out.superblockXid = h.xid;
  out.omapOid = LoadLe64(sb + kApsbOmapOid);
  out.rootTreeOid = LoadLe64(sb + kApsbRootTreeOid);
  // The flag marks volumes without encryption, so a clear bit counts as encrypted.
  out.encrypted = (LoadLe64(sb + kApsbFsFlags) & kApsbUnencrypted) ? 0 : 1;
  const char* name = reinterpret_cast<const char*>(sb + kApsbVolumeName);
  // A name may fill its whole field without a closing zero, hence the bounded length.
  const int length = int(strnlen(name, kApsbVolumeNameBytes));
  const int units = Utf8ToWideN(name, out.name, length, kApfsVolumeNameUnits - 1);
  // Keeps the closing zero inside the array whatever count the conversion returns.
  out.name[std::clamp(units, 0, kApfsVolumeNameUnits - 1)] = 0;
  ApfsVolumeTrees trees;
  out.treeStatus = ApfsVolumeOpenTrees(read, out, trees);
  if (out.treeStatus == kFsAborted) aborted = true;
  // Without the volume's object map the state is invalid; with the map, but a missing file system
  // root or a bad status, it is only corrected.
  if (!trees.omap)
    out.state = kCopyInvalid;
  else
    out.state = out.treeStatus != kFsOk || !trees.fsRoot ? kCopyCorrected : kCopyValid;
}

// False is returned for an abort alone. A visitor that stops the listing, an unusable map and an
// empty container all give true.
bool ApfsContainerEnumVolumes(ApfsContainerParams& r, const ApfsDeviceRead& read, bool reportUnreadable,
                              const ApfsVolumeVisit& visit) {
  if (r.omapState == kCopyInvalid) return true;
  bool aborted = false;
  const CopyState state = ApfsContainerOpenOmap(r, read, aborted);
  if (aborted) return false;
  // A state set by an earlier check is kept.
  if (r.omapState == kCopyAbsent) r.omapState = state;
  if (!CopyStateValid(state)) return true;
  const ApfsGeometry g = ApfsGeometryOf(r);
  FsStatus status = kFsOk;
  // Read again because ApfsContainerOpenOmap keeps only the root's block number, not the node.
  const ApfsNodePtr root = ApfsReadOmapRoot(read, g, r.omapOid, status);
  if (!root) return status != kFsAborted;
  ApfsObjectMap omap(read, g, root, r.xid);
  const auto unreadable = [&](int32_t slot, FsStatus s) {
    if (!reportUnreadable) return true;
    ApfsVolumeParams v;
    bool stop = false;
    // With a null superblock the builder returns before it opens a tree, so stop stays false and
    // needs no test.
    ApfsVolumeParamsBuild(g, read, nullptr, 0, 0, -1, kCopyInvalid, s, v, stop);
    return visit(slot, v, UnreadableProbe(g));
  };
  std::vector<uint8_t> block;
  for (uint32_t i = 0; i < r.volumeCount; ++i) {
    const uint64_t oid = r.volumeOids[i];
    // Empty slots are passed over but still counted: ids 1026, 0, 1028 are visited as slots 0 and
    // 2.
    if (oid == 0) continue;
    ApfsOmapMapping m;
    if (!omap.Find(oid, m, status)) {
      if (status == kFsAborted) return false;
      if (!unreadable(int32_t(i), status)) return true;
      continue;
    }
    // A mapping without a size falls back to one container block.
    block.assign(m.size ? m.size : g.blockSize, 0);
    FsStatus s = kFsOk;
    // Position -1 has the place computed from the mapped block. An object with another id or type
    // is refused; a different transaction or a bad checksum only worsens s, which then lowers the
    // probe's verdict.
    const bool read1 = ApfsReadObject(read, g, ApfsExpect{kApfsTypeFs, 0, m.xid, oid}, -1, m.block, block, s);
    if (s == kFsAborted) return false;
    VolumeProbe probe;
    if (!read1 || !ApfsVolumeProbeFromSuperblock(block.data(), block.size(), g, probe, s)) {
      if (!unreadable(int32_t(i), s)) return true;
      continue;
    }
    ApfsVolumeParams v;
    bool stop = false;
    ApfsVolumeParamsBuild(g, read, block.data(), block.size(), m.block, -1, probe.primary, s, v, stop);
    if (stop) return false;
    if (!visit(int32_t(i), v, probe)) return true;
  }
  return true;
}

// The descriptor area and block size must agree in every case. Block counts are compared on
// request, and only when both are known.
bool ApfsSameContainer(const ApfsContainerParams& a, const ApfsContainerParams& b, bool compareSize) {
  if (a.containerStart != b.containerStart || a.blockSize != b.blockSize || a.descBase != b.descBase ||
      a.descBlocks != b.descBlocks || a.descLength != b.descLength)
    return false;
  if (compareSize && a.blockCount != 0 && b.blockCount != 0 && a.blockCount != b.blockCount) return false;
  // Until both records are located, their transactions and ids may come from different checkpoints
  // of one container, so the layout alone decides.
  if (!a.located || !b.located) return true;
  return a.xid == b.xid && a.omapOid == b.omapOid && a.volumeCount == b.volumeCount &&
         std::equal(std::begin(a.volumeOids), std::end(a.volumeOids), std::begin(b.volumeOids));
}

bool ApfsSameVolume(const ApfsVolumeParams& a, const ApfsVolumeParams& b, bool compareSize) {
  if (a.containerStart != b.containerStart || a.blockSize != b.blockSize) return false;
  if (compareSize && a.containerBlocks != 0 && b.containerBlocks != 0 && a.containerBlocks != b.containerBlocks)
    return false;
  // Unknown positions are -1 and rule nothing out; two known ones must match.
  const int64_t pa = VolumePosition(a), pb = VolumePosition(b);
  if (pa >= 0 && pb >= 0 && pa != pb) return false;
  return BothOrEqual(a.omapOid, b.omapOid) && BothOrEqual(a.rootTreeOid, b.rootTreeOid) &&
         BothOrEqual(a.furtherOid, b.furtherOid);
}

ApfsContainerModule::ApfsContainerModule() {
  facts = &kApfsContainerFacts;
  enabled = 0;
  containerLookup = true;
  isContainer = true;
}

int64_t ApfsContainerModule::HeaderOffset(const ApfsContainerParams* p, int32_t viewType,
                                          std::array<int64_t, 2>& locator) {
  if (!p) return 0;
  const ApfsContainerParams& r = *p;
  // The pair is block size, then container start, the same order in which
  // ApfsVolumeModule::ParamsFromSector reads its view state.
  if (viewType == kApfsKindObject) locator = {int64_t(r.blockSize), r.containerStart};
  // The offset counts from the container's start and is 0 until a superblock has been located.
  return r.located && r.superblockPosition > 0 ? r.superblockPosition - r.containerStart : 0;
}

bool ApfsContainerModule::SameVolume(const ApfsContainerParams& a, const ApfsContainerParams& b) {
  // Sizes are left out, so two records that differ only in block count are the same container.
  return ApfsSameContainer(a, b, false);
}

bool ApfsContainerModule::MergeParams(const ApfsContainerParams& a, const ApfsContainerParams& b, bool strict) {
  return ApfsSameContainer(a, b, strict);
}

void ApfsContainerModule::SetParam(ApfsContainerParams& r, bool sizeChanged, bool primaryChanged, bool, int64_t value,
                                   CopyState rating) {
  if (sizeChanged) {
    // The value is in bytes and only whole blocks count: 10000 bytes at 4096 a block give 2.
    if (r.blockSize != 0 && value >= 0) r.blockCount = uint64_t(value) / r.blockSize;
  } else if (primaryChanged) {
    r.primaryVerdict = rating;
  }
}

int ApfsContainerModule::IdText(const ApfsContainerParams& r, uint8_t, char* buffer, int maxBytes) {
  return XidText("APFS_NX (#%llX)", r.xid, buffer, maxBytes);
}

// A record built from a checkpoint copy is refused, even when its object map opened.
bool ApfsContainerModule::IsUsable(const ApfsContainerParams* p, bool) { return p && !p->fromCopy; }

bool ApfsContainerModule::ProbeBootRecord(const uint8_t* bytes, uint32_t count, ApfsContainerParams* p,
                                          VolumeProbe& probe, int copySlot, uint32_t, int64_t position, DevStatus) {
  // Every slot but the primary is probed as a checkpoint copy, with the start derived from the
  // ring.
  return ApfsContainerProbe(bytes, count, p, probe, copySlot == kProbeSlotPrimary, position);
}

// Rates the container by its object map and leaves v1 absent. The state is stored in the record,
// where an invalid one makes ApfsContainerEnumVolumes return without listing; an abort leaves the
// stored state as it was.
bool ApfsContainerModule::VerifyParamsOnDevice(PartDevice& device, ApfsContainerParams* p, const VolumeAdder&,
                                               uint8_t& abort, int32_t changeSetId, CopyState& v1, CopyState& v2) {
  v1 = v2 = kCopyAbsent;
  if (!p) return false;
  ApfsContainerParams& r = *p;
  bool aborted = false;
  const CopyState state = ApfsContainerOpenOmap(r, ApfsPartDeviceReader(device, changeSetId), aborted);
  if (aborted) {
    abort = 1;
    return false;
  }
  r.omapState = state;
  v2 = state;
  return CopyStateValid(state);
}

// Passes each volume to the adder as a child of recordIndex, including slots that could not be
// read. Nothing happens without an adder or a registered volume module.
void ApfsContainerModule::ReportContainedVolumes(PartDevice& device, uint32_t, int32_t changeSetId, uint8_t& abort,
                                                 const VolumeAdder& addVolume, bool, int32_t recordIndex,
                                                 ApfsContainerParams& r) {
  if (!addVolume || !FsModuleByType(kFsApfsVolume)) return;
  const bool done = ApfsContainerEnumVolumes(
      r, ApfsPartDeviceReader(device, changeSetId), true,
      [&](int32_t slot, const ApfsVolumeParams& v, const VolumeProbe& probe) {
        FoundVolume found;
        found.parent = recordIndex;
        found.slot = slot;
        found.match.fsType = probe.fsType;
        found.match.primary = probe.primary;
        found.match.start = probe.start;
        found.match.size = probe.size;
        found.v1 = probe.primary;
        addVolume(device, found, v, abort);
        // Ending the visit here makes the listing return true, so the adder's own abort value is
        // kept.
        return abort == 0;
      });
  if (!done) abort = 1;
}

ApfsVolumeModule::ApfsVolumeModule() {
  facts = &kApfsVolumeFacts;
  enabled = 0;
  noSearch = true;
  innerVolume = true;
}

int64_t ApfsVolumeModule::HeaderOffset(const ApfsVolumeParams* p, int32_t viewType, std::array<int64_t, 2>& locator) {
  if (!p) return 0;
  const ApfsVolumeParams& r = *p;
  if (viewType == kApfsKindObject) locator = {int64_t(r.blockSize), r.containerStart};
  const int64_t at = VolumePosition(r);
  // An unknown superblock position also gives offset 0.
  return at >= 0 ? at - r.containerStart : 0;
}

bool ApfsVolumeModule::SameVolume(const ApfsVolumeParams& a, const ApfsVolumeParams& b) {
  return ApfsSameVolume(a, b, false);
}

bool ApfsVolumeModule::MergeParams(const ApfsVolumeParams& a, const ApfsVolumeParams& b, bool strict) {
  return ApfsSameVolume(a, b, strict);
}

void ApfsVolumeModule::SetParam(ApfsVolumeParams& r, bool sizeChanged, bool primaryChanged, bool, int64_t value,
                                CopyState rating) {
  if (sizeChanged) {
    // A volume has no block count of its own here: its size is that of the container, rounded down
    // to whole blocks.
    if (r.blockSize != 0 && value >= 0) r.containerBlocks = uint64_t(value) / r.blockSize;
  } else if (primaryChanged) {
    r.verdict = rating;
  }
}

int ApfsVolumeModule::IdText(const ApfsVolumeParams& r, uint8_t, char* buffer, int maxBytes) {
  return XidText("APFS (#%llX)", r.superblockXid, buffer, maxBytes);
}

// Returns the units copied without the closing zero, -1 when there is no name and 0 when there is
// no room. A capacity of 5 cuts "Macintosh" to "Maci" and returns 4. ownLabel is set only when a
// name was copied.
int ApfsVolumeModule::GetVolumeLabel(PartDevice&, const ApfsVolumeParams* p, int32_t, uint8_t& abort, bool& ownLabel,
                                     char16_t* out, int capacity) {
  abort = 0;
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  if (!p || p->name[0] == 0) return -1;
  const ApfsVolumeParams& r = *p;
  int n = 0;
  for (; n < capacity - 1 && n < kApfsVolumeNameUnits - 1 && r.name[n]; ++n) out[n] = r.name[n];
  out[n] = 0;
  ownLabel = true;
  return n;
}

bool ApfsVolumeModule::ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position,
                                        const uint8_t* viewState, const uint8_t* data, int32_t count,
                                        FsStatus readStatus, ApfsVolumeParams* r) {
  if (viewType != kApfsKindObject || !data || count < int32_t(kApfsObjHeaderBytes) ||
      (LoadLe32(data + kApfsObjType) & kApfsTypeMask) != kApfsTypeFs)
    return false;
  // Without a record this is only a test of the object type; nothing is read from the device.
  if (!r) return true;
  // The view's geometry: 64-bit block size, then 64-bit container start.
  ApfsGeometry g;
  if (viewState && ApfsBlockSizeValid(LoadLe64(viewState))) {
    g.blockSize = uint32_t(LoadLe64(viewState));
    g.start = int64_t(LoadLe64(viewState + 8));
  }
  if (position < 0) return false;
  std::vector<uint8_t> block(data, data + count);
  // The view may pass less than one block. With 512 bytes of a 4096-byte block, the other 3584 are
  // read from position + 512.
  if (uint32_t(count) < g.blockSize) {
    block.resize(g.blockSize, 0);
    const DevStatus s = DevReadWrite(device, block.data() + count, g.blockSize - uint32_t(count), position + count,
                                     nullptr, kIoNone, 0);
    const FsStatus fs = FsStatusFromIo(s, kIoNone);
    // An earlier problem is kept, but an abort replaces it.
    if (readStatus == kFsOk || fs == kFsAborted) readStatus = fs;
  }
  VolumeProbe probe;
  const CopyState verdict = ApfsVolumeProbeFromSuperblock(block.data(), block.size(), g, probe, readStatus)
                                ? probe.primary
                                : kCopyInvalid;
  const int64_t offset = position - g.start;
  // Block 0 means unknown here, for a position before the container or off a block boundary; the
  // byte position is passed on too, so the record still has its place.
  const uint64_t blockNumber = offset >= 0 && offset % g.blockSize == 0 ? uint64_t(offset) / g.blockSize : 0;
  bool aborted = false;
  ApfsVolumeParamsBuild(g, ApfsDeviceReader(device), block.data(), block.size(), blockNumber, position, verdict,
                        readStatus, *r, aborted);
  // The type matched, so the result is true even if the superblock is damaged; verdict and state
  // in the record tell how good it is.
  return true;
}

bool ApfsVolumeModule::VerifyParamsOnDevice(PartDevice& device, ApfsVolumeParams* p, const VolumeAdder&, uint8_t& abort,
                                            int32_t changeSetId, CopyState& v1, CopyState& v2) {
  v1 = v2 = kCopyAbsent;
  if (!p) return false;
  ApfsVolumeParams& r = *p;
  // A record that already has a state is not read again.
  if (r.state == kCopyAbsent) {
    bool aborted = false;
    ApfsVolumeDetect(r, ApfsPartDeviceReader(device, changeSetId), aborted);
    if (aborted) {
      // Back to absent, so that the next call rates the volume afresh instead of trusting a
      // half-finished result.
      r.state = kCopyAbsent;
      abort = 1;
      return false;
    }
  }
  v1 = r.verdict;
  v2 = r.state;
  return CopyStateValid(r.state);
}

std::unique_ptr<FsReader> ApfsVolumeModule::CreateReader(DeviceObject& device, const ApfsVolumeParams* r) {
  // Without a record the module's own one is used.
  const ApfsVolumeParams& p = r ? *r : record;
  if (!ApfsBlockSizeValid(p.blockSize)) return nullptr;
  return std::make_unique<ApfsReaderNav>(&device, p);
}

}  // namespace zova
