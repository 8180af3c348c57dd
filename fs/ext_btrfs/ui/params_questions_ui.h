#pragma once
// The dialogs and boxes through which the ext and Btrfs parameters checks
// ask the user.
#include "fs/ext_btrfs/params_check.h"

namespace zova {

class ParamsQuestionsUi : public ParamsQuestions {
 public:
  bool ExtDialog(View* owner, ExtParamsDialogData& data) override;
  bool BtrfsDialog(View* owner, BtrfsParamsDialogData& data) override;
  ParamsAnswer InvalidParams(View* owner) override;
};

// Installs the boxes as the engine's questions (once, at start-up).
void ExtBtrfsUiInstall();

}  // namespace zova
