#pragma once
// The checks that turn the parameters of an NTFS volume, from a boot
// sector or from the user, into a record the reader can open, against the
// device: sector, cluster, record and index sizes, the fit, and the MFT
// copy to read. Questions go through NtfsParamsAsk(); the ui part installs
// its boxes and the "NTFS - Open Volume" dialog.
#include <cstdint>

#include "device/device.h"
#include "fs/ntfs/ntfs_params.h"
#include "volume/fs_module.h"
#include "volume/params_answers.h"

namespace zova {

class View;

// The values the parameters dialog edits, in item order.
struct NtfsParamsDialogData {
  uint32_t bytesPerSector = 0;
  uint32_t clusterSize = 0;
  uint32_t mftRecordSize = 0;
  uint32_t indexRecordSize = 0;
  int64_t mftCluster = 0;
  int64_t mftMirrCluster = 0;
  char16_t* mftFileName = nullptr;  // the record's buffer
  int64_t totalSectors = 0;
  int64_t startValue = 0;
  uint32_t startUnit = 0;  // 0 device blocks (LBA), 1 bytes
};
constexpr uint32_t kNtfsStartInBlocks = 0;
constexpr uint32_t kNtfsStartInBytes = 1;

NtfsParamsDialogData NtfsParamsToDialog(NtfsParams& p, uint32_t deviceBlockSize);
void NtfsParamsFromDialog(const NtfsParamsDialogData& d, uint32_t deviceBlockSize, NtfsParams& p);

class NtfsParamsQuestions {
 public:
  virtual ~NtfsParamsQuestions() = default;
  // True on OK with data as the user left it.
  virtual bool ParamsDialog(View* owner, NtfsParamsDialogData& data);
  // A message (a warning when warning is set) with OK; argument for the
  // message that formats one.
  virtual void Notice(View* owner, uint16_t message, int64_t argument, bool warning);
  // "Volume does not fit into device."
  virtual FitAnswer VolumeDoesNotFit(View* owner);
  // A problem: with offerDetection the choice between "Auto detect FS
  // parameters" and "Continue with these parameters"; else the text with
  // "Do you wish to continue anyway?" when allowContinue, or OK alone.
  virtual ParamsAnswer Problem(View* owner, uint16_t message, bool offerDetection, bool allowContinue);
};
// null: the default, which declines everything.
void SetNtfsParamsQuestions(NtfsParamsQuestions* questions);
NtfsParamsQuestions& NtfsParamsAsk();

// True with record consistent (edit.changed: it differs from what it was).
// False when the user cancelled, a check failed without the dialog, or
// automatic detection was chosen: edit.search stays set then, with the
// volume's byte range in edit.start and edit.end. edit.search on entry
// says that the caller can run the detection.
bool NtfsParamsCheck(View* owner, bool showDialog, DeviceObject& device, NtfsParams& record, ParamsEdit& edit);

}  // namespace zova
