#pragma once
// The HFS+ parameters as the "HFS - Open Volume" dialog shows them, and
// their check before a volume opens (ParamsCheck).
#include <cstdint>

#include "fs/hfs/hfs_params.h"
#include "volume/params_check.h"

namespace zova {

struct HfsForkDialogData {
  int64_t logicalSize = 0;
  uint32_t totalBlocks = 0;
  uint32_t extents[kHfsForkExtentCount][2] = {};  // start block, block count
};

// The values the dialog edits, in item order; forks in host order.
struct HfsParamsDialogData {
  int64_t startOffset = 0;
  int64_t blockCount = 0;
  uint32_t blockSize = 0;
  uint32_t version = 0;
  HfsForkDialogData extents;
  HfsForkDialogData catalog;
};

// The dialog the ui installs; without one nothing is shown (declined).
class HfsParamsQuestions {
 public:
  virtual ~HfsParamsQuestions() = default;
  virtual bool HfsDialog(View* /*owner*/, HfsParamsDialogData& /*data*/) { return false; }
};
void SetHfsParamsQuestions(HfsParamsQuestions* questions);

HfsParamsDialogData HfsParamsToDialog(const HfsParams& p);
// Writes the dialog's values back; the other forks and fields stay.
void HfsParamsFromDialog(const HfsParamsDialogData& d, HfsParams& p);

bool HfsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, HfsParams& record,
                   ParamsEdit& edit);

}  // namespace zova
