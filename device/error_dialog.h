#pragma once
// The non-modal I/O error dialog of a device: the report, a warning, the
// handler script's lines and the answer buttons. It stays on the screen
// while the engine keeps trying; its buttons only post the pending answer.
#include <cstdint>

#include "device/device.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/static_text.h"

namespace zova {

class IoErrorDialog : public Dialog {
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

// Opens (or refreshes) the device's dialog for the request; nothing while
// there is no user interface.
void DevOpenErrorDialog(DevRequestBlock& block, DevErrorClass errorClass);
void DevCloseErrorDialog(DeviceObject& device);
// Frees the dialog with the device.
void DevDestroyErrorDialog(DeviceObject& device);
void IoErrorDialogRefresh(DeviceObject& device);
void IoErrorDialogRetryEnable(DeviceObject& device, bool on);
// Routes one event (waiting for it when asked) so that the buttons work.
void IoErrorDialogPump(DeviceObject& device, bool wait);

}  // namespace zova
