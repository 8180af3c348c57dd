/*
 * Turns superblock bytes into a verdict, a volume start and a parameter record, and tests such a
 * record against the device by following its pointers. That check goes from the descriptor block
 * to the root inode, the root's block map and its first directory block, each step giving the next
 * its address. Failures up to the root inode make the record invalid; later ones only lower it to
 * corrected. A stop by the user travels as a flag beside the verdict, and the record then keeps
 * its earlier one.
 */
#include "fs/ext/ext_module.h"

#include <algorithm>
#include <vector>

#include "base/endian.h"
#include "fs/ext/ext_dir_check.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_group.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_nav.h"
#include "fs/ext/ext_sources.h"
#include "partition/part_device.h"
#include "partition/part_read.h"

namespace zova {
namespace {

constexpr uint32_t kExtRootInode = 2;
constexpr uint32_t kCompatJournal = 0x4;
// One of the two bits is enough: 0x40 alone already gives Ext4.
constexpr uint32_t kRoCompatExt4 = 0x60;  // directory link count, extra inode size
constexpr uint32_t kIncompatExtents = 0x40;
// A descriptor must reach past this byte before the upper half of its inode table address is read.
constexpr size_t kInodeTableHighOffset = 40;

bool ParseCovered(const uint8_t* bytes, uint32_t count, ExtSuperblock& sb) {
  return bytes && ExtParseSuperblock(std::span(bytes, count), sb);
}

// The verdict of the descriptor block: with the record's layout, else
// inferred afresh (then at best usable after correction).
CopyState CheckDescriptors(std::span<const uint8_t> block, const ExtParams& p) {
  // A layout that fits only without the record's hints contradicts the record, so even a strict
  // second result is lowered to corrected.
  ExtDescriptorHints hints{p.blocksPerGroup, p.groupsPerFlex, 0, 0};
  const CopyState first = ExtCheckGroupDescriptors(block, block.size(), p.descriptorSize, hints);
  if (first != kCopyInvalid) return first;
  ExtDescriptorHints none{0, 0, 0, 0};
  const CopyState second = ExtCheckGroupDescriptors(block, block.size(), p.descriptorSize, none);
  return CopyStateStrict(second) ? kCopyCorrected : second;
}

// Zeroing first keeps bytes of an earlier block from passing for the result of a failed read.
DevStatus ReadAt(PartDevice& device, std::vector<uint8_t>& buffer, int32_t changeSetId, int64_t position) {
  std::fill(buffer.begin(), buffer.end(), 0);
  return PartReadWithProgress(device, buffer.data(), uint32_t(buffer.size()), changeSetId, nullptr, position);
}

// Steps of the check; each answers the verdict so far, or nothing to stop.
class Verification {
 public:
  Verification(PartDevice& device, const ExtParams& p, int32_t changeSetId)
      : device_(device), p_(p), changeSetId_(changeSetId) {}

  CopyState Run(bool& aborted) {
    int64_t at = 0;
    // The sizes are checked first because the buffers are sized by them; a descriptor size of 0
    // ends here without a read.
    if (!ExtParamsSizesValid(p_) || !Position(p_.descriptorTableBlock, 0, at)) return kCopyInvalid;
    block_.resize(p_.blockSize);
    if (!Read(at, block_)) return Stop(aborted);
    const CopyState descriptors = CheckDescriptors(block_, p_);
    if (descriptors == kCopyInvalid) return kCopyInvalid;
    std::vector<uint8_t> root(p_.inodeSize);
    const bool wide = p_.is64Bit && p_.descriptorSize > kInodeTableHighOffset;
    const uint64_t table = ExtParseGroupDescriptor(block_, wide).inodeTable;
    // Inode numbers start at 1, so the root, number 2, lies one inode size into the table: table
    // block 100 with 4096-byte blocks and 256-byte inodes gives 409856 past the volume start. The
    // cast needs the test before it, or a huge address would turn negative.
    if (table > uint64_t(INT64_MAX) || !Position(int64_t(table), p_.inodeSize, at)) return kCopyInvalid;
    if (!Read(at, root)) return Stop(aborted);
    ExtInode inode;
    // Even an empty directory holds "." and "..", so a size of 0 cannot be a root.
    if (!ExtParseInode(root, inode) || inode.Type() != kExtModeDirectory || inode.sizeLow == 0) return kCopyInvalid;
    return RootDirectory(root, descriptors, aborted);
  }

 private:
  // The device position of a byte of a block; false outside 63 bits.
  bool Position(int64_t block, int64_t offset, int64_t& out) const {
    // The sum is taken in 128 bits so that it cannot wrap before the range test. A negative block
    // is tested by itself, since a large volume start could still make the sum positive.
    const __int128 at = __int128(p_.volumeStart) + __int128(block) * p_.blockSize + offset;
    if (block < 0 || at < 0 || at > INT64_MAX) return false;
    out = int64_t(at);
    return true;
  }
  // Only a stop by the user ends the check. After other errors it goes on, and the next step
  // judges what is in the buffer.
  bool Read(int64_t position, std::vector<uint8_t>& buffer) {
    aborted_ = ReadAt(device_, buffer, changeSetId_, position) == kDevErrAborted;
    return !aborted_;
  }
  // The verdict returned here is only a filler; callers must look at the flag first.
  CopyState Stop(bool& aborted) {
    aborted = aborted_;
    return kCopyAbsent;
  }

  CopyState RootDirectory(std::span<const uint8_t> root, CopyState descriptors, bool& aborted) {
    const __int128 bytes = __int128(p_.blockSize) * p_.blockCount;
    ExtPartDeviceSource source(device_, p_.volumeStart, bytes > INT64_MAX ? INT64_MAX : int64_t(bytes), changeSetId_);
    ExtentList list;
    const ExtBlockListResult r = ExtBuildBlockList(source, p_, root, p_.blockSize, list);
    // This stop comes through the block source and not through Read, so aborted_ does not know of
    // it and the flag is set directly.
    if (r.status == kFsAborted) {
      aborted = true;
      return kCopyAbsent;
    }
    ExtentRun first;
    int64_t at = 0;
    // The first run must begin at file offset 0 and have a real position; a negative one marks
    // blocks kept apart, such as uninitialised extents. The descriptors and the inode have already
    // passed, so the record stays usable.
    if (!r.mapped || !ExtentListGetRun(list, 0, first) || first.devPos < 0 || first.gap != 0 ||
        !Position(first.devPos, 0, at))
      return kCopyCorrected;
    // Reading before the damage test lets a stop be reported even where the verdict is already
    // settled. The read overwrites the descriptors in block_, which are no longer needed.
    if (!Read(at, block_)) return Stop(aborted);
    if (r.damaged || descriptors == kCopyCorrected) return kCopyCorrected;
    uint32_t dot = 0, dotDot = 0;
    // The root is its own parent, so both entries must name inode 2.
    const bool named = ExtCheckDirBlock(block_, 0, block_.size(), dot, dotDot) && dot == kExtRootInode &&
                       dotDot == kExtRootInode;
    return named ? kCopyValid : kCopyCorrected;
  }

  PartDevice& device_;
  const ExtParams& p_;
  int32_t changeSetId_;
  std::vector<uint8_t> block_;
  // Set anew by each Read, so Stop has to follow the failed one directly.
  bool aborted_ = false;
};

// The check's verdict, stored in params; aborted when the user stopped a
// read (params unchanged).
CopyState VerifyOnDevice(PartDevice& device, ExtParams& params, int32_t changeSetId, bool& aborted) {
  aborted = false;
  const CopyState verdict = Verification(device, params, changeSetId).Run(aborted);
  if (!aborted) params.verifyVerdict = verdict;
  return verdict;
}

}  // namespace

// The order matters: an ext4 volume usually has a journal too and would be named Ext3 if that were
// tested first.
const char* ExtVersionName(const ExtSuperblock& sb) {
  if ((sb.incompatFeatures & kIncompatExtents) || (sb.roCompatFeatures & kRoCompatExt4)) return "Ext4";
  if (sb.compatFeatures & kCompatJournal) return "Ext3";
  return "Ext2";
}

ExtModule::ExtModule() {
  facts = &kExtFacts;
  scanKind = kExtScanKind;
}

int64_t ExtModule::HeaderOffset(const ExtParams*, int32_t, std::array<int64_t, 2>&) { return kExtSuperblockOffset; }

bool ExtModule::MergeParams(const ExtParams& a, const ExtParams& b, bool strict) { return ExtSameParams(a, b, strict); }

void ExtModule::SetParam(ExtParams& r, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                         CopyState rating) {
  ExtSetParam(r, sizeChanged, primaryChanged, backupChanged, value, rating);
}

int ExtModule::GetVolumeLabel(PartDevice&, const ExtParams* p, int32_t, uint8_t& abort, bool& ownLabel, char16_t* out,
                              int capacity) {
  abort = 0;
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  if (!p) return -1;
  const ExtParams& r = *p;
  int n = 0;
  // One place is kept for the closing zero: with capacity 4 the label "data" becomes "dat" and 3
  // is returned.
  for (; n < capacity - 1 && n < int(std::size(r.label)) && r.label[n]; ++n) out[n] = r.label[n];
  out[n] = 0;
  ownLabel = true;
  return n;
}

bool ExtModule::ParamsFromSector(DeviceObject&, int32_t viewType, int64_t position, const uint8_t*, const uint8_t* data,
                                 int32_t count, FsStatus, ExtParams* r) {
  if (viewType != kExtKindSuperblock && viewType != kExtKindBackupSuperblock) return false;
  // Without a record the call only asks whether the view type is known, so the data is not looked
  // at.
  if (!r) return true;
  ExtSuperblock sb;
  if (count < 0 || !ParseCovered(data, uint32_t(count), sb)) return false;
  // The group number in the superblock, not the view type, decides which of the two verdicts is
  // filled.
  const bool primary = sb.ownGroup == 0;
  ExtPlacement place;
  if (!ExtSuperblockPlacement(sb, primary, position, place)) return false;
  const CopyState verdict = ExtSuperblockTest(sb);
  ExtParamsFromSuperblock(sb, place.start, place.backupPosition, primary ? verdict : kCopyAbsent,
                          primary ? kCopyAbsent : verdict, *r);
  return true;
}

bool ExtModule::ProbeBootRecord(const uint8_t* bytes, uint32_t count, ExtParams* p, VolumeProbe& probe, int copySlot,
                                uint32_t, int64_t position, DevStatus) {
  probe.bytesNeeded = 0;
  ExtSuperblock sb;
  if (!ParseCovered(bytes, count, sb)) {
    probe.bytesNeeded = kExtSuperblockCovered;
    return false;
  }
  CopyState verdict = ExtSuperblockTest(sb);
  // A superblock that parses but fails the test leaves bytesNeeded at 0, unlike one that could not
  // be parsed.
  if (!CopyStateValid(verdict)) return false;
  probe.bytesNeeded = kExtSuperblockCovered;
  const bool primary = copySlot == kProbeSlotPrimary;
  // The slot says what was looked for, the group what was found. With 1 KiB blocks, a group 1 copy
  // at 8193 * 1024 probed as primary is rated corrected, yet its volume start still comes out as
  // 0.
  if (primary != (sb.ownGroup == 0)) verdict = kCopyCorrected;
  ExtPlacement place;
  if (!ExtSuperblockPlacement(sb, primary, position, place)) return false;
  probe.primary = primary ? verdict : kCopyAbsent;
  probe.copy = primary ? kCopyAbsent : verdict;
  probe.start = place.start;
  probe.size = place.size;
  probe.copyPosition = place.backupPosition;
  probe.bytesPerSector = 0;
  probe.fsType = kFsExt;
  probe.variantName = ExtVersionName(sb);
  probe.recordKind = primary ? kExtKindSuperblock : kExtKindBackupSuperblock;
  if (p) ExtParamsFromSuperblock(sb, place.start, place.backupPosition, probe.primary, probe.copy, *p);
  return true;
}

bool ExtModule::VerifyParamsOnDevice(PartDevice& device, ExtParams* p, const VolumeAdder&, uint8_t& abort,
                                     int32_t changeSetId, CopyState& v1, CopyState& v2) {
  v1 = v2 = kCopyAbsent;
  if (!p) return false;
  bool aborted = false;
  const CopyState verdict = VerifyOnDevice(device, *p, changeSetId, aborted);
  // abort is only ever set here, never cleared, so the caller must zero it beforehand.
  if (aborted) {
    abort = 1;
    return false;
  }
  v1 = verdict;
  return CopyStateValid(verdict);
}

std::unique_ptr<FsReader> ExtModule::CreateReader(DeviceObject& device, const ExtParams* r) {
  // Without a record given, the module's own is used.
  const ExtParams& p = r ? *r : record;
  if (!ExtParamsSizesValid(p)) return nullptr;
  return std::make_unique<ExtReaderNav>(&device, p);
}

}  // namespace zova
