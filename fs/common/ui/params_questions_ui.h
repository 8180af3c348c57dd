#pragma once
// The dialogs through which the ext and Btrfs parameters checks ask the
// user.
#include "fs/common/params_questions.h"

namespace zova {

class ParamsQuestionsUi : public ParamsQuestions {
 public:
  bool ExtDialog(View* owner, ExtParamsDialogData& data) override;
  bool BtrfsDialog(View* owner, BtrfsParamsDialogData& data) override;
};

// Installs the boxes as the engine's questions (once, at start-up).
void ExtBtrfsUiInstall();

}  // namespace zova
