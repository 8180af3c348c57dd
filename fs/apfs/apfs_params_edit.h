#pragma once
// The APFS volume parameters as the "APFS - Open Volume" dialog shows them,
// and their check before a volume opens (ParamsCheck): a record without a
// state is rated by opening its trees.
#include <cstdint>

#include "fs/apfs/apfs_object.h"
#include "volume/params_check.h"

namespace zova {

// The values the dialog edits, in item order.
struct ApfsParamsDialogData {
  int64_t blockSize = 0;
  int64_t omapOid = 0;
  int64_t omapTreeOid = 0;
  int64_t rootTreeOid = 0;
  int64_t totalBlocks = 0;
  int64_t startOffset = 0;
  uint32_t startUnit = 0;  // 0 device sectors (LBA), 1 bytes
};
constexpr uint32_t kApfsStartInSectors = 0;
constexpr uint32_t kApfsStartInBytes = 1;

// The dialog the ui installs; without one nothing is shown (declined).
class ApfsParamsQuestions {
 public:
  virtual ~ApfsParamsQuestions() = default;
  virtual bool ApfsDialog(View* /*owner*/, ApfsParamsDialogData& /*data*/) { return false; }
};
void SetApfsParamsQuestions(ApfsParamsQuestions* questions);

// The start in sectors when it is a whole number of them, else in bytes.
ApfsParamsDialogData ApfsParamsToDialog(const ApfsVolumeParams& p, uint32_t sectorSize);
void ApfsParamsFromDialog(const ApfsParamsDialogData& d, uint32_t sectorSize, ApfsVolumeParams& p);

// Rates a record that has no state: from its volume superblock when it
// names one, else from its object-map tree; the trees opened set the state.
// Aborted when the user stopped a read.
void ApfsVolumeDetect(ApfsVolumeParams& record, const ApfsDeviceRead& read, bool& aborted);

bool ApfsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ApfsVolumeParams& record,
                    ParamsEdit& edit);

}  // namespace zova
