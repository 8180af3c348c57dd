/*
 * Carries HFS+ parameters to the dialog and back, and supplies the steps by which ParamsCheck
 * checks them. The check works on its own copy of the record, which takes the dialog's values and
 * the verdicts; the caller's record changes when the copy is accepted. The dialog itself comes
 * from a replaceable global, with one that declines as the fallback.
 */
#include "fs/hfs/hfs_params_edit.h"

namespace zova {
namespace {

// Not owned: whoever installs a dialog must keep it alive until it is replaced or reset to null.
HfsParamsQuestions* g_questions = nullptr;

HfsParamsQuestions& Ask() {
  static HfsParamsQuestions declining;
  return g_questions ? *g_questions : declining;
}

HfsForkDialogData ForkToDialog(const HfsForkBytes& bytes) {
  const HfsFork f = HfsParseFork(bytes.data());
  HfsForkDialogData d;
  // The disk field is unsigned, so sizes above INT64_MAX are capped; they would turn negative in
  // the dialog.
  d.logicalSize = int64_t(std::min<uint64_t>(f.logicalSize, INT64_MAX));
  d.totalBlocks = f.totalBlocks;
  for (int i = 0; i < kHfsForkExtentCount; ++i) {
    d.extents[i][0] = f.extents[size_t(i)].startBlock;
    d.extents[i][1] = f.extents[size_t(i)].blockCount;
  }
  return d;
}

void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Reverses ForkToDialog. Bytes of the fork that the dialog does not show, such as the clump size,
// keep their old values.
void ForkFromDialog(const HfsForkDialogData& d, HfsForkBytes& bytes) {
  const uint64_t size = uint64_t(d.logicalSize);
  StoreBe32(bytes.data(), uint32_t(size >> 32));
  StoreBe32(bytes.data() + 4, uint32_t(size));
  StoreBe32(bytes.data() + kHfsForkTotalBlocks, d.totalBlocks);
  for (int i = 0; i < kHfsForkExtentCount; ++i) {
    StoreBe32(bytes.data() + kHfsForkExtents + 8 * i, d.extents[i][0]);
    StoreBe32(bytes.data() + kHfsForkExtents + 8 * i + 4, d.extents[i][1]);
  }
}

class HfsCheck : public ParamsCheck {
 public:
  HfsCheck(View* owner, bool showDialog, DeviceObject& device, FsModule& module, HfsParams& record, ParamsEdit& edit)
      : ParamsCheck(owner, showDialog, device, module, edit), record_(record), copy_(record) {}

 protected:
  bool Dialog(View* owner) override {
    HfsParamsDialogData d = HfsParamsToDialog(copy_);
    if (!Ask().HfsDialog(owner, d)) return false;
    // Judged on the dialog's wide values, before HfsParamsFromDialog cuts the count to 32 bits:
    // 2^32 would become 0 there and pass later. A negative count turns into a huge unsigned one
    // and is refused too.
    geometryOk_ = HfsGeometryUsable(d.blockSize, uint64_t(d.blockCount));
    HfsParamsFromDialog(d, copy_);
    return true;
  }
  // A block size that is no power of two of at least 512, or a block count
  // past 32 bits, is refused: the reader would divide by it or cut it.
  bool Normalize(bool interactive) override {
    if (geometryOk_ && HfsGeometryUsable(copy_.blockSize, copy_.totalBlocks)) return true;
    // The flag belongs to one answer. Left false, it would also fail a later pass that has no new
    // dialog answer.
    geometryOk_ = true;
    // With a user present the values are refused so they can be corrected; otherwise the default
    // block size replaces the stated one and the check goes on.
    if (interactive) return false;
    copy_.blockSize = kHfsDefaultBlockSize;
    return true;
  }
  // Compares sizes as well, so a changed block count makes the copy differ from the record.
  bool SameAsRecord() const override { return HfsSameParams(copy_, record_, true); }
  void ClearVerdicts() override { copy_.primaryVerdict = copy_.alternateVerdict = copy_.catalogVerdict = kCopyAbsent; }
  bool HasVerdict() const override { return copy_.catalogVerdict != kCopyAbsent; }
  bool Usable() const override { return CopyStateValid(copy_.catalogVerdict); }
  void* Copy() override { return &copy_; }
  void Range(int64_t& start, int64_t& end) const override {
    start = copy_.volumeStart;
    // An end of 0 stands for an unknown size, since a range without blocks would otherwise end at
    // its own start.
    end = copy_.totalBlocks == 0 ? 0 : copy_.volumeStart + HfsVolumeBytes(copy_);
  }
  // The one place where the caller's record is written.
  void Accept() override { record_ = copy_; }

 private:
  HfsParams& record_;
  HfsParams copy_;
  bool geometryOk_ = true;
};

}  // namespace

void SetHfsParamsQuestions(HfsParamsQuestions* questions) { g_questions = questions; }

HfsParamsDialogData HfsParamsToDialog(const HfsParams& p) {
  HfsParamsDialogData d;
  d.startOffset = p.volumeStart;
  d.blockCount = p.totalBlocks;
  d.blockSize = p.blockSize;
  d.version = p.version;
  d.extents = ForkToDialog(p.extentsFork);
  d.catalog = ForkToDialog(p.catalogFork);
  return d;
}

void HfsParamsFromDialog(const HfsParamsDialogData& d, HfsParams& p) {
  p.volumeStart = d.startOffset;
  // Cuts to 32 bits without a check; callers test the count with HfsGeometryUsable first.
  p.totalBlocks = uint32_t(d.blockCount);
  p.blockSize = d.blockSize;
  p.version = d.version;
  ForkFromDialog(d.extents, p.extentsFork);
  ForkFromDialog(d.catalog, p.catalogFork);
}

bool HfsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, HfsParams& record,
                   ParamsEdit& edit) {
  return HfsCheck(owner, showDialog, device, module, record, edit).Run();
}

}  // namespace zova
