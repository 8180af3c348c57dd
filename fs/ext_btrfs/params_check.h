#pragma once
// The check that the ext and Btrfs parameters dialogs end in: the record is
// edited and judged on a copy, verified on the device unless a verdict is
// held, and accepted when it verifies or when no search of its range was
// wanted; otherwise the user chooses between searching for the parameters
// and going on with these. Questions go through ParamsAsk(); the ui part
// installs its dialogs and boxes at start-up.
#include <cstdint>

#include "device/device.h"
#include "volume/fs_module.h"
#include "volume/params_answers.h"

namespace zova {

class View;

// The values the ext dialog edits, in item order.
struct ExtParamsDialogData {
  int64_t startOffset = 0;
  int64_t blockCount = 0;
  uint32_t blockSize = 0;
  uint32_t blocksPerGroup = 0;
  uint32_t inodesPerGroup = 0;
  uint32_t inodeCount = 0;
  uint32_t inodeSize = 0;
  uint32_t is64Bit = 0;  // check box
  uint32_t descriptorSize = 0;
  uint32_t descriptorTableBlock = 0;
  uint32_t groupsPerFlex = 0;
  uint32_t metaBg = 0;  // check box
  uint32_t firstMetaGroup = 0;
};

// One row of the system chunk array as the Btrfs dialog shows it.
struct BtrfsChunkRowData {
  int64_t logical = 0;
  int64_t length = 0;
  int64_t type = 0;
  int64_t copy1 = 0;
  int64_t copy2 = 0;
};
constexpr int kBtrfsDialogChunkRows = 21;

// The values the Btrfs dialog edits, in item order; a level of -1 is "any".
struct BtrfsParamsDialogData {
  int32_t nodeSize = 0;
  int32_t leafSize = 0;
  int32_t stripeSize = 0;
  int64_t chunkTree = 0;
  int32_t chunkLevel = 0;
  int64_t rootTree = 0;
  int32_t rootLevel = 0;
  int64_t fsTree = 0;
  int32_t fsLevel = 0;
  int64_t totalSize = 0;
  int64_t startOffset = 0;
  uint32_t startUnit = 0;  // 0 device blocks (LBA), 1 bytes
  int32_t rowCount = 0;    // rows shown
  BtrfsChunkRowData rows[kBtrfsDialogChunkRows];
};
constexpr uint32_t kParamsStartInBlocks = 0;
constexpr uint32_t kParamsStartInBytes = 1;

class ParamsQuestions {
 public:
  virtual ~ParamsQuestions() = default;
  // True on OK with data as the user left it.
  virtual bool ExtDialog(View* /*owner*/, ExtParamsDialogData& /*data*/) { return false; }
  virtual bool BtrfsDialog(View* /*owner*/, BtrfsParamsDialogData& /*data*/) { return false; }
  // "Invalid FS/parameters": "Auto detect FS parameters" or "Continue with
  // these parameters".
  virtual ParamsAnswer InvalidParams(View* /*owner*/) { return ParamsAnswer::kCancel; }
};
// null: the default, which declines everything.
void SetParamsQuestions(ParamsQuestions* questions);
ParamsQuestions& ParamsAsk();

// The steps a file system gives the check, on its working copy.
class ParamsCheck {
 public:
  ParamsCheck(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ParamsEdit& edit)
      : owner_(owner), showDialog_(showDialog), device_(device), module_(module), edit_(edit) {}
  virtual ~ParamsCheck() = default;

  // True with the record replaced by the accepted copy (edit.changed: it
  // differs from the record on entry). False when the user cancelled, or
  // chose the search: edit.search stays set then, with the volume's byte
  // range in edit.start and edit.end. edit.search on entry says that the
  // caller can run the search.
  bool Run();

 protected:
  // The dialog over the copy; false on Cancel.
  virtual bool Dialog(View* owner) = 0;
  // Sizes the reader cannot use: false to ask again when interactive;
  // otherwise the copy gets defaults and the check goes on.
  virtual bool Normalize(bool interactive) = 0;
  virtual bool SameAsRecord() const = 0;
  virtual void ClearVerdicts() = 0;
  virtual bool HasVerdict() const = 0;
  virtual bool Usable() const = 0;
  virtual void* Copy() = 0;
  // The copy's byte range; an end of 0 or less stands for the device's end.
  virtual void Range(int64_t& start, int64_t& end) const = 0;
  virtual void Accept() = 0;

 private:
  void Verify();
  void SearchRange();

  View* owner_;
  bool showDialog_;
  DeviceObject& device_;
  FsModule& module_;
  ParamsEdit& edit_;
  bool canSearch_ = false;
};

}  // namespace zova
