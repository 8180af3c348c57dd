#pragma once
// The copy and fill engines' user interface: their questions as message
// boxes and their progress as a progress window, installed at start; and
// what the shell lends the copy dialog (the Select Disk dialog).
#include <memory>

#include "copy/copy_hooks.h"
#include "device/device.h"
#include "ui/progress.h"

namespace zova {

class View;

void InstallCopyUi();
void RemoveCopyUi();

// A progress window as the engines see it; the window stays the caller's.
class CopyUiProgress : public CopyProgress {
 public:
  explicit CopyUiProgress(Progress* window) : window_(window) {}
  void SetText(TextArg text, const ArgRecord& args, int32_t percent) override;
  void SetPercent(int32_t percent) override;
  void Pump(bool force) override;
  bool PollAbort(DeviceObject* device) override;
  void RequestAbort() override;
  Progress* window() const { return window_; }

 private:
  Progress* window_;
};

// The shell's device choice: a device opened for copying (for writing when
// asked), or null. Installed by the shell; without it no device is offered.
using CopyDeviceChooser = DeviceObject* (*)(View* owner, bool forWriting);
void SetCopyDeviceChooser(CopyDeviceChooser chooser);
DeviceObject* CopyChooseDevice(View* owner, bool forWriting);
// Closes a device the dialog opened (not the caller's).
using CopyDeviceCloser = void (*)(DeviceObject* device);
void SetCopyDeviceCloser(CopyDeviceCloser closer);
void CopyCloseDevice(DeviceObject* device);

}  // namespace zova
