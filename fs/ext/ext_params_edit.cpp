/*
 * Lets the ext parameters be edited and checked before a volume opens. ExtParamsEdit runs an
 * ExtCheck that works on its own copy of the caller's record; the dialog, the defaults and the
 * cleared verdicts change that copy, and Accept writes it back. The two conversion functions carry
 * values between a record and the dialog's structure, leaving the record fields that the dialog
 * does not hold as they were.
 */
#include "fs/ext/ext_params_edit.h"

namespace zova {
namespace {

constexpr uint32_t kDefaultBlockSize = 1024;
constexpr uint32_t kDefaultInodeSize = 128;
constexpr uint32_t kSmallestDescriptor = 32;

class ExtCheck : public ParamsCheck {
 public:
  ExtCheck(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ExtParams& record, ParamsEdit& edit)
      : ParamsCheck(owner, showDialog, device, module, edit), record_(record), copy_(record) {}

 protected:
  bool Dialog(View* owner) override {
    ExtParamsDialogData d = ExtParamsToDialog(copy_);
    // A dialog that returns false leaves copy_ untouched, because the values are written back only
    // after it succeeds.
    if (!ParamsAsk().ExtDialog(owner, d)) return false;
    ExtParamsFromDialog(d, copy_);
    return true;
  }
  // Any numbers are taken; sizes the reader cannot use fail the check on
  // the device (verdict 3).
  bool Normalize(bool) override {
    if (copy_.blockSize == 0) copy_.blockSize = kDefaultBlockSize;
    if (copy_.inodeSize == 0) copy_.inodeSize = kDefaultInodeSize;
    // Raises 0 and anything else below 32 to 32. A larger unusual size such as 48 stays as
    // entered.
    if (copy_.descriptorSize <= kSmallestDescriptor) copy_.descriptorSize = kSmallestDescriptor;
    return true;
  }
  // The strict comparison: a changed block count alone makes the copy differ from the record.
  bool SameAsRecord() const override { return ExtSameParams(copy_, record_, true); }
  void ClearVerdicts() override {
    copy_.primaryVerdict = copy_.backupVerdict = copy_.verifyVerdict = kCopyAbsent;
  }
  bool HasVerdict() const override { return copy_.verifyVerdict != kCopyAbsent; }
  bool Usable() const override { return CopyStateValid(copy_.verifyVerdict); }
  void* Copy() override { return &copy_; }
  void Range(int64_t& start, int64_t& end) const override {
    start = copy_.volumeStart;
    end = 0;
    int64_t bytes = 0;
    // An end of 0 means that no end is known: the count is not positive, or the byte size or the
    // end overflows. The addition stores a wrapped value in end when it overflows, so end must be
    // reset. With start 4096 and 1000 blocks of 1024 bytes, end is 1028096.
    if (copy_.blockCount > 0 && !__builtin_mul_overflow(int64_t(copy_.blockSize), copy_.blockCount, &bytes) &&
        __builtin_add_overflow(start, bytes, &end))
      end = 0;
  }
  void Accept() override { record_ = copy_; }

 private:
  ExtParams& record_;
  ExtParams copy_;
};

}  // namespace

ExtParamsDialogData ExtParamsToDialog(const ExtParams& p) {
  ExtParamsDialogData d;
  d.startOffset = p.volumeStart;
  d.blockCount = p.blockCount;
  d.blockSize = p.blockSize;
  d.blocksPerGroup = p.blocksPerGroup;
  d.inodesPerGroup = p.inodesPerGroup;
  d.inodeCount = uint32_t(p.inodeCount);
  d.inodeSize = p.inodeSize;
  d.is64Bit = p.is64Bit != 0;
  d.descriptorSize = p.descriptorSize;
  d.descriptorTableBlock = uint32_t(p.descriptorTableBlock);
  d.groupsPerFlex = p.groupsPerFlex;
  d.metaBg = (p.incompatFeatures & kExtIncompatMetaGroups) != 0;
  d.firstMetaGroup = p.firstMetaGroup;
  return d;
}

void ExtParamsFromDialog(const ExtParamsDialogData& d, ExtParams& p) {
  p.volumeStart = d.startOffset;
  p.blockCount = d.blockCount;
  p.blockSize = d.blockSize;
  p.blocksPerGroup = d.blocksPerGroup;
  p.inodesPerGroup = d.inodesPerGroup;
  p.inodeCount = int32_t(d.inodeCount);
  p.inodeSize = d.inodeSize;
  p.is64Bit = d.is64Bit != 0;
  p.descriptorSize = d.descriptorSize;
  p.descriptorTableBlock = int32_t(d.descriptorTableBlock);
  p.groupsPerFlex = d.groupsPerFlex;
  // Changes this one feature bit; the other incompatible features in the record must survive the
  // edit.
  if (d.metaBg)
    p.incompatFeatures |= kExtIncompatMetaGroups;
  else
    p.incompatFeatures &= ~kExtIncompatMetaGroups;
  p.firstMetaGroup = d.firstMetaGroup;
}

bool ExtParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ExtParams& record,
                   ParamsEdit& edit) {
  return ExtCheck(owner, showDialog, device, module, record, edit).Run();
}

}  // namespace zova
