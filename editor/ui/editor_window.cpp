/*
 * Keeps one editor view in a panel, builds it from a place in the navigation history and exchanges
 * it when the object is to be shown another way. The view works directly on the FileRef inside a
 * history entry, so the history has to outlive the view. A change of mode saves the position into
 * that record, rewrites its mode fields, converts the cursor's byte offset to the new blocks and
 * then has a new view made from the record. Views of structure modes come from a table that must
 * be filled before such a mode is opened; otherwise the raw view is shown.
 */
#include "editor/ui/editor_window.h"

#include <array>
#include <cstring>

#include "base/path_shorten.h"
#include "base/strings.h"
#include "editor/editor_state.h"
#include "editor/ui/boot_sector_view.h"
#include "editor/ui/cluster_map_view.h"
#include "editor/ui/gpt_view.h"
#include "editor/ui/hex_dump_view.h"
#include "editor/ui/template_view.h"
#include "editor/view_modes.h"
#include "ui/app_commands.h"
#include "ui/menu.h"
#include "ui/multi_panel.h"
#include "ui/scroll_bar.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint32_t kHintStepBack = 0x80000;
constexpr int32_t kScrollBarRange = 1000;
constexpr uint32_t kFlagEntering = 0x1;
constexpr uint32_t kFlagForward = 0x2;
constexpr uint32_t kFlagWrap = 0x4;

EditorMenuProvider g_menuProvider = nullptr;

constexpr int32_t kStructureModes = 32;
// The table is a static inside the function, so it exists with all entries null at first use, even
// if a registration runs while other globals are still being initialised.
std::array<StructureViewMaker, kStructureModes>& StructureViews() {
  static std::array<StructureViewMaker, kStructureModes> makers{};
  return makers;
}

// A null title leaves an empty string. The limit of 511 units fits the 512 of storedTitle.
void CopyTitle(char16_t* stored, TextArg title) {
  stored[0] = 0;
  if (title) TextCopyWide(stored, title, kEditorTitleUnits);
}

}  // namespace

void SetEditorMenuProvider(EditorMenuProvider provider) { g_menuProvider = provider; }

// A mode outside 0 to 31 is ignored, and a second registration for a mode replaces the first.
void RegisterStructureView(int32_t viewMode, StructureViewMaker make) {
  if (viewMode >= 0 && viewMode < kStructureModes) StructureViews()[size_t(viewMode)] = make;
}

EditorWindow::EditorWindow(MultiPanelWindow* host, TextArg title, DeviceObject* device, NavigationHistory* h,
                           uint32_t kind)
    : ViewPanelWindow(host, kind, device, nullptr), history(h) {
  options |= kOptFrame;
  CopyTitle(storedTitle, title);
  if (vBar) ScrollBarSetMax(vBar, kScrollBarRange);
}

EditorWindow::~EditorWindow() {
  if (view) {
    // The panel has to let go of the view before it is destroyed, and the view must be gone before
    // the history, since its position record lies in a history entry.
    ViewPanelClearContent(this);
    ViewDestroy(view);
    view = nullptr;
  }
  delete history;
  history = nullptr;
  if (FileRefNamesObject(target)) FileRefClose(target);
}

// A view set earlier is neither removed nor destroyed here; the caller has to do that, as
// ObjectEditorWindowReplaceView does.
void EditorWindow::SetView(EditorView* newView) {
  view = newView;
  newView->anchor = kAnchorFill;
  ViewPanelSetContentEx(this, newView);
}

intptr_t EditorWindow::HandleCommand(uint16_t command, uintptr_t info) {
  if (view)
    if (const intptr_t result = view->HandleCommand(command, info)) return result;
  return ViewPanelWindow::HandleCommand(command, info);
}

void EditorWindow::GetTitle(char16_t* buffer, int maxChars) {
  if (maxChars <= 0) return;
  ShortenPathText(storedTitle, -1, buffer, false, maxChars);
}

bool EditorWindow::CanStep(bool byLastMove, bool forward) const {
  return history && history->NavHistoryCanStep(byLastMove, forward);
}

bool EditorWindow::GoBack() {
  if (!CanStep(true, false)) return false;
  // The step is only posted, so true means that it is on its way, not that it has been made.
  AppPostCommandArg<kCmdStepByLastMove>(this);
  return true;
}

// The view decides whether a Tab stays inside it (the hex dump's two areas).
bool EditorWindow::FocusStep(bool entering, bool forward, bool wrap) {
  if (!view) return false;
  // On entering, the direction is turned round: Tab forward lands in the first area and Tab
  // backward in the second. Entering backward with wrap sends 1 | 2 | 4 = 7, entering forward
  // without it sends 1.
  const bool second = entering ? !forward : forward;
  const uint32_t flags = (entering ? kFlagEntering : 0) | (second ? kFlagForward : 0) | (wrap ? kFlagWrap : 0);
  return view->HandleCommand(kCmdFlagsInjection, flags) != 0;
}

void EditorWindow::PanelMenuState(Menu* menu, bool) {
  MenuEnableCommand(menu, int16_t(kCmdPreviousObject), CanStep(false, false));
  MenuEnableCommand(menu, int16_t(kCmdNextObject), CanStep(false, true));
}

uint32_t EditorWindow::GetHintMask() { return CanStep(true, false) ? kHintStepBack : 0; }

// The view fills the panel from the start, before the host lays it out.
void EditorWindow::ContentShown() {
  if (!view) return;
  Rect client;
  GroupClientRect(this, DockCut::kNone, client);
  view->SetBounds(client);
}

ObjectEditorWindow::ObjectEditorWindow(MultiPanelWindow* host, NavigationHistory* h, DeviceObject* dev)
    : EditorWindow(host, 0, dev, h), device(dev) {}

void ObjectEditorWindow::GetMinSize(bool, int32_t& width, int32_t& height, int32_t& preferredWidth) {
  width = 12;
  height = 3;
  preferredWidth = 12;
}

Menu* ObjectEditorWindow::GetMenu() { return g_menuProvider ? g_menuProvider() : nullptr; }

bool ObjectEditorWindow::PanelIdle() {
  // When the base class reports work done, the view's idle work waits for a later call.
  if (ViewPanelWindow::PanelIdle()) return true;
  if (view) EditorViewIdle(view);
  return false;
}

uint32_t ObjectEditorWindow::GetHintMask() {
  return (view ? view->StatusHint() : 0) | EditorWindow::GetHintMask();
}

void ObjectEditorWindow::SaveEntry(NavHistoryEntry& entry) {
  // The addresses are compared, not the contents: the position is written through the view's own
  // record, so the state may be attached only to the entry that holds this record.
  if (!view || &entry.place != view->positionRef) return;
  EditorViewSavePosition(view);
  entry.attached = view->SaveState();
  entry.attachedLength = uint32_t(entry.attached.size());
}

// The view class of the mode; modes without one of their own show the
// default raw view.
EditorView* NewViewForMode(FileRef* ref, FileRef* target) {
  // The boot modes are a range and are tested ahead of the switch, which handles single values.
  if (ref->viewMode >= kViewModeBootFirst && ref->viewMode <= kViewModeBootLast) return BootSectorViewNew(ref, target);
  switch (ref->viewMode) {
    case kViewModeGpt:
    case kViewModeGptCopy:
    case kViewModeMbr: return GptViewNew(ref, target);
    case kViewModeTemplate: return TemplateViewNew(ref, target);
    case kViewModeHex:
    case kViewModeText: break;
    default:
      if (ref->viewMode >= 0 && ref->viewMode < kStructureModes && StructureViews()[size_t(ref->viewMode)])
        return StructureViews()[size_t(ref->viewMode)](ref, target);
      // The replacement is written back into the record, so that the history entry names the mode
      // that is really shown.
      ref->viewMode = EditorDefaultRawMode();
      break;
  }
  return HexDumpViewNew(ref, target);
}

// The cluster map takes the reader when it is made; other views are given it afterwards as their
// owner link.
EditorView* EditorViewCreateForMode(FileRef* ref, FileRef* target, FsReader* navReader) {
  if (ref->viewMode == kViewModeClusterMap) return ClusterMapViewNew(ref, target, navReader);
  EditorView* view = NewViewForMode(ref, target);
  if (view) EditorViewSetOwnerLink(view, navReader);
  return view;
}

ObjectEditorWindow* OpenObjectEditorWindow(MultiPanelWindow* host, NavigationHistory* history, FsReader* navReader) {
  NavHistoryEntry* entry = NavHistoryCurrentEntry(*history);
  // Without a current entry no window is made and the history stays with the caller. Otherwise the
  // window takes it over, and its destructor deletes it.
  if (!entry) return nullptr;
  EditorViewRequestResolve(entry->place);
  auto* window = new ObjectEditorWindow(host, history, entry->place.device);
  window->navReader = navReader;
  EditorView* view = EditorViewCreateForMode(&entry->place, &window->target, navReader);
  if (!entry->attached.empty()) view->RestoreState(entry->attached, entry->attachedLength);
  window->SetView(view);
  ObjectEditorWindowUpdateTitle(window);
  return window;
}

void EditorWindowSaveCurrent(EditorWindow* window) {
  if (!window->history) return;
  if (NavHistoryEntry* entry = NavHistoryCurrentEntry(*window->history)) window->SaveEntry(*entry);
}

bool ObjectEditorWindowReplaceView(ObjectEditorWindow* window, View* owner, FileRef* ref, int64_t oldBlock) {
  EditorView* old = window->view;
  if (!old) return false;
  const bool wasEditing = old->editMode;
  EditorViewRequestResolve(*ref);
  // The new view is made before the old one is touched, so a failure leaves the window as it was.
  EditorView* fresh = EditorViewCreateForMode(ref, &window->target, old->navReader);
  if (!fresh) return false;
  ViewRemoveFromOwner(old);
  old->currentBlock.number = -1;
  ViewPanelClearContent(window);
  window->SetView(fresh);
  ViewPanelShowContent(window);
  // The panel is on screen: the new view takes the keys only when made current.
  ViewSetCurrent(window, fresh, false);
  ViewDestroy(old);
  ViewInvalidatePart(window, kPartAllFrame);
  // If the cursor's byte also lies in the block shown before, the place is expressed in that
  // block. With the old block starting at 1024 and 1024 bytes long, a cursor at 1536 becomes field
  // 512 of the old block; a cursor at 2048 is past its end and keeps the converted place.
  if (oldBlock != -1 && oldBlock != ref->editorPosition) {
    const int64_t at = FileRefBlockOffset(*ref, ref->editorField, ref->editorPosition);
    const int64_t start = FileRefBlockOffset(*ref, 0, oldBlock);
    if (at >= start && start >= 0 && at - start < fresh->BlockLength(ReadOptions{}, oldBlock)) {
      ref->editorPosition = oldBlock;
      ref->editorField = int32_t(at - start);
    }
  }
  ObjectEditorWindowPlaceCursor(window, owner, ref->editorField, ref->editorPosition);
  // Edit mode is carried over last, once the cursor stands in its final place, and is skipped if
  // the new view already has it.
  if (wasEditing && !fresh->editMode) EditorViewSetEditMode(fresh, owner, true);
  return true;
}

bool ObjectEditorWindowSwitchMode(ObjectEditorWindow* window, View* owner, int32_t mode, int32_t requestedType,
                                  int32_t templateIndex) {
  EditorView* view = window->view;
  if (!view) return false;
  EditorViewSavePosition(view);
  FileRef* ref = view->positionRef;
  // A full copy of the record, taken after the position was saved. If no view can be made, it
  // undoes all the changes below at once.
  const FileRef saved = *ref;
  // The offset has to be taken while the record still has its old mode, and split again after the
  // change, because the mode may alter the division into blocks.
  const int64_t at = FileRefBlockOffset(*ref, ref->editorField, ref->editorPosition);
  bool clearArea = true;
  int32_t templateOffset = 0;
  if (templateIndex >= 0) {
    templateOffset = view->cursorOffset;
    // The view state is kept only when the same template is chosen again; for any other change the
    // bytes would be read by a view that did not write them.
    clearArea = !(saved.viewMode == kViewModeTemplate && saved.templateIndex == templateIndex);
  }
  ref->viewMode = mode;
  ref->requestedViewType = requestedType;
  ref->templateIndex = templateIndex;
  ref->templateParam = templateOffset;
  const BlockPosition p = FileRefSplitOffset(*ref, at);
  ref->editorPosition = p.block;
  ref->editorField = p.remainder;
  if (clearArea) std::memset(ref->editorViewState, 0, sizeof ref->editorViewState);
  if (ObjectEditorWindowReplaceView(window, owner, ref, saved.editorPosition)) return true;
  *ref = saved;
  return false;
}

bool ObjectEditorWindowSetMode(ObjectEditorWindow* window, View* owner, int32_t mode) {
  return ObjectEditorWindowSwitchMode(window, owner, mode, 0, -1);
}

bool EditorWindowHasModifiedView(const EditorWindow* window) {
  // The modified flag counts only while an in-place edit is open, which a nonzero editValueLength
  // shows.
  return window->view && window->view->editValueLength > 0 && window->view->edit.modified;
}

FileRef* EditorWindowSelectionRange(EditorWindow* window, int64_t& start, int64_t& length) {
  start = length = 0;
  EditorView* v = window->view;
  if (!v) return nullptr;
  if (!EditorViewSelectionEmpty(v)) {
    start = FileRefBlockOffset(*v->dataRef, v->selectionStart.offset, v->selectionStart.block);
    // The selection's end is exclusive, so its last byte is converted and 1 added: offsets 10 to
    // 20 in one block give a last byte of 19 and a length of 10.
    const int64_t last = FileRefBlockOffset(*v->dataRef, v->selectionEnd.offset - 1, v->selectionEnd.block);
    length = last - start + 1;
  }
  return v->positionRef;
}

}  // namespace zova
