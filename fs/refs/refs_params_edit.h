#pragma once
// The ReFS parameters as the "ReFS - Open Volume" dialog shows them, and
// their check before a volume opens (ParamsCheck).
#include <cstdint>

#include "fs/refs/refs_params.h"
#include "volume/params_check.h"

namespace zova {

constexpr uint32_t kRefsStartInSectors = 0;
constexpr uint32_t kRefsStartInBytes = 1;

// The values the dialog edits, in item order.
struct RefsParamsDialogData {
  uint32_t version = 0;  // 0 "v1", 1 "v3"
  uint32_t bytesPerSector = 0;
  uint32_t volumeSignature = 0;
  uint32_t clusterSize = 0;
  uint32_t pageSize = 0;
  uint32_t clustersPerBand = 0;
  uint64_t objectCluster = 0;
  uint64_t objectMirror = 0;
  uint32_t objectUseMirror = 0;
  uint64_t containerCluster = 0;
  uint64_t containerMirror = 0;
  uint32_t containerUseMirror = 0;
  int64_t totalSectors = 0;
  int64_t startOffset = 0;
  uint32_t startUnit = kRefsStartInSectors;
};

// The dialog the ui installs; without one nothing is shown (declined).
class RefsParamsQuestions {
 public:
  virtual ~RefsParamsQuestions() = default;
  virtual bool RefsDialog(View* /*owner*/, RefsParamsDialogData& /*data*/) { return false; }
};
void SetRefsParamsQuestions(RefsParamsQuestions* questions);

RefsParamsDialogData RefsParamsToDialog(const RefsParams& p, uint32_t sectorSize);
// False when clusters per band is no power of two (nothing is written).
bool RefsParamsFromDialog(const RefsParamsDialogData& d, uint32_t sectorSize, RefsParams& p);
// Sector, cluster and page sizes the reader can use.
bool RefsGeometryPlausible(const RefsParams& p);
// Sizes that fail the test replaced by the defaults of the version.
void RefsRepairGeometry(RefsParams& p);

bool RefsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, RefsParams& record,
                    ParamsEdit& edit);

}  // namespace zova
