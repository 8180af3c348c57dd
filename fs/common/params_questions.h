#pragma once
// The values the ext and Btrfs parameters dialogs edit, and the dialogs
// through which their checks (ParamsCheck) ask: questions go through
// ParamsAsk(); the ui part installs its dialogs at start-up.
#include <cstdint>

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
};
// null: the default, which declines everything.
void SetParamsQuestions(ParamsQuestions* questions);
ParamsQuestions& ParamsAsk();

}  // namespace zova
