#pragma once
// The boxes and dialogs through which the NTFS write tools ask the user:
// message boxes by message id, the name dialog of Copy file and Create
// directory, and the file dialogs.
#include "fs/ntfs/ntfs_tool_hooks.h"

namespace zova {

class NtfsToolQuestionsUi : public NtfsToolQuestions {
 public:
  bool Ask(const NtfsToolText& text, bool okCancel) override;
  void Notice(const NtfsToolText& text) override;
  bool NameDialog(NtfsNameRequest& request) override;
  bool FileDialog(uint16_t title, const char* titleText, bool save, std::u16string& path) override;
};

// Installs the boxes as the tools' questions (once, at start-up).
void NtfsToolUiInstall();

}  // namespace zova
