#include "device/ui/run_guarded_window.h"

#include "base/bios_ticks.h"
#include "base/console_events.h"
#include "base/keyboard.h"
#include "device/error_questions.h"
#include "device/ui/abort_question.h"
#include "device/ui/error_dialog.h"
#include "ui/events.h"

namespace zova {
namespace {

constexpr const char* kAbortQuestion = "Do you wish to abort?";

bool IsEscape(const UiEvent& e) { return e.kind == kEventKeyDown && e.keyWord() == kKeyEsc; }

// Whether input other than an Esc waits, queued or in the keyboard buffer.
// A device pumps on every request, many within a tick: as the event wait
// does, the keyboard is asked at most once a tick while it stays empty.
class TypedAheadCheck {
 public:
  bool InputForOthers() {
    if (EventQueueCount() > 0) return !IsEscape(*EventQueueSlot(0));
    const uint32_t now = BiosTickMs();
    if (CkEventTick != 0 && emptySeen_ && now == lastEmptyMs_) return false;
    UiEvent key;
    KbdGetKeyEvent(&key, false);
    emptySeen_ = key.kind == kEventNone;
    lastEmptyMs_ = now;
    return !emptySeen_ && !IsEscape(key);
  }

 private:
  bool emptySeen_ = false;
  uint32_t lastEmptyMs_ = 0;
};

// A progress window as the engine sees it while attached.
class AttachedProgress : public DevProgressWindow {
 public:
  explicit AttachedProgress(Progress* window) : window_(window) {}
  Progress* window() const { return window_; }

  bool AbortEnabled() const override { return ProgressAbortEnabled(window_); }
  void Connect(DeviceObject& device) override {
    device_ = &device;
    ProgressSetCallback(window_, &spec_, Event, this);
  }
  void Disconnect() override {
    ProgressSetCallback(window_, nullptr, nullptr, nullptr);
    spec_ = nullptr;
  }
  void PassAbort(bool confirmed) override { ProgressRequestAbort(window_, false, confirmed); }
  // Keys typed ahead for another view (an error dialog still to come) are
  // left to it: the window pumps only when nothing or an Esc waits.
  void Pump() override {
    if (!typedAhead_.InputForOthers()) ProgressPump(window_, false);
  }
  bool ConfirmAbort(DeviceObject& device) override {
    if (spec_ && spec_->confirm) return spec_->confirm(spec_->argument);
    // Owned by the error dialog when it is up, so that it has the keys again after.
    View* owner = device.dialogShown ? IoErrorDialogOf(device) : nullptr;
    return DevConfirmAbort(owner, spec_ && spec_->question ? spec_->question : TextPtr(kAbortQuestion), device);
  }

 private:
  static void Event(void* data, int event, uintptr_t value) {
    AttachedProgress& self = *static_cast<AttachedProgress*>(data);
    DeviceObject& device = *self.device_;
    switch (event) {
      case kProgressAbortModeChanged:
        self.spec_ = reinterpret_cast<AbortSpec*>(value);
        DevProgressAbortModeChanged(device);
        break;
      case kProgressPollConsume:
      case kProgressPollPeek:
        if (DevProgressPollAbort(device, event == kProgressPollConsume))
          *reinterpret_cast<uint32_t*>(value) = kPollConfirmed;
        break;
      case kProgressPendingAbort:
        DevProgressAbortPressed(device, value != 0);
        break;
      case kProgressAbortPressed:
        DevProgressAbortPressed(device, false);
        break;
      default:
        break;
    }
  }

  Progress* window_;
  TypedAheadCheck typedAhead_;
  DeviceObject* device_ = nullptr;
  AbortSpec* spec_ = nullptr;  // the window's abort confirmation
};

// The window the call shows: the caller's, or one it opens itself (then
// closed again); a caller's window keeps its quick mode.
class GuardedProgress {
 public:
  explicit GuardedProgress(Progress** variable) {
    if (!variable) return;
    variable_ = variable == kDevOwnProgress ? &own_ : variable;
    if (!*variable_) {
      *variable_ = ProgressOpenQuick(0, nullptr);
      opened_ = true;
    } else {
      previousQuick_ = ProgressSetQuick(*variable_, true);
    }
  }
  ~GuardedProgress() {
    if (!variable_) return;
    if (opened_)
      ProgressClose(*variable_);
    else
      ProgressSetQuick(*variable_, previousQuick_);
  }
  GuardedProgress(const GuardedProgress&) = delete;
  GuardedProgress& operator=(const GuardedProgress&) = delete;
  Progress* window() const { return variable_ ? *variable_ : nullptr; }

 private:
  Progress** variable_ = nullptr;
  Progress* own_ = nullptr;
  bool opened_ = false;
  bool previousQuick_ = false;
};

}  // namespace

int32_t DevRunGuarded(DeviceObject& device, DevGuardedCallback callback, void* context, Progress** progress,
                      uint32_t flags) {
  if (device.busy) return 0;
  // A nested operation reports through the window that is already up.
  if (device.progress.ignoreDepth > 0 && (device.progress.window || ProgressCurrent())) progress = nullptr;
  if (progress) flags |= kGuardAttachProgress;
  GuardedProgress window(progress);
  AttachedProgress attached(window.window());
  const bool attach = (flags & kGuardAttachProgress) && window.window();
  return DevRunGuarded(device, callback, context, attach ? &attached : nullptr);
}

Progress* DevAttachedProgress(const DeviceObject& device) {
  const auto* attached = dynamic_cast<const AttachedProgress*>(device.progress.window);
  return attached ? attached->window() : nullptr;
}

}  // namespace zova
