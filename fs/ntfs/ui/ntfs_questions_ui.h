#pragma once
// The boxes and dialogs through which the NTFS engine asks the user: the
// parameters dialog and its checks' questions, the MFT walk's messages and
// the assembly options.
#include "fs/ntfs/ntfs_params_check.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/ui/open_mode_dialog.h"

namespace zova {

class NtfsParamsQuestionsUi : public NtfsParamsQuestions {
 public:
  bool ParamsDialog(View* owner, NtfsParamsDialogData& data) override;
  void Notice(View* owner, uint16_t message, int64_t argument, bool warning) override;
  FitAnswer VolumeDoesNotFit(View* owner) override;
  ParamsAnswer Problem(View* owner, uint16_t message, bool offerDetection, bool allowContinue) override;
};

class NtfsVolumeQuestionsUi : public NtfsVolumeQuestions {
 public:
  bool UnreadableRecords(View* owner, int64_t first, int64_t last, bool offerSilence) override;
  int32_t ContinueAssembly(View* owner) override;
  int32_t AssemblyOptions(View* owner, NtfsVfsOptions& options, NtfsAssemblyChoice& choice, bool pureFs) override;
  bool ChooseFragments(View* owner, NtfsVolume& volume, uint32_t classes, bool reset) override;
};

// The FS Fragments dialog of the device scan through which the custom mode
// chooses found fragments; the shell installs it (without one the classes
// alone choose).
void SetNtfsFragmentsDialogRunner(FsFragmentsDialogRunner runner);

class NtfsNavQuestionsUi : public NtfsNavQuestions {
 public:
  bool FileRecordNumber(View* owner, int64_t last, int64_t& value) override;
};

// Installs the boxes as the engine's questions (once, at start-up).
void NtfsUiInstall();

}  // namespace zova
