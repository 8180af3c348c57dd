/*
 * Runs the shell's main window: status bar, title, hotkeys, quit questions and the work done while
 * idle. Commands go on to MainCommandHandler, while many internal messages just leave a bit in
 * deferredWork or a request in pendingOpen, which AppIdle works off later. Deferred work waits
 * until no command is running, which runningCommand and kBusyMainWindow show; AppInit and
 * AppResetPass put both back to idle. StatusRefresh and StatusUpdate share statusMode, which tells
 * whether a crash line, a message or key hints hold the status line.
 */
#include "app/main_window.h"

#include "app/shell_routines.h"

#include "app/accelerators.h"
#include "app/crash_report.h"
#include "app/device_choice.h"
#include "app/device_release.h"
#include "app/device_selection.h"
#include "app/editor_commands.h"
#include "app/main_commands.h"
#include "app/main_menu.h"
#include "app/main_state.h"
#include "app/menu_state.h"
#include "app/shell_routines.h"
#include "app/shell_settings.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "base/strings.h"
#include "device/change_questions.h"
#include "device/device_settings.h"
#include "ui/app_commands.h"
#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/status_line.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

constexpr char16_t kProductTitle[] = u"ZOVA 1.0";
constexpr char16_t kReadOnlyMark[] = u" [R/O]";
// kHintMenu plus message id 1111 (0x457), the Select Disk hint.
constexpr uint32_t kHintNoDevice = 0x2000457;
// kHintMenu with kHintPartitions, and no message id.
constexpr uint32_t kHintWithDevice = 0x2100000;

// Neither answer is 0, which AppMessageHandler returns for messages that have no answer.
constexpr intptr_t kQueryYes = 1;
constexpr intptr_t kQueryNo = 2;

constexpr int32_t kStatusTimerMs = 200;
constexpr uint32_t kStatusTimerId = 1;

constexpr char kQuitText[] = "Do you wish to quit?";
constexpr char kQuitDeviceText[] = "Do you wish to quit working with the current device?";
constexpr char kQuitAllDevicesText[] = "Do you wish to quit working with all devices?";

MainWindow* g_mainWindow = nullptr;

// Every window (device null) or the windows bound to the device get the command.
void TellWindows(MainWindow* app, DeviceObject* device, uint16_t command, uintptr_t info) {
  DesktopBroadcastCommand(app, device, nullptr, command, info);
}

// Asked of every panel of the device's windows before they go.
bool PanelsLetDeviceGo(MainWindow* app, DeviceObject* device, View* owner) {
  for (int32_t i = 0; i < app->windowCount; ++i) {
    MultiPanelWindow* window = app->windows[i];
    // A null device matches every window. The first refusal ends the loop, so the windows after it
    // are not asked.
    if ((!device || window->device == device) &&
        !MultiPanelBroadcastCommand(window, kCmdDevicesGo, PayloadInfo<kCmdDevicesGo>(owner)))
      return false;
  }
  return true;
}

// Unapplied changes of the shell's own devices; false when the user
// cancelled. confirmed: a question was answered.
bool ConfirmChanges(const std::vector<DeviceObject*>& devices, bool wholeSet, bool& confirmed) {
  for (DeviceObject* device : devices) {
    ShellDevice* shell = ShellDeviceFind(device);
    // Devices without a shell record or pending changes raise no question and leave confirmed as
    // it was.
    if (!shell || !HasPendingChanges(*shell->device)) continue;
    DeviceObject& object = *shell->device;
    if (!DevConfirmChanges(object, wholeSet ? 0 : object.overlay.OverlayLevelAt(), false)) return false;
    confirmed = true;
  }
  return true;
}

const char* QuitQuestion(uint16_t command, size_t devices) {
  if (command == kCmdExit) return kQuitText;
  return devices == 1 ? kQuitDeviceText : kQuitAllDevicesText;
}

bool QueryQuitGuarded(MainWindow* app, View* owner, DeviceObject* device, uint16_t command) {
  // The windows hear of it before the pending changes are looked at. For kCmdCloseDevice the null
  // reaches every window, not just those bound to the device.
  TellWindows(app, command == kCmdCloseDevice ? nullptr : device, kCmdChangesFinishing,
              PayloadInfo<kCmdChangesFinishing>(owner));
  if (!device && command == kCmdSelectDiskTask) return true;
  const std::vector<DeviceObject*> devices = CollectDevices(app, device, command == kCmdCloseDevice);
  if (devices.empty()) return true;
  const bool closing = command == kCmdExit || command == kCmdCloseDevice;
  bool confirmed = false;
  // Leaving or closing puts the whole set of changes to the question, from level 0; other commands
  // ask from the current overlay level.
  if (!ConfirmChanges(devices, closing || command == kCmdCloseAll, confirmed)) return false;
  if (closing && !PanelsLetDeviceGo(app, device, owner)) return false;
  // A question already answered about changes stands in for the quit question, so the user is not
  // asked twice. Commands that do not close, and a switched-off setting, skip it too.
  if (confirmed || !closing || !Main() || !Main()->askBeforeClosingDevices) return true;
  return MsgBoxId(owner, TextPtr(QuitQuestion(command, devices.size())), kDlgYes | kDlgNo) == kCmdYes;
}

void WorkDeferred(MainWindow* app) {
  // The bits are taken and cleared before the broadcasts, so a bit that a handler sets meanwhile
  // stays for the next round instead of being wiped.
  const uint32_t bits = app->deferredWork & kDeferMask;
  app->deferredWork &= ~kDeferMask;
  bool rebuild = bits & kDeferMenu;
  // The window notices need a current device. Without one they are dropped, since their bits are
  // already cleared, and just kDeferMenu still has an effect.
  if (DeviceObject* device = CurrentDevice(app); device && (bits & 0x0F)) {
    if (bits & kDeferAllWindows) TellWindows(app, nullptr, kCmdWindowsChanged, 0);
    if (bits & kDeferAllWindowsFull) TellWindows(app, nullptr, kCmdWindowsChanged, 1);
    if (bits & kDeferDeviceChanged) TellWindows(app, device, kCmdDeviceChanged, PayloadInfo<kCmdDeviceChanged>(device));
    if (bits & kDeferDeviceState) TellWindows(app, device, kCmdDeviceState2, uintptr_t(device));
    rebuild = true;
  }
  if (rebuild) MenuRebuild(app);
  bool withMenu = false;
  if (DesktopTakeRequests(app, &withMenu)) DesktopClearLayoutChanged(app);
  DesktopApplyButtonBar(app);
}

// A shown message expires by this timer, since the idle work leaves it alone.
void EnsureStatusTimer(MainWindow* app) {
  if (!app->statusTimer) app->statusTimer = UiTimerSet(app, kStatusTimerId, kStatusTimerMs);
}

// A change of the current device reaches its windows at idle time; two
// commands tell them of their own changes.
void NoteDeviceChange(MainWindow* app) {
  if (app->runningCommand == kCmdOwnChanges1 || app->runningCommand == kCmdOwnChanges2 || DesktopIsBusy(app))
    return;
  ShellDevice* shell = ShellDeviceFind(CurrentDevice(app));
  // Comparing sequence numbers folds several changes between two idle passes into one notice;
  // storing the number keeps the next pass from repeating it.
  if (!shell || shell->seenChangeSeq == shell->device->changeSeq) return;
  shell->seenChangeSeq = shell->device->changeSeq;
  app->deferredWork |= kDeferDeviceChanged;
}

void KillStatusTimer(MainWindow* app) {
  if (app->statusTimer) UiTimerKill(app, app->statusTimer);
  // The zero lets EnsureStatusTimer start a new timer.
  app->statusTimer = 0;
}

void RedrawStatusBar(MainWindow* app) {
  if (!app->statusBar) return;
  app->statusBar->leftText = TextPtr(app->statusText);
  ViewRedraw(app->statusBar);
}

}  // namespace

MainWindow* TheMainWindow() { return g_mainWindow; }

MainWindow::MainWindow(TextArg title) : Desktop(title) {
  Rect client;
  GroupClientRect(this, DockCut::kNone, client);
  // One row high, at the bottom of the client area. The bar shows the statusText buffer of this
  // window, which RedrawStatusBar hands it again after each change.
  statusBar = new StatusBar(MakeRect(client.a.x, client.b.y - 1, client.b.x, client.b.y), TextPtr(statusText));
  GroupInsert(this, statusBar);
  // Keys reach the menu bar and the accelerators even while no window is open.
  options2 |= kOpt2Selectable;
  g_mainWindow = this;
}

MainWindow::~MainWindow() {
  // This body runs before the Desktop destructor, so the devices are released while the base part
  // of the window still exists.
  ReleaseBoundDevices(this);
  KillStatusTimer(this);
  // A window created later may have taken over the pointer, which then has to stay.
  if (g_mainWindow == this) g_mainWindow = nullptr;
}

MainWindow* CreateMainWindow(TextArg title) { return WindowNew<MainWindow>(title); }

void MainWindow::Setup() {
  Desktop::Setup();
  ViewFocus(this);
  AppInit(this);
}

void MainWindow::ResetPass() { AppResetPass(this); }

void MainWindow::IdleWork(bool full, View* target, bool* nothingDone) { AppIdle(this, full, target, nothingDone); }

intptr_t MainWindow::HandleAppCommand(uint16_t command, uintptr_t info) {
  return MainCommandHandler(this, command, info);
}

// The editor panel's keys while it is the active panel.
int MainWindow::HotkeyProvider(HotkeyEntry* out, int max) {
  const PanelWindow* panel = DesktopActivePanelEx(this, false);
  const bool editor = panel && panel->windowKind == kPanelKindEditor;
  AccelTable* table = AccelTableForKind(editor ? kMenuKindEditor : kMenuKindMain);
  if (!table) return 0;
  int n = 0;
  // n counts the keys written, not the rows read: a name that parses to 0 takes no slot, and a
  // full out ends the loop.
  for (int i = 0; i < table->count && n < max; ++i)
    if (const KeyWord key = KeyNameParse(table->entries[i].keyName))
      out[n++] = HotkeyEntry{key, table->entries[i].command};
  AccelTableFree(table);
  return n;
}

Menu* MainWindow::MenuTreeProvider() { return GetMenuTree(kMenuKindMain); }

void MainWindow::StatusTextUpdate(uint16_t mode) { StatusUpdate(this, mode); }

void MainWindow::OnTimer(uint32_t) { StatusRefresh(this, false); }

void MainWindow::ViewListChanged() { DesktopSetRequest(this, true); }

// A panel of a composite device coming to the front may go on with its
// RAID calculation (the shell decides whether the device is a calculation
// view).
void MainWindow::SetIndicator(bool on, PanelWindow* object) {
  if (on && object != indicator) {
    // While a command runs or the window is disabled, the change of panel asks for no refresh and
    // posts no command; the base class is told in either case.
    const bool idle = !runningCommand && !(state & kStateDisabled);
    if (idle && !DesktopIsBusy(this)) DesktopSetRequest(this, false);
    if (idle && Shell().volumePopupDialogs) {
      // The panel's own window names the device; the current device is the fallback for a panel
      // without a host.
      DeviceObject* device = object && object->host ? object->host->device : CurrentDevice(this);
      if (device && IsCompositeDevice(*device)) AppPostCommand(kCmdEnterOnField);
    }
  }
  Desktop::SetIndicator(on, object);
}

// A panel asked to close goes through the shell, which may close its
// volume or device with it.
void MainWindow::PostClosePanel(PanelWindow* panel, uintptr_t) { AppPostCommandArg<kCmdClosePanel>(panel); }

void MainWindow::RequestCloseWindow(MultiPanelWindow* window) {
  AppPostCommandArg<kCmdRequestClose>(window);
}

void AppInit(MainWindow* app) {
  UpdateTitle(app);
  app->runningCommand = 0;
  app->commandDevice = nullptr;
  app->secondaryCommand = 0;
  app->idleCounter = 0;
  app->commandCounter = 0;
  // The flag keeps AppIdle away from deferred work while the menu state is set up.
  app->busyFlags |= kBusyMainWindow;
  UpdateMenuState(app);
  // Makes the first full idle pass run the startup task, once the window is ready.
  app->startupPending = true;
  app->busyFlags &= ~kBusyMainWindow;
}

void AppResetPass(MainWindow* app) {
  app->Desktop::ResetPass();
  app->busyFlags &= ~kBusyMainWindow;
  // A command that was cut short would leave its id here, and AppIdle would then return before the
  // deferred work on each pass.
  app->runningCommand = 0;
  app->commandDevice = nullptr;
  app->secondaryCommand = 0;
  DesktopResetBusy(app);
}

namespace {

// A view's open request is worked off once its sender has returned, and only
// while the active window still shows the request's device.
bool CheckPendingRequest(MainWindow* app, View* target) {
  if (app->pendingOpen.viewMode == 0) return false;
  const SectorOpenRequest request = app->pendingOpen;
  // Taken out before it is opened, so a request made during the opening is kept. One whose device
  // or target no longer fits is dropped, not retried.
  app->pendingOpen.viewMode = 0;
  if (target != app || CurrentDevice(app) != request.device) return false;
  OpenSectorRequest(app, request);
  return true;
}

}  // namespace

// A pass that is not full ends after the status line, a pending open request and the button bar.
// nothingDone turns false when a request or the startup task was handled, or when the work loop
// stopped with work left.
void AppIdle(MainWindow* app, bool full, View* target, bool* nothingDone) {
  *nothingDone = true;
  ++app->idleCounter;
  NoteDeviceChange(app);
  // StatusRefresh may put up a new message and switch statusMode, hence the second test: a fresh
  // message gets its timer, otherwise the hints are brought up to date.
  if (app->statusMode != kStatusModeMessage) {
    StatusRefresh(app, false);
    if (app->statusMode != kStatusModeMessage)
      StatusUpdate(app, 0);
    else
      EnsureStatusTimer(app);
  }
  if (CheckPendingRequest(app, target)) *nothingDone = false;
  if (!full) {
    DesktopApplyButtonBar(app);
    return;
  }
  if (app->startupPending) {
    app->startupPending = false;
    StartupTaskRun(app);
    *nothingDone = false;
    return;
  }
  // Stops a nested idle call, a pass during a command and a pass for another target. The flag set
  // next is what a nested call runs into.
  if ((app->busyFlags & kBusyMainWindow) || app->runningCommand || target != app) return;
  app->busyFlags |= kBusyMainWindow;
  bool done = false;
  // Repeats until a round finds nothing to do or idling has to end. The volume gets its turn only
  // in a round where the two steps before it had no work; WorkDeferred runs in each round.
  do {
    done = true;
    if (app->RunDeferred()) done = false;
    if (CheckPendingRequest(app, target)) done = false;
    FsVolume* volume = CurrentVolumeObject();
    if (done && volume && volume->VolumeIdle(DesktopActiveWindowEx(app, false))) done = false;
    WorkDeferred(app);
  } while (!done && AppIdleCanContinue());
  UpdateWindowButtons(app);
  *nothingDone = done;
  // With no message left to expire, the timer would tick for nothing.
  if (done && app->statusMode != kStatusModeMessage) KillStatusTimer(app);
  app->busyFlags &= ~kBusyMainWindow;
}

bool IsAppMessageCode(uint16_t code) {
  switch (code) {
    case kCmdStatusRefresh: case kCmdMenuRefresh: case kCmdMainTitle: case kCmdRefresh: case kCmdOpenSectorsRequest:
    case kCmdOpenRequest2: case kCmdVolumeOnDevice: case kCmdSaveVolumeParams: case kCmdToAllWindows:
    case kCmdWindowsChanged: case kCmdDeviceChanged: case kCmdDeviceState1: case kCmdDeviceState2:
      return true;
    default:
      return false;
  }
}

intptr_t AppMessageHandler(MainWindow* app, uint16_t code, uintptr_t info) {
  switch (code) {
    case kCmdStatusRefresh: StatusRefresh(app, true); break;
    case kCmdMenuRefresh:
      app->deferredWork |= kDeferMenu;
      DesktopSetRequest(app, false);
      break;
    case kCmdMainTitle: UpdateTitle(app); break;
    case kCmdRefresh: DesktopSetRequest(app, false); break;
    case kCmdOpenSectorsRequest:
    case kCmdOpenRequest2:
      // One case reads both codes through the payload type of the first, which holds only while
      // the two types are the same.
      static_assert(SamePayload<kCmdOpenSectorsRequest, kCmdOpenRequest2>);
      // The request is copied, as it is opened after the sender has returned. A newer one replaces
      // one still waiting; a null or a zero viewMode leaves the waiting one alone.
      if (const SectorOpenRequest* request = PayloadOf<kCmdOpenSectorsRequest>(info); request && request->viewMode)
        app->pendingOpen = *request;
      break;
    case kCmdVolumeOnDevice:
      return VolumeOpenOnDevice(reinterpret_cast<const DeviceObject*>(info)) ? kQueryYes : kQueryNo;
    case kCmdToAllWindows: TellWindows(app, nullptr, kCmdToAllWindows, info); break;
    case kCmdWindowsChanged: app->deferredWork |= info == 1 ? kDeferAllWindowsFull : kDeferAllWindows; break;
    case kCmdDeviceChanged: app->deferredWork |= kDeferDeviceChanged; break;
    // Both codes share one bit, and WorkDeferred passes them on as kCmdDeviceState2.
    case kCmdDeviceState1: case kCmdDeviceState2: app->deferredWork |= kDeferDeviceState; break;
    default: break;
  }
  return 0;
}

void UpdateTitle(MainWindow* app) {
  const int n = WStrLCopy(app->title, kProductTitle, kWindowTitleMax);
  // n is the length already used, so the mark gets what is left of the title buffer.
  if (DevSettings().readOnly) WStrLCopy(app->title + n, kReadOnlyMark, kWindowTitleMax - n);
  if (AppObject() == app) ViewInvalidatePart(app, kPartMenuRow);
}

void StatusRefresh(MainWindow* app, bool force) {
  // Once a crash line is up, messages no longer replace it.
  if (app->statusMode == kStatusModeCrash) return;
  // A shown message may expire only while the window is enabled, and a forced refresh rules expiry
  // out.
  bool expire = (app->statusMode != kStatusModeMessage || ViewIsEnabledChain(app)) && !force;
  if (!StatusGetText(app->statusText, kStatusTextUnits, expire)) return;
  if (expire) {
    // StatusUpdate keeps a message whose attribute is not 0 when it is called with mode 0; without
    // this reset the expired text would stay.
    app->statusAttribute = 0;
    StatusUpdate(app, app->menuActive ? kHintWordExitMenu : 0);
    return;
  }
  app->statusAttribute = kStatusAttrHints;
  app->statusMode = kStatusModeMessage;
  EnsureStatusTimer(app);
  RedrawStatusBar(app);
}

void StatusUpdate(MainWindow* app, uint32_t mode) {
  // A recorded crash overrides whatever mode the caller asked for.
  if (CrashReportCount() > 0) mode = kStatusModeCrash;
  // Passing the message mode means giving the message up: with statusMode cleared, the next test
  // cannot hold on to it and the hints return.
  if (mode == kStatusModeMessage) {
    app->statusMode = 0;
    mode = 0;
  }
  if (mode == 0 && app->statusMode == kStatusModeMessage && app->statusAttribute != 0) return;
  if (mode == 0) mode = HintMask(app);
  // Mode 0 has no hints: an empty line already drawn stays as it is.
  if (mode == app->statusMode && (app->statusText[0] || mode == 0)) return;
  app->statusMode = mode;
  app->statusAttribute = kStatusAttrHints;
  if (mode == kStatusModeCrash) {
    app->statusAttribute = kStatusAttrCrash;
    WStrLCopy(app->statusText, FirstFailureLine(), kStatusTextUnits);
  } else {
    StatusHintText(app->statusText, mode, kStatusTextUnits);
  }
  RedrawStatusBar(app);
}

uint32_t HintMask(MainWindow* app) {
  if (!ViewIsEnabledChain(app)) return 0;
  PanelWindow* panel = DesktopActivePanel(app);
  uint32_t mask = panel ? panel->GetHintMask() : 0;
  // Back alone is too little to fill the line, so the default hints join it: with a device,
  // 0x80000 becomes 0x2180000, which shows Back, Partitions and Menu.
  if ((mask & ~kHintBack) == 0) mask |= CurrentDevice(app) ? kHintWithDevice : kHintNoDevice;
  return mask;
}

// Without scan states there are no scan logs to save on the way.
bool QueryQuit(MainWindow* app, View* owner, DeviceObject* device, uint16_t command) {
  // A second quit request that arrives while the questions are open gets false at once, as does
  // one made while panels are busy.
  if (app->quitGuard || !DesktopPanelsIdle(app)) return false;
  app->quitGuard = true;
  const bool agreed = QueryQuitGuarded(app, owner, device, command);
  app->quitGuard = false;
  return agreed;
}

void StartupTaskRun(MainWindow* app) {
  MainState* state = Main();
  // A device that is already current means the start is over, so the task is left alone.
  if (!state || CurrentDevice(app)) return;
  if (state->startupTaskKind == kStartupTaskCopy) {
    AppPostCommand(kCmdCopyPreset);
    state->startupTaskKind = kStartupTaskNone;
  } else if (state->startupTaskKind == kStartupTaskOpen && state->startupTaskMode >= 0) {
    // Set before the post, so the mode is in place when the command is worked off.
    state->taskMode = state->startupTaskMode;
    // -2 is replaced by the alternative interface, so it does not reach the command.
    if (state->startupInterface == -2) state->startupInterface = state->startupAlternativeInterface;
    AppPostCommand(kCmdSelectDiskTask);
    // The other open modes are spent after one post; these two leave the task kind set.
    if (state->startupTaskMode != kStartupSelectDisk && state->startupTaskMode != kStartupConstructRaid)
      state->startupTaskKind = kStartupTaskNone;
  }
}

}  // namespace zova
