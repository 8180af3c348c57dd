#pragma once
// The non-modal I/O error dialog of a device: the report, a warning, the
// handler script's lines and the answer buttons. It stays on the screen
// while the engine keeps trying; its buttons only post the pending answer.
#include <cstdint>

#include "device/device.h"
#include "device/io_hooks.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/static_text.h"

namespace zova {

class IoErrorDialog : public Dialog, public DevErrorDialog {
 public:
  static constexpr int kButtons = 8;

  explicit IoErrorDialog(DeviceObject& device);
  void OnEvent(UiEvent& event) override;
  Button* ButtonFor(uint16_t command) const;

  DeviceObject& device;
  StaticText* report = nullptr;
  StaticText* warning = nullptr;
  StaticText* scriptLines[2] = {};
  Button* buttons[kButtons] = {};

 private:
  bool IsAnswer(uint16_t command) const;
  void Pressed(uint16_t command);
};

// The device's dialog, or null before its first error that asked.
IoErrorDialog* IoErrorDialogOf(const DeviceObject& device);

// The engine's error dialog hooks (device/io_hooks.h).
bool IoErrorDialogAvailable();
void IoErrorDialogShow(DeviceObject& device);
void IoErrorDialogRefresh(DeviceObject& device);
void IoErrorDialogHide(DeviceObject& device);
void IoErrorDialogFree(DeviceObject& device);
void IoErrorDialogRetryEnable(DeviceObject& device, bool on);
void IoErrorDialogPump(DeviceObject& device, bool wait);

}  // namespace zova
