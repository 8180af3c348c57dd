#pragma once
// The recovery's user interface as the engine reaches it: its questions,
// the event handler dialog and the progress window of a run, installed at
// start.
#include "recovery/recovery_progress.h"

namespace zova {

class Progress;

void InstallRecoveryUi();
// Every question ends as if closed again and no box opens.
void RemoveRecoveryUi();

// A run's progress window over the program's progress record.
class RecoveryProgressWindow : public RecoveryProgress {
 public:
  explicit RecoveryProgressWindow(Progress* progress) : progress_(progress) {}
  void SetText(uint16_t message, const ArgRecord& args, int32_t percent) override;
  bool QueryAbort() override;
  void RequestAbort() override;

 private:
  Progress* progress_;
};

}  // namespace zova
