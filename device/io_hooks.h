#pragma once
// What the device engine asks of the user interface, which installs these at
// start (device/ui/). The I/O error dialog shows a failed request and its
// buttons post the user's answer into the device's progress slot, which the
// engine polls; a progress window attached to an operation passes its Abort
// on the same way. Without hooks no dialog opens, as when the screen is not
// up, and the engine decides alone.
#include <cstdint>

#include "device/device.h"

namespace zova {

// What the user interface keeps with a device (its error dialog): the
// engine holds it and hands it back to the hooks, never looks inside.
class DevErrorDialog {
 protected:
  ~DevErrorDialog() = default;
};

// The error dialog's hooks. The engine keeps the dialog's state (shown, the
// request it belongs to, the Retry switch) and calls these only to show it.
struct DevIoHooks {
  // Whether a dialog can be shown now (the screen is up).
  bool (*dialogAvailable)();
  // Puts the device's dialog up, made on first use and kept in
  // device.errorDialog, filled from device.reportText.
  void (*showDialog)(DeviceObject& device);
  // The report and warning again, while it is up.
  void (*refreshDialog)(DeviceObject& device);
  void (*hideDialog)(DeviceObject& device);
  // When the device closes; the dialog is hidden by then.
  void (*freeDialog)(DeviceObject& device);
  void (*enableRetry)(DeviceObject& device, bool on);
  // Routes one event (waiting for it when asked) so that the buttons can
  // post their answers.
  void (*pumpDialog)(DeviceObject& device, bool wait);
};
// Every member set; the hooks stay the caller's; null removes them.
void SetDevIoHooks(const DevIoHooks* hooks);

// The error dialog as the engine drives it. Opening needs a request block of
// the device; the dialog belongs to that request and closes when it ends.
void DevOpenErrorDialog(DevRequestBlock& block);
void DevCloseErrorDialog(DeviceObject& device);
void DevFreeErrorDialog(DeviceObject& device);
void DevRefreshErrorDialog(DeviceObject& device);
void DevErrorDialogRetryEnable(DeviceObject& device, bool on);
void DevPumpErrorDialog(DeviceObject& device, bool wait);

// A progress window attached to a device's operation (DevRunGuarded), as
// the engine sees it. From Connect to Disconnect the window reports its
// events through DevProgressAbortModeChanged, DevProgressPollAbort and
// DevProgressAbortPressed.
class DevProgressWindow {
 public:
  virtual ~DevProgressWindow() = default;
  // Whether the window's Abort reaches the requests.
  virtual bool AbortEnabled() const = 0;
  virtual void Connect(DeviceObject& device) = 0;
  virtual void Disconnect() = 0;
  // An abort still pending when the operation ends goes on to the window;
  // confirmed when the user already said yes.
  virtual void PassAbort(bool confirmed) = 0;
  // An abort posted into the device's slot is confirmed the way the window
  // asks for it.
  virtual bool ConfirmAbort(DeviceObject& device) = 0;
  // Between the sectors of a long request: the window shows itself again
  // and takes the input waiting for it (its Abort).
  virtual void Pump() {}
};

// Between the requests and the sector tries of a long transfer: the
// attached window pumps (it refreshes at its own pace), so that its Abort and
// its display do not wait for the transfer's end.
void DevPumpProgress(DeviceObject& device);

// The window's abort mode changed: its Abort now reaches the requests.
void DevProgressAbortModeChanged(DeviceObject& device);
// The window polls: true when an abort is confirmed; clear: the answer goes
// once taken.
bool DevProgressPollAbort(DeviceObject& device, bool clear);
// Abort pressed in the window; confirmed: the user already confirmed it
// (an abort that waited in the window until it was attached).
void DevProgressAbortPressed(DeviceObject& device, bool confirmed);

}  // namespace zova
