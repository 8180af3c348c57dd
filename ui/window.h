#pragma once
// Windows: the framed, titled, movable views from which dialogs, panel
// windows, the desktop and the main window derive; and the application
// object, the full-screen window that stands for the running program, with
// the main loop.
#include <cstdint>
#include <exception>

#include "base/command_ids.h"
#include "ui/menu.h"
#include "ui/ui_event.h"
#include "ui/view.h"

namespace zova {

// A view that counts how often a modal dialog disabled it.
class GroupView : public View {
 public:
  using View::View;
  virtual void NoteDisabled();

  int32_t disableCount = 0;
};
void NoteEnabled(GroupView* view);
void WindowSetEnabledNoted(GroupView* window, bool enable);

// Window flags (kept in View::style).
constexpr uint8_t kWinMovable = 0x01;
constexpr uint8_t kWinResizable = 0x02;
constexpr uint8_t kWinClosable = 0x04;
constexpr uint8_t kWinTitleWide = 0x80;

constexpr int kWindowTitleMax = 255;
constexpr int kWindowHotkeysMax = 256;
constexpr uint16_t kWindowEventMask = kEventMouseDown | kEventKeyDown | kEventCommand | kEventBroadcast;

// Window commands.

struct HotkeyEntry {
  uint16_t key;
  uint16_t command;
};

class Window : public GroupView {
 public:
  // title: a message id, a UTF-8 text, or UTF-16 with kWinTitleWide.
  Window(const Rect& bounds, TextArg title, uint8_t flags, uint32_t kind);
  ~Window() override;

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void HandleEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  void GetSizeLimits(Point& min, Point& max) override;
  bool SetText(TextArg text, bool wide) override;

  // The menu bar or null; asked once, by WindowNew, after construction.
  virtual Menu* CreateMenuBar();
  virtual void GetTitle(char16_t* buffer, int maxChars);
  virtual void GetTitleText(char16_t* buffer, int maxChars);
  virtual bool CommandAllowed(uint16_t command);
  virtual bool HandleClose();
  virtual void EndModal(uint16_t command);
  virtual void BeforeRunModal();
  virtual uint16_t HotkeyCommand(uint16_t key);
  virtual void StateOptionHook(uint16_t bits, bool on);

  // Takes the menu of CreateMenuBar.
  void InstallMenuBar(Menu* menu);

  Menu* menuBar = nullptr;  // owned
  char16_t title[kWindowTitleMax + 1] = {};
  uint32_t windowKind = 0;
  int32_t titleMargin = 0;
  uint32_t titleColorOverride = 0;
  HotkeyEntry hotkeys[kWindowHotkeysMax] = {};
  int32_t hotkeyCount = 0;
  uint16_t modalResult = 0;
  Rect normalBounds;

 private:
  bool MenuBarEvent(UiEvent& event);
  bool FrameDrag(UiEvent& event);
  bool CtrlArrowMove(uint16_t key);
  Rect MenuRowOnScreen() const;
  bool altAlone_ = false;
};

// Constructs a window and asks it for its menu bar.
template <class W, class... Args>
W* WindowNew(Args&&... args) {
  W* w = new W(static_cast<Args&&>(args)...);
  w->InstallMenuBar(w->CreateMenuBar());
  return w;
}

void WindowAddHotkey(Window* window, uint16_t key, uint16_t command);
void WindowAddHotkeys(Window* window, const HotkeyEntry* table, int count);
void WindowSetHotkeys(Window* window, const HotkeyEntry* table, int count);
uint16_t WindowHotkeyCommand(const Window* window, uint16_t key);
void WindowCloseViaOwner(Window* window);
// The command to the window's own OnEvent; its answer, and *command 0 when
// a handler took it.
uintptr_t WindowSendCommandSelf(Window* window, uint16_t* command, uintptr_t info);
bool WindowSendCommand(Window* window, uint16_t command, uintptr_t info);
bool WindowSelect(Window* window);
// Runs the window modally without a dialog's machinery; its modal result.
uint16_t WindowRunModal(Window* window);
// Runs a window modally over the desktop root; 0 when the interface is not
// initialised or window is null.
uint16_t ViewExecOnDesktop(Window* window);

class Application : public Window {
 public:
  explicit Application(TextArg title);
  ~Application() override;

  // One piece of background work; *done true when nothing is left.
  virtual void IdleWork(bool first, View* caller, bool* done);
  virtual void ResetPass();
  virtual void PreviewEvent(UiEvent& event);
  virtual intptr_t HandleAppCommand(uint16_t command, uintptr_t info);

  bool busy = false;
};

void AppSetMenuBar(Menu* menu);
void AppIdleWork(bool* done);
bool AppIdleCanContinue();
// Failures inside a pass go to the crash hook when one is set; without one
// they leave the loop.
using CrashHook = void (*)(std::exception_ptr failure);
void AppSetCrashHook(CrashHook hook);
uint16_t AppRunMainLoop();

}  // namespace zova
