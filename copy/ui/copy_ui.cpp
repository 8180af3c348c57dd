/*
 * Routes the engines' ask and progress-open hooks to message boxes and progress windows.
 * InstallCopyUi sets both hooks and RemoveCopyUi sets both to null. The device chooser and closer
 * are separate process-wide pointers that RemoveCopyUi leaves alone, so whoever sets them has to
 * clear them.
 */
#include "copy/ui/copy_ui.h"

#include "device/ui/progress_poll.h"
#include "ui/message_box.h"

namespace zova {
namespace {

CopyDeviceChooser g_chooser = nullptr;
CopyDeviceCloser g_closer = nullptr;

// The wide flag follows the argument alone: the caller's own bit is masked out first, so a null
// argument is not passed on as wide text.
int32_t AskBox(void* owner, TextArg message, const char16_t* argument, uint32_t flags) {
  const uint32_t wide = argument ? kDlgArgumentWide : 0;
  return MsgBoxIdArg(static_cast<View*>(owner), message, TextPtr(argument), (flags & ~kDlgArgumentWide) | wide);
}

// A window of the engine's own, closed when the engine lets it go.
class OwnProgress : public CopyUiProgress {
 public:
  explicit OwnProgress(Progress* window) : CopyUiProgress(window), own_(window) {}
  ~OwnProgress() override { ProgressClose(own_); }

 private:
  Progress* own_;
};

// Null when no window could be opened; otherwise the returned object owns the window and closes it
// when destroyed.
std::unique_ptr<CopyProgress> OpenProgress(void*, TextArg abortQuestion) {
  Progress* window = ProgressOpen(0, nullptr);
  if (!window) return nullptr;
  ProgressSetAbortQuestion(window, abortQuestion);
  return std::make_unique<OwnProgress>(window);
}

}  // namespace

void CopyUiProgress::SetText(TextArg text, const ArgRecord& args, int32_t percent) {
  ProgressSetTextFmt(window_, text, args, percent);
}

void CopyUiProgress::SetPercent(int32_t percent) { ProgressSetPercent(window_, percent); }

void CopyUiProgress::Pump(bool force) { ProgressPump(window_, force); }

bool CopyUiProgress::PollAbort(DeviceObject* device) { return DevProgressPoll(device, window_); }

void CopyUiProgress::RequestAbort() { ProgressRequestAbortSimple(window_); }

void InstallCopyUi() {
  SetCopyAskHook(AskBox);
  SetCopyProgressOpenHook(OpenProgress);
}

void RemoveCopyUi() {
  SetCopyAskHook(nullptr);
  SetCopyProgressOpenHook(nullptr);
}

void SetCopyDeviceChooser(CopyDeviceChooser chooser) { g_chooser = chooser; }

DeviceObject* CopyChooseDevice(View* owner, bool forWriting) { return g_chooser ? g_chooser(owner, forWriting) : nullptr; }

void SetCopyDeviceCloser(CopyDeviceCloser closer) { g_closer = closer; }

void CopyCloseDevice(DeviceObject* device) {
  // Without an installed closer the device stays open.
  if (device && g_closer) g_closer(device);
}

}  // namespace zova
