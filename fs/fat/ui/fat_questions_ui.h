#pragma once
// The boxes and dialogs through which the FAT engine asks the user.
#include "fs/fat/fat_questions.h"

namespace zova {

class FatQuestionsUi : public FatQuestions {
 public:
  bool ParamsDialog(View* owner, FatParamsDialogData& data) override;
  void Notice(View* owner, uint16_t message, int64_t argument) override;
  FitAnswer VolumeDoesNotFit(View* owner) override;
  ParamsAnswer Problem(View* owner, uint16_t message, bool offerDetection, bool preferContinue,
                       bool allowContinue) override;
  bool TablesDialog(View* owner, FatTablesChoice& choice) override;
  FatAssemblyChoice AssemblyQuestion(View* owner, const FatAssemblyChoices& choices) override;
};

// Installs the boxes as the engine's questions (once, at start-up).
void FatUiInstall();

}  // namespace zova
