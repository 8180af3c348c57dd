/*
 * Checks an HFS+ parameter record against the device and connects the module interface to the HFS
 * helper functions. HfsVerifyParams runs a CatalogCheck on a copy of the record: it reads the
 * catalog's header node, grades it and then looks up the volume name in the first leaf. Lesser
 * flaws and read errors collect in a status that lowers the verdict from valid to corrected, while
 * a node that cannot be a catalog header makes it invalid. VerifyParamsOnDevice supplies the
 * device read and passes a user's abort on to the caller.
 */
#include "fs/hfs/hfs_module.h"

#include <algorithm>
#include <vector>

#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_found_volumes.h"
#include "fs/hfs/hfs_reader_nav.h"
#include "partition/part_device.h"
#include "partition/part_read.h"

namespace zova {
namespace {

constexpr uint32_t kOldFormatRead = 512;
constexpr uint32_t kPlusRead = 4096;
constexpr uint32_t kHfsxRead = 8192;
constexpr uint32_t kOldFormatNodeSize = 512;
constexpr uint32_t kSmallestCatalogNode = 4096;

// The first failure sticks; later ones, and later successes, do not replace it.
void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

// One check of one record. The status gathers over the whole run and is not reset, so each check
// needs a new object, and the read function and record are held by reference and must outlive it.
class CatalogCheck {
 public:
  CatalogCheck(const HfsDeviceRead& read, uint32_t sectorSize, HfsParams& p)
      : read_(read), sectorSize_(sectorSize), p_(p) {}

  // The verdict; kCopyAbsent after an abort.
  CopyState Run(bool& aborted) {
    const HfsFork fork = HfsCatalogFork(p_);
    // A catalog without blocks, or one said to start at block 0, is rejected before any read.
    if (fork.totalBlocks == 0 || fork.extents[0].startBlock == 0) return kCopyInvalid;
    uint32_t size = p_.version < kHfsVersionPlus ? kOldFormatRead : p_.version == kHfsVersionPlus ? kPlusRead : kHfsxRead;
    // Reads at least a whole sector, up to the largest node size: HFS+ on 512-byte sectors reads
    // 4096 bytes.
    size = std::max(size, std::min<uint32_t>(sectorSize_, kHfsMaxNodeSize));
    node_.assign(size, 0);
    // Widened before multiplying: block 2,000,000 of 4096 bytes lies at 8,192,000,000, beyond 32
    // bits.
    const int64_t at = p_.volumeStart + int64_t(fork.extents[0].startBlock) * p_.blockSize;
    // Only an abort ends the check here. After another read error the buffer is judged as it is,
    // and one left at zeros fails below because it counts no nodes.
    if (!Read(at, 0, size, aborted)) return kCopyAbsent;
    const HfsBtreeHeader h = HfsParseBtreeHeader(node_);
    const bool compare = h.compareType == kHfsCompareCaseFold || h.compareType == kHfsCompareBinary || h.compareType == 0;
    // Features without which this is no catalog header. A root and first leaf that are both 0 fail
    // here; just one of them at 0 counts as a flaw below.
    if (int8_t(node_[kHfsNdKind]) != kHfsKindHeader || (h.firstLeaf == 0 && h.root == 0) || h.totalNodes == 0 ||
        h.type != 0 || !compare)
      return kCopyInvalid;
    if (node_[kHfsNdHeight] != 0 || LoadBe32(node_.data() + kHfsNdBackward) != 0 ||
        LoadBe16(node_.data() + kHfsNdRecords) == 0 || h.firstLeaf == 0 || h.root == 0 ||
        h.firstLeaf >= h.totalNodes || h.root >= h.totalNodes)
      Keep(status_, kHfsBadStructure);
    uint32_t nodeSize = size;
    if (p_.version < kHfsVersionPlus) {
      if (h.nodeSize != kOldFormatNodeSize) Keep(status_, kHfsBadStructure);
    } else if (h.nodeSize < kSmallestCatalogNode || !HfsIsPowerOfTwo(h.nodeSize)) {
      Keep(status_, kHfsBadStructure);
    } else {
      nodeSize = h.nodeSize;
      // The header names a node larger than the first read, so only the rest is fetched: for 8192
      // after 4096, the second half goes to offset 4096.
      if (nodeSize > size) {
        node_.resize(nodeSize, 0);
        if (!Read(at + size, size, nodeSize - size, aborted)) return kCopyAbsent;
      }
    }
    if (uint32_t(h.maxKeyLength) + kHfsNodeDescriptorBytes > nodeSize) Keep(status_, kHfsBadStructure);
    // A node's last two bytes give the offset of its first record, directly behind the descriptor.
    // They are found only with the right node size, so this tests that size too.
    if (LoadBe16(node_.data() + nodeSize - 2) != kHfsFirstRecordOffset) return kCopyInvalid;
    if (!ReadVolumeName(h, nodeSize, aborted)) return kCopyAbsent;
    p_.catalogNodeSize = nodeSize;
    return status_ == kFsOk ? kCopyValid : kCopyCorrected;
  }

 private:
  // Returns false for an abort alone; other errors go into the status and the caller carries on.
  bool Read(int64_t at, uint32_t offset, uint32_t count, bool& aborted) {
    const DevStatus s = read_(at, std::span(node_.data() + offset, count));
    if (s == kDevErrAborted) {
      aborted = true;
      return false;
    }
    Keep(status_, FsStatusFromIo(s, kIoNone));
    return true;
  }

  // The device position of the first leaf when one extent holds it whole.
  int64_t FirstLeafPosition(const HfsBtreeHeader& h, uint32_t nodeSize) const {
    const HfsFork fork = HfsCatalogFork(p_);
    const int64_t block = p_.blockSize;
    if (h.firstLeaf == 0 || h.firstLeaf >= h.totalNodes ||
        (int64_t(h.firstLeaf) + 1) * nodeSize > int64_t(fork.totalBlocks) * block)
      return -1;
    const int64_t nodeStart = int64_t(h.firstLeaf) * nodeSize;
    int64_t sum = 0;
    // Finds the extent by its byte range within the file. With 4096-byte blocks, extents of 1 and
    // 5 blocks and an 8192-byte leaf at 8192, the second extent covers 4096 to 24576, so the leaf
    // starts 4096 bytes into it. A leaf split between two extents gives -1.
    for (const HfsExtentDescriptor& d : fork.extents) {
      const int64_t from = sum * block;
      const int64_t to = (sum + d.blockCount) * block;
      if (nodeStart >= from && nodeStart + nodeSize <= to) return p_.volumeStart + d.startBlock * block + nodeStart - from;
      sum += d.blockCount;
    }
    return -1;
  }

  // A leaf that cannot be located or holds no name is no failure: the result is false only after
  // an abort.
  bool ReadVolumeName(const HfsBtreeHeader& h, uint32_t nodeSize, bool& aborted) {
    const int64_t at = FirstLeafPosition(h, nodeSize);
    if (at < 0) return true;
    // Read fills node_, so the header node is set aside and put back at the end.
    std::vector<uint8_t> header = std::move(node_);
    node_.assign(nodeSize, 0);
    if (!Read(at, 0, nodeSize, aborted)) return false;
    int32_t record = -1;
    FsStatus search = kFsOk;
    // The root folder's record is keyed by the root's parent number, and the name in that key is
    // the volume's name.
    const uint32_t off = HfsNodeSearchParent(node_.data(), nodeSize, kHfsRootParentCnid, record, search,
                                             kHfsRootFolderCnid);
    if (off != 0) {
      char16_t name[kHfsVolumeNameUnits] = {};
      const int32_t n = HfsUnpackKeyName(std::span(node_).subspan(off), name);
      // A NUL within the name becomes an underscore, as it would otherwise end the stored name
      // early; the last unit is kept for the terminator.
      for (int32_t i = 0; i < n && i < kHfsVolumeNameUnits - 1; ++i) p_.volumeName[i] = name[i] ? name[i] : u'_';
      p_.volumeName[std::min(n, kHfsVolumeNameUnits - 1)] = 0;
    }
    node_ = std::move(header);
    return true;
  }

  const HfsDeviceRead& read_;
  uint32_t sectorSize_;
  HfsParams& p_;
  std::vector<uint8_t> node_;
  FsStatus status_ = kFsOk;
};

}  // namespace

bool HfsVerifyParams(const HfsDeviceRead& read, uint32_t sectorSize, HfsParams& record, CopyState& verdict,
                     bool& aborted) {
  aborted = false;
  verdict = kCopyAbsent;
  // The check writes to a copy, so an abort halfway leaves the caller's record as it was.
  HfsParams work = record;
  const CopyState v = CatalogCheck(read, sectorSize, work).Run(aborted);
  if (aborted) return false;
  record = work;
  verdict = v;
  record.catalogVerdict = v;
  return CopyStateValid(v);
}

HfsModule::HfsModule() { facts = &kHfsFacts; }

int64_t HfsModule::HeaderOffset(const HfsParams*, int32_t, std::array<int64_t, 2>&) { return kHfsHeaderOffset; }

bool HfsModule::SameVolume(const HfsParams& a, const HfsParams& b) { return HfsSameVolume(a, b); }

bool HfsModule::MergeParams(const HfsParams& a, const HfsParams& b, bool strict) { return HfsSameParams(a, b, strict); }

void HfsModule::SetParam(HfsParams& r, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                         CopyState rating) {
  if (sizeChanged) {
    // Whole blocks only, capped at 32 bits: 1,000,000 bytes in 4096-byte blocks are 244 blocks. A
    // negative size or a block size of 0 changes nothing.
    if (r.blockSize != 0 && value >= 0) r.totalBlocks = uint32_t(std::min<int64_t>(value / r.blockSize, UINT32_MAX));
  } else if (primaryChanged) {
    r.primaryVerdict = rating;
  } else if (backupChanged) {
    r.alternateVerdict = rating;
    r.alternatePosition = value;
  }
}

// Returns the label's length, 0 without an output buffer, or -1 when no label is known. An empty
// name counts as known, with length 0, if the catalog verdict is valid.
int HfsModule::GetVolumeLabel(PartDevice&, const HfsParams* p, int32_t, uint8_t& abort, bool& ownLabel, char16_t* out,
                              int capacity) {
  abort = 0;
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  if (!p) return -1;
  const HfsParams& r = *p;
  if (r.volumeName[0] == 0 && !CopyStateValid(r.catalogVerdict)) return -1;
  ownLabel = true;
  int n = 0;
  for (; n < capacity - 1 && n < kHfsVolumeNameUnits && r.volumeName[n]; ++n) out[n] = r.volumeName[n];
  out[n] = 0;
  return n;
}

bool HfsModule::ParamsFromSector(DeviceObject&, int32_t viewType, int64_t position, const uint8_t*, const uint8_t* data,
                                 int32_t count, FsStatus, HfsParams* r) {
  if (viewType != kHfsKindVolumeHeader && viewType != kHfsKindAlternateHeader) return false;
  // Without a record the call only asks whether this view type is handled.
  if (!r) return true;
  if (!data || count < int32_t(kHfsHeaderBytes)) return false;
  VolumeProbe probe;
  return HfsProbeHeader(true, viewType == kHfsKindVolumeHeader, r, probe, kDevOk, data, position);
}

bool HfsModule::ProbeBootRecord(const uint8_t* bytes, uint32_t count, HfsParams* r, VolumeProbe& probe, int copySlot,
                                uint32_t, int64_t position, DevStatus readStatus) {
  return HfsProbeBootRecord(bytes, count, r, probe, copySlot == kProbeSlotPrimary, position, readStatus);
}

bool HfsModule::VerifyParamsOnDevice(PartDevice& device, HfsParams* p, const VolumeAdder&, uint8_t& abort,
                                     int32_t changeSetId, CopyState& v1, CopyState& v2) {
  // The second verdict stays absent; the catalog check yields just one.
  v1 = v2 = kCopyAbsent;
  if (!p) return false;
  const HfsDeviceRead read = [&](int64_t at, std::span<uint8_t> buffer) {
    // Clears the buffer first, so that bytes a failed read does not deliver are zeros and not
    // leftovers.
    std::fill(buffer.begin(), buffer.end(), 0);
    return PartReadWithProgress(device, buffer.data(), uint32_t(buffer.size()), changeSetId, nullptr, at);
  };
  bool aborted = false;
  CopyState verdict = kCopyAbsent;
  const bool ok = HfsVerifyParams(read, device.Geometry().bytesPerSector, *p, verdict, aborted);
  if (aborted) {
    abort = 1;
    return false;
  }
  v1 = verdict;
  return ok;
}

std::unique_ptr<FsReader> HfsModule::CreateReader(DeviceObject& device, const HfsParams* r) {
  const HfsParams& p = r ? *r : record;
  // Sizes that cannot be used give no reader, so callers must expect null.
  if (!HfsGeometryUsable(p.blockSize, p.totalBlocks)) return nullptr;
  return std::make_unique<HfsReaderNav>(&device, p);
}

bool HfsModule::ParamsFromScanResult(DeviceObject&, ScanModule* scan, bool, int32_t volumeIndex, bool, HfsParams* r) {
  return HfsParamsFromScanResult(scan, volumeIndex, r ? *r : record);
}

}  // namespace zova
