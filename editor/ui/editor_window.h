#pragma once
// The editor windows: a panel that shows one editor view and keeps the
// navigation history of the places visited in it. The object editor window
// is the one the shell opens for an object; it owns its view and the record
// a followed link fills, and hands the history back to the shell to step
// back or forward.
#include <cstdint>

#include "base/command_ids.h"
#include "editor/nav_history.h"
#include "editor/ui/editor_view.h"
#include "ui/panel_window.h"

namespace zova {

struct DeviceObject;
struct Menu;

constexpr int kEditorTitleUnits = 511;

class EditorWindow : public ViewPanelWindow {
 public:
  EditorWindow(MultiPanelWindow* host, TextArg title, DeviceObject* device, NavigationHistory* history,
               uint32_t kind = kPanelKindEditor);
  // The view points into the history's records: it goes first, then the
  // history the window still holds.
  ~EditorWindow() override;

  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void GetTitle(char16_t* buffer, int maxChars) override;
  bool GoBack() override;
  bool FocusStep(bool entering, bool forward, bool wrap) override;
  void PanelMenuState(Menu* menu, bool flag) override;
  uint32_t GetHintMask() override;
  void ContentShown() override;
  // The view's position and state into the entry.
  virtual void SaveEntry(NavHistoryEntry& entry) = 0;

  bool CanStep(bool byLastMove, bool forward) const;
  void SetView(EditorView* newView);

  NavigationHistory* history;  // null while the shell has taken it out
  View* linkedView = nullptr;  // redrawn when the cursor's device position changes
  EditorView* view = nullptr;
  FileRef target;  // what a followed link or Enter names
  char16_t storedTitle[kEditorTitleUnits + 1] = {};
};

// The window whose last move the shell repeats.
template <>
struct CommandPayload<kCmdStepByLastMove> { using Type = EditorWindow; };

class ObjectEditorWindow : public EditorWindow {
 public:
  ObjectEditorWindow(MultiPanelWindow* host, NavigationHistory* history, DeviceObject* device);

  void Draw(Canvas& canvas) override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void GetTitle(char16_t* buffer, int maxChars) override;
  void GetMinSize(bool withPreferred, int32_t& width, int32_t& height, int32_t& preferredWidth) override;
  Menu* GetMenu() override;
  void PanelMenuState(Menu* menu, bool flag) override;
  bool PanelIdle() override;
  uint32_t GetHintMask() override;
  void SaveEntry(NavHistoryEntry& entry) override;

  DeviceObject* device;
  int64_t cursorDevicePosition = -1;
  FsReader* navReader = nullptr;
};

// The editor windows' menu bar, which the shell builds.
using EditorMenuProvider = Menu* (*)();
void SetEditorMenuProvider(EditorMenuProvider provider);

// The view class of the record's view mode, over the record; a mode
// without a view of its own becomes the default raw mode.
EditorView* EditorViewCreateForMode(FileRef* ref, FileRef* target, FsReader* navReader);

// The view of a structure mode that a file system's editor part provides
// (its directory entries, tables or records); registered at start-up, once
// per mode. A mode without one shows the raw view.
using StructureViewMaker = EditorView* (*)(FileRef* ref, FileRef* target);
void RegisterStructureView(int32_t viewMode, StructureViewMaker make);
// A window on the history's current place, in host.
ObjectEditorWindow* OpenObjectEditorWindow(MultiPanelWindow* host, NavigationHistory* history, FsReader* navReader);
void EditorWindowSaveCurrent(EditorWindow* window);
bool ObjectEditorWindowSwitchMode(ObjectEditorWindow* window, View* owner, int32_t mode, int32_t requestedType,
                                  int32_t templateIndex);
bool ObjectEditorWindowSetMode(ObjectEditorWindow* window, View* owner, int32_t mode);
bool ObjectEditorWindowReplaceView(ObjectEditorWindow* window, View* owner, FileRef* ref, int64_t oldBlock);
void ObjectEditorWindowPlaceCursor(ObjectEditorWindow* window, View* owner, int32_t cursorOffset, int64_t block);
void ObjectEditorWindowUpdateTitle(ObjectEditorWindow* window);
void ObjectEditorWindowCursorMoved(ObjectEditorWindow* window);
void ObjectEditorWindowUndoRedo(ObjectEditorWindow* window, View* owner, bool undo);
int32_t ObjectEditorTitleText(EditorView* view, bool modified, bool shortForm, int32_t maximum, char16_t* buffer);
bool EditorWindowHasModifiedView(const EditorWindow* window);
// The view's position record; start and length 0 for an empty selection.
FileRef* EditorWindowSelectionRange(EditorWindow* window, int64_t& start, int64_t& length);
// The Goto Offset command, and its dialog: true when the user confirmed a
// place, which is then in block and cursorOffset.
void ObjectEditorWindowGoto(ObjectEditorWindow* window, View* owner);
bool GotoOffsetRun(View* owner, FileRef& ref, int32_t recordSize, int64_t& block, int32_t& cursorOffset);

}  // namespace zova
