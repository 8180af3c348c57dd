#pragma once
// The licence agreement: its text, picked once per run from the current
// language's own file or the default one, and the dialog that shows it.
#include <cstdint>

#include "ui/dialog.h"

namespace zova {

class TextViewer;
class Button;

constexpr uint16_t kAgreementHelpId = 7377;
constexpr int kAgreementMessageUnits = 2048;
// Larger files are shown up to this size.
constexpr uint32_t kAgreementMaxBytes = 1u << 20;

// The record the dialog runs with: the caller's text, or null for none.
struct AgreementTextRecord {
  char* text;
};

class AgreementDialog : public Dialog {
 public:
  AgreementDialog(const Rect& bounds, const char16_t* title);

  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void BindData(void* record, uint32_t size) override;

  char16_t messageText[kAgreementMessageUnits] = {};
  Button* closeButton = nullptr;
  TextViewer* viewer = nullptr;
};

// The ending command of the dialog (2 for Close).
int32_t ShowAgreementDialog(View* owner);
// The text as a new NUL-terminated allocation (free it with MemFreeAndNil),
// or null when the file is missing, empty or unreadable.
char* AgreementTextLoad();
AgreementDialog* AgreementDialogCreate();
// Forgets the choice of file (the next load chooses again).
void ResetAgreementChoice();

}  // namespace zova
