#pragma once
// The desktop: the application object that owns the list of multi-panel
// windows, shows one of them at a time with a tab bar for the others, and
// coordinates switching, busy panels, deferred commands and broadcasts to
// the windows bound to a device or volume. One exists at a time.
#include <cstdint>
#include <functional>

#include "ui/window.h"

namespace zova {

struct DeviceObject;
class DesktopTabBar;
class MultiPanelWindow;
class PanelWindow;
class VfsTree;

constexpr uint32_t kRequestRefresh = 0x20;
constexpr uint32_t kRequestMenu = 0x40;
constexpr int kDesktopHotkeysMax = 128;
constexpr int32_t kTabRows = 2;
constexpr int32_t kTabCellsPerWindow = 3;

class Desktop : public Application {
 public:
  explicit Desktop(TextArg title);
  ~Desktop() override;

  void Draw(Canvas& canvas) override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void OnEvent(UiEvent& event) override;
  void HandleEvent(UiEvent& event) override;
  void Setup() override;
  void NoteDisabled() override;
  void ResetPass() override;
  void IdleWork(bool first, View* caller, bool* done) override;

  // Up to max {key, command} pairs; their count.
  virtual int HotkeyProvider(HotkeyEntry* out, int max);
  virtual void TabTitle(MultiPanelWindow* window, char16_t* buffer, int maxChars);
  virtual Menu* MenuTreeProvider();
  virtual void SetIndicator(bool on, PanelWindow* object);
  virtual void StatusTextUpdate(uint16_t code);
  virtual bool ReturnToPreviousWindow();
  virtual void PostMovePanel(PanelWindow* panel);
  virtual void PostClosePanel(PanelWindow* panel, uintptr_t info);
  virtual void CloseWindow(MultiPanelWindow* window);
  virtual void RequestCloseWindow(MultiPanelWindow* window);
  virtual bool RunDeferred();
  virtual void ForgetView(View* view);
  virtual void ViewListChanged();

  uint32_t requestFlags = 0;
  bool runningDeferred = false;
  bool deferralAllowed = true;
  View* deferredTarget = nullptr;
  uint16_t deferredCommand = 0;
  uintptr_t deferredInfo = 0;
  View* deferredWaitsFor = nullptr;
  int32_t windowCount = 0;
  MultiPanelWindow** windows = nullptr;  // the array is owned, the windows are subviews
  DesktopTabBar* tabBar = nullptr;
  MultiPanelWindow* activeWindow = nullptr;
  PanelWindow* indicator = nullptr;
  PanelWindow* previous = nullptr;  // the panel that was active before the active one
  PanelWindow* switchingTo = nullptr;
  bool switchRedraw = false;
  bool layoutChanged = false;
  int32_t busyCounter = 0;
  bool closing = false;
  bool closingReactivate = false;
  bool menuActive = false;
  bool queryGuard[2] = {};  // one per form of the busy query
  bool deferredGuard = false;
};

Desktop* CurrentDesktop();
// Inserts the desktop into the screen root, makes it the application and
// runs its set-up.
void DesktopStartApp(Desktop* desktop);

// The window list.
void DesktopAddWindow(Desktop* desktop, MultiPanelWindow* window, int32_t index);
void DesktopInsertWindow(Desktop* desktop, MultiPanelWindow* window, int32_t index);
void DesktopRemoveWindow(Desktop* desktop, MultiPanelWindow* window);
void DesktopCloseWindow(Desktop* desktop, MultiPanelWindow* window);
void DesktopUpdateTabTitle(Desktop* desktop, MultiPanelWindow* window);
int32_t DesktopIndexOf(const Desktop* desktop, const MultiPanelWindow* window);
MultiPanelWindow* DesktopWindowAt(const Desktop* desktop, int32_t index);
// Moves a window of the desktop to rect and repaints what it left and took.
void DesktopPlaceWindow(Desktop* desktop, MultiPanelWindow* window, const Rect& rect);
// The client area for the windows, and whether the tabs show.
void DesktopClientLayout(Desktop* desktop, bool forNewWindow, Rect& rect, bool& tabsShown);

// Active window and panel.
MultiPanelWindow* DesktopActiveWindowEx(Desktop* desktop, bool fallback);
inline MultiPanelWindow* DesktopActiveWindow(Desktop* desktop) { return DesktopActiveWindowEx(desktop, true); }
PanelWindow* DesktopActivePanelEx(Desktop* desktop, bool fallback);
inline PanelWindow* DesktopActivePanel(Desktop* desktop) { return DesktopActivePanelEx(desktop, true); }

// Switching.
void DesktopActivate(Desktop* desktop, MultiPanelWindow* window, PanelWindow* panel);
void DesktopShowWindow(Desktop* desktop, MultiPanelWindow* window);
bool DesktopSwitchTo(Desktop* desktop, MultiPanelWindow* window, PanelWindow* panel);
// Back to the panel that was active before the current one, or to its
// window when it cannot take the focus; false when it is gone.
bool DesktopReturnToPrevious(Desktop* desktop);
bool DesktopSwitchToWindow(Desktop* desktop, MultiPanelWindow* window);
bool DesktopCanSwitch(Desktop* desktop, PanelWindow* panel);
// True when the tab's window was activated.
bool DesktopSelectTab(Desktop* desktop, int32_t index);
void DesktopNextTab(Desktop* desktop);
void DesktopMovePanelToNewTab(Desktop* desktop, PanelWindow* panel, bool toNew);
bool DesktopFocusNextPanel(Desktop* desktop, bool forward);
bool DesktopTabPickAllowed(Desktop* desktop, bool& allowed);
void DesktopTabPicked(Desktop* desktop);
void DesktopShowTab(Desktop* desktop, const MultiPanelWindow* window);

// Busy panels and deferred commands. The busy query answers true when idle.
bool DesktopQueryBusy(Desktop* desktop, bool activeOnly, bool flag, View** content);
bool DesktopPanelsIdle(Desktop* desktop);
bool DesktopIdleOrDefer(Desktop* desktop, View* target, uint16_t command, uintptr_t info);
bool DesktopIdleCheck(Desktop* desktop);
bool DesktopIsDeferredFor(const Desktop* desktop, const View* content);
bool DesktopRunDeferred(Desktop* desktop);
void DesktopBusyEnter(Desktop* desktop, bool enter);
void DesktopResetBusy(Desktop* desktop);
bool DesktopIsBusy(const Desktop* desktop);
void DesktopResetState(Desktop* desktop);

// The volume side of a broadcast or lookup: a volume reaches its windows
// whatever their device; null reaches the device's windows (every window
// without a device either); Unbound() the device's windows bound to no
// volume.
class VolumeBinding {
 public:
  constexpr VolumeBinding(const VfsTree* volume) : volume_(volume) {}  // implicit: callers pass a volume or null
  static constexpr VolumeBinding Unbound() { return VolumeBinding(nullptr, true); }
  const VfsTree* volume() const { return volume_; }
  bool unbound() const { return unbound_; }

 private:
  constexpr VolumeBinding(const VfsTree* volume, bool unbound) : volume_(volume), unbound_(unbound) {}
  const VfsTree* volume_;
  bool unbound_ = false;
};
// False from fn stops the walk.
using DesktopWindowFn = std::function<bool(MultiPanelWindow* window)>;
void DesktopForEachWindow(Desktop* desktop, DeviceObject* device, VolumeBinding volume, const DesktopWindowFn& fn);
void DesktopBroadcastCommand(Desktop* desktop, DeviceObject* device, VolumeBinding volume, uint16_t command,
                             uintptr_t info);
// The count; with array, a new array of the windows (freed with delete[]),
// null when none matches.
int32_t DesktopWindowsBoundTo(Desktop* desktop, DeviceObject* device, VolumeBinding volume, MultiPanelWindow*** array);
PanelWindow* DesktopFindPanel(DeviceObject* device, const VfsTree* volume, uint32_t kind);
bool DesktopPanelIsListed(const PanelWindow* panel);
int32_t DesktopCurrentWindowsBoundTo(DeviceObject* device, VolumeBinding volume, MultiPanelWindow*** array);
void DesktopBroadcast(DeviceObject* device, VolumeBinding volume, uint16_t command, uintptr_t info);

// Menu, requests and layout. The menu bar shows the focused panel's tree, or
// the desktop's; either stays its provider's.
void DesktopUpdateMenuBar(Desktop* desktop, View* view, uintptr_t arg);
void WindowDetachMenuBar(Window* window);
// Rebuilds the active window's button row when its description changed.
void DesktopApplyButtonBar(Desktop* desktop);
void DesktopSetRequest(Desktop* desktop, bool withMenu);
bool DesktopTakeRequests(Desktop* desktop, bool* withMenu);
void DesktopSetIndicator(Desktop* desktop, bool on, PanelWindow* object);
void DesktopClearIndicator(Desktop* desktop);
bool DesktopIsZoomed(const Desktop* desktop);
void DesktopClearLayoutChanged(Desktop* desktop);
void DesktopRelayout(Desktop* desktop);
bool DesktopTabBarRoom(const Desktop* desktop);
bool DesktopCloseWindows(Desktop* desktop, MultiPanelWindow* const* windows, int32_t count, PanelWindow* panel,
                         PanelWindow* keep, PanelWindow* keepAlso, bool all);
void DesktopLoadHotkeys(Desktop* desktop);
struct PanelLayoutRecord;
void LayoutSetPreset(PanelLayoutRecord* layout, int32_t preset);

// The same on the current desktop, with a neutral answer without one.
bool DesktopIdleCanContinue();
Window* WindowEmbeddedOwner(View* view);
MultiPanelWindow* DesktopCurrentActiveWindow();
bool DesktopCurrentIdleOrDefer(View* target, uint16_t command, uintptr_t info);
bool DesktopCurrentIdleCheck();
bool DesktopCurrentIsDeferredFor(const View* content);
bool DesktopPanelsIdleCurrent();

}  // namespace zova
