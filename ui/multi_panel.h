#pragma once
// The full-size window behind one desktop tab: up to five panel windows in
// fixed slots, laid out by a shared layout record, with the panel that has
// the focus, a title taken from its first panel, a button bar model and the
// device and volume it is bound to.
#include <cstdint>

#include "base/command_ids.h"
#include "ui/panel_layout.h"
#include "ui/window.h"

namespace zova {

struct DeviceObject;
class PanelWindow;
class VfsTree;
class WindowButtonBar;

constexpr int kSlotTree = 0;
constexpr int kSlotFiles = 1;
constexpr int kSlotEditor = 2;
constexpr int kSlotButtonBar = 3;
constexpr int kSlotStrip = 4;
constexpr int kTabTitleMax = 79;

class MultiPanelWindow : public Window {
 public:
  // title: UTF-16, at most kTabTitleMax characters kept; null for none.
  MultiPanelWindow(DeviceObject* device, const char16_t* title, int32_t insertIndex);
  ~MultiPanelWindow() override;

  void SetBounds(const Rect& bounds) override;
  void Draw(Canvas& canvas) override;
  void HandleEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  void Setup() override;
  void BeforeClose() override;
  void AfterClose() override;
  bool HandleClose() override;

  virtual void Relayout();
  virtual void RequestClosePanel(PanelWindow* panel, uintptr_t info);
  // One piece of idle work; true when a panel did some.
  virtual bool IdleStep();
  virtual bool ShowWindow();

  bool settingPanel = false;
  bool relayoutBusy = false;
  bool writingBack = false;
  bool applyingBounds = false;
  PanelWindow* slots[kPanelSlots] = {};
  bool shown[kPanelSlots] = {};
  PanelWindow* currentPanel = nullptr;
  DeviceObject* device;
  const VfsTree* volume = nullptr;
  PanelLayoutRecord* layout;
  bool userChanged = false;
  SplitState splitState;
  bool pendingChange = false;
  int32_t pendingIndex = 0;
  SplitState pendingState;
  WindowButtonBar* buttonBar = nullptr;  // owned
  int32_t insertIndex;
  char16_t tabTitle[kTabTitleMax + 1] = {};
};

// The shell closes a window on its request.
template <>
struct CommandPayload<kCmdRequestClose> { using Type = MultiPanelWindow; };

// Creates the window hidden in the current desktop (or the screen root) and
// runs its set-up. With index below 0 it goes right after the active window
// when that is bound to the same device, else at the end.
MultiPanelWindow* MultiPanelWindowNew(DeviceObject* device, const char16_t* title, int32_t index);
// Puts a constructed window into the desktop and sets it up.
void MultiPanelWindowInsert(MultiPanelWindow* window);

bool MultiPanelEnsureButtonBar(MultiPanelWindow* window);
void MultiPanelFreeButtonBar(MultiPanelWindow* window);
// Rebuilds the button row in the new language.
void MultiPanelButtonBarLanguageChanged(MultiPanelWindow* window);
void MultiPanelSetPanel(MultiPanelWindow* window, int slot, PanelWindow* panel, bool update, bool activate);
void MultiPanelAttach(MultiPanelWindow* window, PanelWindow* panel, int slot, bool activate);
void MultiPanelRemovePanel(MultiPanelWindow* window, PanelWindow* panel, bool update, bool activate);
void MultiPanelDetach(MultiPanelWindow* window, PanelWindow* panel);
int MultiPanelSlotOf(const MultiPanelWindow* window, const PanelWindow* panel);
PanelWindow* MultiPanelFindPanel(const MultiPanelWindow* window, uint32_t kind, int* slot);
PanelWindow* MultiPanelFindPanelByKind(const MultiPanelWindow* window, uint32_t kind);
int MultiPanelPanelCount(const MultiPanelWindow* window);
bool MultiPanelHasPanels(const MultiPanelWindow* window, int n);
bool MultiPanelHasOtherPanels(const MultiPanelWindow* window, const PanelWindow* panel);
bool MultiPanelIsSingle(const MultiPanelWindow* window);
bool MultiPanelHasFixedTitle(const MultiPanelWindow* window);
bool MultiPanelCanMovePanel(const MultiPanelWindow* window, PanelWindow* panel);
void MultiPanelSetSlotsShown(MultiPanelWindow* window, bool on);
void MultiPanelSetSlotShown(MultiPanelWindow* window, int slot, bool on);
PanelWindow* MultiPanelActivePanelEx(const MultiPanelWindow* window, bool fallback);
inline PanelWindow* MultiPanelActivePanel(const MultiPanelWindow* window) {
  return MultiPanelActivePanelEx(window, true);
}
bool MultiPanelSetCurrent(MultiPanelWindow* window, PanelWindow* panel, bool notify);
PanelWindow* MultiPanelFirstFocusable(const MultiPanelWindow* window);
PanelWindow* MultiPanelNextPanel(const MultiPanelWindow* window, PanelWindow* from, bool forward);
void MultiPanelUpdateIndicator(MultiPanelWindow* window);
bool MultiPanelBroadcastCommand(MultiPanelWindow* window, uint16_t command, uintptr_t info);
void MultiPanelCommandKind(MultiPanelWindow* window, DeviceObject* device, uint32_t kind, uint16_t command,
                           uintptr_t info);
inline void MultiPanelCommandAll(MultiPanelWindow* window, DeviceObject* device, uint16_t command, uintptr_t info) {
  MultiPanelCommandKind(window, device, 0, command, info);
}
void MultiPanelSetTitle(MultiPanelWindow* window, const char16_t* text);
void MultiPanelTitleFromPanel(MultiPanelWindow* window, PanelWindow* panel);
bool MultiPanelIsActive(const MultiPanelWindow* window);

}  // namespace zova
