#pragma once
// The main window: the application object, a desktop with the shell's state
// added (the running-command guard, the status line, the deferred idle work
// and the start-up task).
#include <cstdint>
#include <memory>

#include "base/command_ids.h"
#include "device/sector_open_request.h"
#include "ui/desktop.h"
#include "ui/status_bar.h"

namespace zova {

constexpr int kStatusTextUnits = 255;
constexpr uint32_t kStatusModeCrash = 0xFFFE;
constexpr uint32_t kStatusModeMessage = 0xFFFF;
constexpr uint16_t kStatusAttrHints = 0x20;
constexpr uint16_t kStatusAttrCrash = 0x21;
constexpr uint32_t kBusyMainWindow = 0x02;

// Work left for the idle time.
constexpr uint32_t kDeferAllWindows = 0x01;
constexpr uint32_t kDeferAllWindowsFull = 0x02;
constexpr uint32_t kDeferDeviceChanged = 0x04;
constexpr uint32_t kDeferDeviceState = 0x08;
constexpr uint32_t kDeferMenu = 0x10;
constexpr uint32_t kDeferMask = 0x1F;

// The command QueryQuit is asked for when a device is closed.

struct DeviceChoice;
struct DeviceObject;

class MainWindow : public Desktop {
 public:
  explicit MainWindow(TextArg title);
  ~MainWindow() override;

  void Setup() override;
  void ResetPass() override;
  void IdleWork(bool full, View* target, bool* nothingDone) override;
  intptr_t HandleAppCommand(uint16_t command, uintptr_t info) override;
  int HotkeyProvider(HotkeyEntry* out, int max) override;
  Menu* MenuTreeProvider() override;
  void StatusTextUpdate(uint16_t mode) override;
  void SetIndicator(bool on, PanelWindow* object) override;
  void ViewListChanged() override;
  void PostClosePanel(PanelWindow* panel, uintptr_t info) override;
  void RequestCloseWindow(MultiPanelWindow* window) override;
  void OnTimer(uint32_t id) override;

  int32_t statusTimer = 0;
  uint16_t runningCommand = 0;
  DeviceObject* commandDevice = nullptr;
  uint16_t secondaryCommand = 0;
  uint32_t statusMode = 0;
  uint16_t statusAttribute = kStatusAttrHints;
  char16_t statusText[kStatusTextUnits + 1] = {};
  StatusBar* statusBar = nullptr;
  bool quitGuard = false;
  uint32_t busyFlags = 0;
  uint32_t idleCounter = 0;
  uint32_t commandCounter = 0;
  bool startupPending = false;
  uint32_t deferredWork = 0;
  SectorOpenRequest pendingOpen;  // sent by a view, opened at idle time; view mode 0: none
  std::unique_ptr<DeviceChoice> deviceSelection;  // made by the first selection, kept for the next
};

// Marks a long sub-operation as the main window's secondary command while
// it runs: only when none is marked, and the mark is cleared only by the
// operation that set it.
class SecondaryCommandMark {
 public:
  SecondaryCommandMark(MainWindow* app, uint16_t command)
      : app_(app), marked_(app && !app->secondaryCommand) {
    if (marked_) app_->secondaryCommand = command;
  }
  ~SecondaryCommandMark() {
    if (marked_) app_->secondaryCommand = 0;
  }
  SecondaryCommandMark(const SecondaryCommandMark&) = delete;
  SecondaryCommandMark& operator=(const SecondaryCommandMark&) = delete;

 private:
  MainWindow* app_;
  bool marked_;
};

// The main window while it is the application object, else null.
MainWindow* TheMainWindow();
MainWindow* CreateMainWindow(TextArg title);
// Set-up once the window is the application.
void AppInit(MainWindow* app);
void AppResetPass(MainWindow* app);
void AppIdle(MainWindow* app, bool full, View* target, bool* nothingDone);
// The internal message codes; 0, or 1 and 2 for the queries.
intptr_t AppMessageHandler(MainWindow* app, uint16_t code, uintptr_t info);
bool IsAppMessageCode(uint16_t code);
// "ZOVA" and the version, " [R/O]" while the global read-only mode is on.
void UpdateTitle(MainWindow* app);
void StatusRefresh(MainWindow* app, bool force);
void StatusUpdate(MainWindow* app, uint32_t mode);
uint32_t HintMask(MainWindow* app);
// May the device (null: every open one) be closed, or the program quit.
bool QueryQuit(MainWindow* app, View* owner, DeviceObject* device, uint16_t command);
// Runs the start-up task the settings recorded.
void StartupTaskRun(MainWindow* app);

}  // namespace zova
