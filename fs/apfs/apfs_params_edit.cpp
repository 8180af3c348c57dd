/*
 * Carries a volume record through the open dialog and back, and rates a record from what can be
 * read on the device. ApfsCheck supplies the volume-specific steps to the shared ParamsCheck flow
 * and works on a copy, so the caller's record changes only on acceptance. ApfsVolumeDetect stands
 * apart from the dialog and writes its findings straight into the record it is given.
 */
#include "fs/apfs/apfs_params_edit.h"

#include <vector>

#include "fs/apfs/apfs_module.h"
#include "fs/apfs/apfs_reader.h"

namespace zova {
namespace {

// Not owned: the installed object must outlive its use here, or be replaced by null first.
ApfsParamsQuestions* g_questions = nullptr;

// With nothing installed, the base class answers false, which Dialog treats as a cancel.
ApfsParamsQuestions& Ask() {
  static ApfsParamsQuestions declining;
  return g_questions ? *g_questions : declining;
}

class ApfsCheck : public ParamsCheck {
 public:
  ApfsCheck(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ApfsVolumeParams& record,
            ParamsEdit& edit)
      : ParamsCheck(owner, showDialog, device, module, edit), device_(device), record_(record), copy_(record) {}

 protected:
  // Both conversions must use the same sector size, or a start shown in sectors would come back as
  // another byte position. A cancel returns before the copy is touched.
  bool Dialog(View* owner) override {
    ApfsParamsDialogData d = ApfsParamsToDialog(copy_, device_.blockSize);
    if (!Ask().ApfsDialog(owner, d)) return false;
    ApfsParamsFromDialog(d, device_.blockSize, copy_);
    return true;
  }
  // An invalid block size is refused when a user can correct it, and replaced by 4096 otherwise.
  bool Normalize(bool interactive) override {
    if (ApfsBlockSizeValid(copy_.blockSize)) return true;
    if (interactive) return false;
    copy_.blockSize = kApfsMinBlockSize;
    return true;
  }
  bool SameAsRecord() const override { return ApfsSameVolume(copy_, record_, true); }
  void ClearVerdicts() override { copy_.verdict = copy_.state = kCopyAbsent; }
  bool HasVerdict() const override { return copy_.state != kCopyAbsent; }
  // An encrypted volume is not usable however good its state is.
  bool Usable() const override { return CopyStateValid(copy_.state) && !copy_.encrypted; }
  void* Copy() override { return &copy_; }
  // An end of 0 stands for an unknown block count. The sum is formed in 128 bits because blocks
  // times block size can exceed 64, then capped: start 1048576 with 1000 blocks of 4096 ends at
  // 5144576.
  void Range(int64_t& start, int64_t& end) const override {
    start = copy_.containerStart;
    end = copy_.containerBlocks == 0
              ? 0
              : int64_t(std::min<__int128>(__int128(copy_.containerStart) +
                                                __int128(copy_.containerBlocks) * copy_.blockSize,
                                            INT64_MAX));
  }
  void Accept() override { record_ = copy_; }

 private:
  DeviceObject& device_;
  ApfsVolumeParams& record_;
  ApfsVolumeParams copy_;
};

}  // namespace

void SetApfsParamsQuestions(ApfsParamsQuestions* questions) { g_questions = questions; }

ApfsParamsDialogData ApfsParamsToDialog(const ApfsVolumeParams& p, uint32_t sectorSize) {
  ApfsParamsDialogData d;
  d.blockSize = p.blockSize;
  d.omapOid = int64_t(p.omapOid);
  d.omapTreeOid = int64_t(p.furtherOid);
  d.rootTreeOid = int64_t(p.rootTreeOid);
  // Capped so that a huge count does not turn negative in the signed dialog field.
  d.totalBlocks = int64_t(std::min<uint64_t>(p.containerBlocks, INT64_MAX));
  // With 512-byte sectors a start of 20480 is shown as sector 40, while 1000 stays in bytes. The
  // zero test must come first, as it guards the modulo.
  const bool sectors = sectorSize != 0 && p.containerStart % int64_t(sectorSize) == 0;
  d.startUnit = sectors ? kApfsStartInSectors : kApfsStartInBytes;
  d.startOffset = sectors ? p.containerStart / int64_t(sectorSize) : p.containerStart;
  return d;
}

void ApfsParamsFromDialog(const ApfsParamsDialogData& d, uint32_t sectorSize, ApfsVolumeParams& p) {
  // A size that does not fit becomes 0, which ApfsBlockSizeValid rejects, so Normalize deals with
  // it.
  p.blockSize = d.blockSize > 0 && d.blockSize <= int64_t(UINT32_MAX) ? uint32_t(d.blockSize) : 0;
  p.omapOid = uint64_t(d.omapOid);
  p.furtherOid = uint64_t(d.omapTreeOid);
  p.rootTreeOid = uint64_t(d.rootTreeOid);
  p.containerBlocks = d.totalBlocks > 0 ? uint64_t(d.totalBlocks) : 0;
  int64_t start = d.startOffset;
  const bool bytes = d.startUnit == kApfsStartInBytes || sectorSize == 0 ||
                     __builtin_mul_overflow(d.startOffset, int64_t(sectorSize), &start);
  p.containerStart = bytes ? d.startOffset : start;
}

void ApfsVolumeDetect(ApfsVolumeParams& r, const ApfsDeviceRead& read, bool& aborted) {
  aborted = false;
  const ApfsGeometry g = ApfsGeometryOf(r);
  // A known byte position wins over a block number; with neither, the superblock step is skipped.
  const int64_t position = r.superblockPosition >= 0 ? r.superblockPosition
                           : r.superblockBlock != 0 ? ApfsBlockPosition(g, r.superblockBlock)
                                                    : -1;
  if (position >= 0) {
    std::vector<uint8_t> sb(g.blockSize, 0);
    const DevStatus s = read(position, sb);
    // Leaves before anything in the record but the caller's flag has changed; other read errors go
    // on to the probe as a status.
    if (s == kDevErrAborted) {
      aborted = true;
      return;
    }
    VolumeProbe probe;
    const FsStatus io = FsStatusFromIo(s, kIoNone);
    const CopyState verdict = ApfsVolumeProbeFromSuperblock(sb.data(), sb.size(), g, probe, io) ? probe.primary
                                                                                             : kCopyInvalid;
    if (CopyStateValid(verdict)) {
      // Kept across the build, so the object-map tree id the record came with survives.
      const uint64_t further = r.furtherOid;
      ApfsVolumeParamsBuild(g, read, sb.data(), sb.size(), r.superblockBlock, position, verdict, io, r, aborted);
      r.furtherOid = further;
      return;
    }
  }
  // No superblock to go by: the trees from the object map's tree alone.
  r.superblockOid = r.superblockXid = 0;
  r.omapOid = 0;
  r.rootTreeOid = 0;
  ApfsVolumeTrees trees;
  r.treeStatus = ApfsVolumeOpenTrees(read, r, trees);
  aborted = r.treeStatus == kFsAborted;
  // No object map means invalid, both trees opened without error means valid, and a map without a
  // good file-system root means corrected. A state is set after an abort too, so look at aborted
  // first.
  r.state = !trees.omap ? kCopyInvalid : trees.fsRoot && r.treeStatus == kFsOk ? kCopyValid : kCopyCorrected;
}

bool ApfsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ApfsVolumeParams& record,
                    ParamsEdit& edit) {
  return ApfsCheck(owner, showDialog, device, module, record, edit).Run();
}

}  // namespace zova
