// The commands of the Edit and Mode menus and the permission checks before
// a view leaves pending changes behind. Edits never reach the device here:
// they become pending changes through the editor's buffer.
#include <algorithm>
#include <memory>
#include <new>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/message_ids.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "editor/edit_buffer.h"
#include "editor/editor_state.h"
#include "editor/file_ref_editor.h"
#include "editor/ui/editor_messages.h"
#include "editor/ui/editor_view.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/multi_panel.h"
#include "ui/scroll_bar.h"
#include "ui/view_draw.h"
#include "ui/window.h"

namespace zova {
namespace {

constexpr char kPasteFileMask[] = "*.bin;*.ima;*.img";
constexpr uint32_t kInjectKey = 0x4;
constexpr uint32_t kInjectTab = 0x2;
constexpr uint16_t kDosOpenRead = 0;
constexpr uint16_t kFirstScrollerCommand = 21;
constexpr int32_t kScrollBarRange = 1000;

bool HasChangeSet(const EditorView* view) {
  return view->dataRef->changeLevel != 0 && view->dataRef->device;
}

bool SetHoldsChanges(const EditorView* view) {
  return HasChangeSet(view) && DevLevelQueryNotHeld(*view->dataRef->device, view->dataRef->changeLevel);
}

void AfterEdit(EditorView* view) {
  EditorViewRefreshBlock(view);
  ViewRedraw(view);
  EditorRequestMenuRefresh();
}

// The object offset of the selection's end: behind its last byte, or the
// start of the end block when the selection ends at its offset 0.
int64_t SelectionEndOffset(EditorView* view) {
  const BlockPoint& end = view->selectionEnd;
  if (end.offset == 0) return FileRefBlockOffset(*view->dataRef, 0, end.block);
  return FileRefBlockOffset(*view->dataRef, end.offset - 1, end.block) + 1;
}

int64_t SelectionStartOffset(EditorView* view) {
  return FileRefBlockOffset(*view->dataRef, view->selectionStart.offset, view->selectionStart.block);
}

void CursorFromInjection(EditorView* view, uint32_t flags, intptr_t* result) {
  UiEvent e;
  e.kind = kEventKeyDown;
  e.setKey((flags & kInjectTab) ? 0x0F00 : 0x0F03, 0, false);
  view->OnEvent(e);
  *result = e.kind == kEventNone ? 1 : 0;
}

void ToggleAltView(EditorView* view, View* window) {
  if (!FileRefHasViewToggle(*view->dataRef)) return;
  if (FileRefViewToggleState(*view->dataRef) && view->editMode) {
    if (EditorViewMayChange(view, window, kCmdEditMode) && EditorViewMayChange(view, window, kCmdRawSectors))
      EditorViewSetEditMode(view, window, false);
    return;
  }
  if (EditorViewMayChange(view, window, kCmdRawSectors)) EditorViewToggleView(view, window);
}

void Reread(EditorView* view, View* window) {
  if (view->editValueLength && !view->CommitFieldEdit(window)) return;
  EditorViewReloadBlock(view, kReadReread);
  if (view->cursorRow >= 0) view->PlaceCursor();
  ViewRedraw(view);
}

// The alternate view of the reader, kept on the same device byte in block 0.
int32_t ShiftedOffset(int32_t offset, int64_t before, int64_t after, int32_t limit) {
  if (before < 0 || after < 0) return 0;
  return int32_t(std::clamp<int64_t>(offset + before - after, 0, limit));
}

// The whole file as pending changes at the cursor; an empty file changes nothing.
void PasteOpenFile(EditorView* view, View* window, uint16_t handle, const char16_t* path) {
  const int64_t size = DosFileSizeHandle(handle);
  if (size <= 0) return;
  if (!DevOverlayFits(*view->dataRef->device, uint64_t(size))) {
    EditorShowError(window, kMsgBlockTooBig, nullptr);
    return;
  }
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size)]);
  if (!data) {
    EditorShowError(window, kMsgOutOfMemory, nullptr);
    return;
  }
  uint32_t got = 0;
  if (!DosReadHandle(handle, data.get(), uint32_t(size), &got) || got < uint32_t(size)) {
    EditorShowError(window, kMsgErrorReadingFile, path);
    return;
  }
  EditBufferWrite(window, *view->dataRef, data.get(), true, kChangeKindFile, size, EditorViewCursorFileOffset(view));
  AfterEdit(view);
}

}  // namespace

intptr_t EditorView::HandleCommand(uint16_t command, uintptr_t info) {
  if (command < kFirstScrollerCommand) return Scroller::HandleCommand(command, info);
  if (command == kCmdLinkVBar || command == kCmdLinkHBar) {
    static_assert(SamePayload<kCmdLinkVBar, kCmdLinkHBar>);
    ScrollBar* bar = PayloadOf<kCmdLinkVBar>(info);
    if (command == kCmdLinkVBar) {
      ScrollerSetScrollBars(this, hBar, bar);
      if (bar) ScrollBarSetMax(bar, kScrollBarRange);
    }
    return 1;
  }
  View* window = EditorViewTopWindow(this);
  intptr_t result = 1;
  switch (command) {
    case kCmdCopy: EditorViewCopyBlock(this, window); break;
    case kCmdPaste: EditorViewPasteBlock(this, window); break;
    case kCmdRawSectors: ToggleAltView(this, window); break;
    case kCmdFillZero: EditorViewFillZero(this, window); break;
    case kCmdPasteFile: EditorViewPasteFile(this, window); break;
    case kCmdSelectBlock: EditorViewSelectBlock(this, window); break;
    case kCmdSelectAll: EditorViewSelectAll(this, window); break;
    case kCmdReread: Reread(this, window); break;
    case kCmdEditMode: EditorViewSetEditMode(this, window, !editMode); break;
    case kCmdHideChanges: EditorViewToggleHideChanges(this, window); break;
    case kCmdExportText: EditorViewExportText(this, window); break;
    case kCmdFlagsInjection:
      if (info & kInjectKey)
        CursorFromInjection(this, uint32_t(info), &result);
      else
        result = 0;
      break;
    default: return Scroller::HandleCommand(command, info);
  }
  return result;
}

bool EditorViewCommandEnabled(EditorView* view, uint16_t command) {
  if (command == kCmdEditMode && !view->editMode) return view->loaded;
  if (command == kCmdHideChanges && !EditorHideChanges())
    return (view->dataRef->device && HasPendingChanges(*view->dataRef->device)) ||
           (view->editValueLength && view->edit.modified);
  return false;
}

bool EditorViewCommitPending(EditorView* view, View* window) {
  return view->editValueLength == 0 || view->CommitFieldEdit(window);
}

bool EditorViewConfirmChanges(EditorView* view, View* window) {
  if (!EditorViewCommitPending(view, window)) return false;
  if (!SetHoldsChanges(view)) return true;
  if (view->confirmGuard) return false;
  view->confirmGuard = true;
  if (auto* w = dynamic_cast<Window*>(window)) WindowSelect(w);
  const bool allowed = DevConfirmChanges(*view->dataRef->device, view->dataRef->changeLevel, true);
  view->confirmGuard = false;
  return allowed;
}

bool EditorViewMayChange(EditorView* view, View* window, uint16_t reason) {
  if (!EditorViewCommitPending(view, window)) return false;
  if (reason == kCmdEditMode && !view->editMode) return FileRefChangeSetOp(*view->dataRef);
  if (reason == kCmdLeaveBlock || reason == kCmdEditMode) return true;
  if (!SetHoldsChanges(view)) return true;
  if (reason == kCmdRawSectors && !FileRefHasViewToggle(*view->dataRef)) return false;
  return EditorViewConfirmChanges(view, window);
}

void EditorViewSetEditMode(EditorView* view, View* window, bool on) {
  if (!EditorViewHasPosition(view) || view->editMode == on || !EditorViewMayChange(view, window, kCmdEditMode))
    return;
  const bool altView = FileRefHasViewToggle(*view->dataRef);
  if (on) {
    if (!view->loaded || !view->currentBlock.data) return;
    if (altView && !FileRefViewToggleState(*view->dataRef)) {
      if (!EditorViewMayChange(view, window, kCmdRawSectors)) return;
      EditorViewToggleView(view, window);
    }
    view->editMode = true;
    const RowField at = view->FindField(view->cursorOffset);
    if (at.row != view->cursorRow || !view->StartFieldEditor())
      EditorViewSetPosition(view, window, at.row, view->currentBlock.number, at.field, MoveMode::kMinimal);
  } else {
    if (altView && FileRefViewToggleState(*view->dataRef)) {
      if (!EditorViewMayChange(view, window, kCmdRawSectors)) return;
      EditorViewToggleView(view, window);
    }
    view->editValueLength = 0;
    view->editMode = false;
  }
  view->editModeToRestore = false;
  if (view->editMode && EditorHideChanges())
    EditorViewToggleHideChanges(view, window);
  else
    EditorViewRedrawBlockRows(view);
  view->UpdateEditState();
  EditorRequestMenuRefresh();
}

void EditorViewToggleHideChanges(EditorView* view, View* window) {
  if (!EditorViewCommitPending(view, window)) return;
  bool& hide = EditorHideChanges();
  if (!hide) {
    if (!view->dataRef->device || !HasPendingChanges(*view->dataRef->device)) return;
    if (view->editMode) {
      EditorViewSetEditMode(view, window, false);
      if (view->editMode) return;
      view->editModeToRestore = true;
    }
  }
  hide = !hide;
  if (!hide && view->editModeToRestore) EditorViewSetEditMode(view, window, true);
  EditorViewReloadBlock(view, kReadFull);
  if (view->editMode) view->UpdateEditState();
  if (view->cursorRow >= 0) view->PlaceCursor();
  ViewRedraw(view);
  ViewNotifyOwner(view, kNoteViewSwitched);
}

void EditorViewToggleView(EditorView* view, View* window) {
  if (!FileRefHasViewToggle(*view->dataRef) || !EditorViewHasPosition(view)) return;
  EditorViewSaveScreenRow(view);
  view->blockSelectMode = false;
  view->selAnchor = SelectionAnchor{};
  view->selectionStart = view->selectionEnd = BlockPoint{};
  int64_t a = EditorViewCursorFileOffset(view);
  const int64_t before = view->OffsetToLba(a);
  view->loaded = false;
  const bool on = FileRefToggleView(*view->dataRef);
  const int64_t after = view->OffsetToLba(a);
  BlockPosition at;
  if (on) {
    if (view->currentBlock.number == 0) a = (before < 0 || after < 0) ? 0 : std::max<int64_t>(a + before - after, 0);
    at = FileRefSplitOffset(*view->dataRef, a);
  } else {
    at = FileRefSplitOffset(*view->dataRef, a);
    if (at.block == 0)
      at.remainder = ShiftedOffset(at.remainder, before, after, std::max(view->BlockLength(ReadOptions{}, 0) - 1, 0));
  }
  EditorViewSetPosition(view, window, kRowAtOffset, std::max<int64_t>(at.block, 0), at.remainder,
                        MoveMode::kKeepLine);
  ViewRedraw(view);
  ViewNotifyOwner(view, kNoteViewSwitched);
  EditorRequestMenuRefresh();
}

void EditorViewCopyBlock(EditorView* view, View* window) {
  if (!(view->selectionStart.block < view->selectionEnd.block ||
        (view->selectionStart.block == view->selectionEnd.block &&
         view->selectionStart.offset < view->selectionEnd.offset)))
    return;
  const ReadOptions flags = EditorHideChanges() ? kReadWholeBlock | kReadUnchanged : kReadWholeBlock;
  EditBufferCopyRange(window, *view->dataRef, flags, SelectionStartOffset(view), SelectionEndOffset(view), 0);
  EditorRequestMenuRefresh();
}

void EditorViewPasteBlock(EditorView* view, View* window) {
  if (!view->editMode) return;
  if (view->editValueLength && EditorClipboardBlock().data.empty()) return;
  EditBufferPasteClip(window, *view->dataRef, EditorViewCursorFileOffset(view));
  AfterEdit(view);
}

void EditorViewFillZero(EditorView* view, View* window) {
  if (!view->editMode) return;
  const int64_t start = SelectionStartOffset(view);
  const int64_t end = SelectionEndOffset(view);
  if (end > start) EditBufferFillRange(window, *view->dataRef, start, end);
  AfterEdit(view);
}

void EditorViewPasteFile(EditorView* view, View* window) {
  if (!view->editMode) return;
  char16_t path[kFilePathMax + 1] = {};
  if (!FileDialogRun(window, path, kPasteFileMask, kMsgOpenFile, 0)) return;
  const int handle = DosOpenWide(path, kDosOpenRead);
  if (handle < 0) {
    EditorShowError(window, kMsgCouldNotOpen, path);
    return;
  }
  PasteOpenFile(view, window, uint16_t(handle), path);
  DosCloseHandle(uint16_t(handle));
}

}  // namespace zova
