#pragma once
// The progress window: "Please, wait..." with the line, a progress bar and
// an Abort button. It never closes itself: Abort and Esc become an abort
// request of its record, which the operation polls.
#include <cstdint>

#include "ui/dialog.h"
#include "ui/progress.h"

namespace zova {

class Button;
class ProgressBar;
class StaticText;

constexpr int32_t kProgressWindowWidth = 56;
constexpr int32_t kProgressWindowHeight = 6;
constexpr uint32_t kProgressTimerId = 1;

class ProgressDialog : public Dialog {
 public:
  explicit ProgressDialog(ProgressFull* record);
  void OnTimer(uint32_t id) override;
  void BeforeClose() override;
  void EndModal(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;
  // Stops its own run at once: each pump routes the waiting events only.
  void RunLoop() override;

  // Widens the window to the line (never narrows it) and shows it.
  void ShowLine(const char16_t* line);
  void PlaceControls();

  Button* abortButton = nullptr;
  StaticText* textView = nullptr;
  ProgressBar* bar = nullptr;
  bool abortMirror = false;
  int32_t timer = 0;
  ProgressFull* owner;
  bool openedModeless = false;
};

}  // namespace zova
