// What the object editor window does itself: its commands, the enabling
// of its menu items, its title with the modified mark, the bottom frame line
// with the cursor's LBA, the placing of the cursor, undo and redo.
#include <algorithm>
#include <cstring>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/path_shorten.h"
#include "base/strings.h"
#include "device/change_levels.h"
#include "device/display_name.h"
#include "editor/codepage_choice.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "editor/file_ref_editor.h"
#include "editor/search_params.h"
#include "editor/ui/codepage_menu.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/hex_dump_view.h"
#include "editor/ui/search_string.h"
#include "editor/ui/template_commands.h"
#include "editor/view_modes.h"
#include "partition/boot_probe.h"
#include "partition/device_part.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/menu.h"
#include "ui/view_draw.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

// The left 30 cells of the bottom line belong to the view's own text. The LBA text starts right
// behind them, at column 31, and is left out when the line has no more than these cells.
constexpr int32_t kFramePieceMax = 30;
constexpr int32_t kFrameMinWidth = 10;
// Units that must still be free in the title buffer before the device part is added; with fewer,
// the title ends after the object's name.
constexpr int32_t kTitleRoomForDevice = 5;

// The order of the tests matters, since dataRef is reached through the view. A changeLevel of 0
// counts as no set of changes.
bool HasSetOnDevice(const ObjectEditorWindow* w) {
  return w->view && w->device && w->view->dataRef->changeLevel != 0;
}

// Runs before leaving, closing, undo, redo and mode changes, so that a pending edit is settled
// while the view it belongs to still has its old state.
void Commit(ObjectEditorWindow* w) {
  if (w->view) EditorViewCommitPending(w->view, w);
}

// The boot record the partition layer finds at the current block's device
// position names the view; the NTFS layout when there is none.
int32_t BootModeAt(ObjectEditorWindow* w) {
  EditorView* v = w->view;
  if (!w->device || v->currentBlock.number < 0) return kViewModeBootNtfs;
  // The result is a byte position on the device, in spite of the method's name: it is divided by
  // blockSize below to get the block number the probe takes.
  const int64_t at = v->OffsetToLba(FileRefBlockOffset(*v->dataRef, 0, v->currentBlock.number));
  // A block size of 0 has to be caught here because the probe's arguments divide by it.
  if (at < 0 || w->device->blockSize == 0) return kViewModeBootNtfs;
  DeviceObjectPart part(*w->device);
  int64_t header = -1;
  int32_t kind = 0;
  PartFindBootSector(part, kFsRaw, header, at / w->device->blockSize, at, &kind);
  // Kind 0, no boot record found, and the default raw mode both fall back to the NTFS layout; any
  // other kind is itself used as the view mode.
  return kind == 0 || kind == EditorDefaultRawMode() ? kViewModeBootNtfs : kind;
}

// The view mode a mode command asks for; 0 when the view switched itself.
int32_t ModeFor(ObjectEditorWindow* w, uint16_t command) {
  const int32_t mode = w->view->viewMode;
  switch (command) {
    case kCmdHexText: return kViewModeHex;
    case kCmdTextMode: return kViewModeText;
    // Repeating the command steps through three layouts: MBR, GPT, GPT copy and back to MBR. From
    // any other mode it starts at MBR.
    case kCmdModePartition: return mode == kViewModeMbr ? kViewModeGpt : mode == kViewModeGpt ? kViewModeGptCopy : kViewModeMbr;
    case kCmdModeBoot: return BootModeAt(w);
    case kCmdModeFatDir: return mode == kViewModeFatDir ? kViewModeNtfsDir : kViewModeFatDir;
    case kCmdModeFatTable: return kViewModeFat32Table;
    case kCmdModeNtfsDir: return kViewModeNtfsDir;
    case kCmdModeMft: return kViewModeMftRecord;
    default: return 0;
  }
}

// Packs the file offset under the cursor into a request and has the view pass it to its owner. The
// request is a local, so its address is valid just for the duration of this call.
void FollowAtCursor(ObjectEditorWindow* w, uint16_t command) {
  EditorView* v = w->view;
  if (!v) return;
  FileOffsetRequest request{v->dataRef, 0, EditorViewCursorFileOffset(v)};
  EditorViewFollowOwner(v, w,
                        ReaderCommand::OneOf<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdGotoFileData>(command, &request));
}

// The reverse of ModeFor, for the menu's check marks: several modes share one command, so all boot
// layouts mark kCmdModeBoot. The range tests rely on the numeric order of the mode constants, and
// a new mode placed between two bounds gets that range's mark.
uint16_t ModeCheckOf(int32_t mode) {
  if (mode == kViewModeHex) return kCmdHexText;
  if (mode == kViewModeText) return kCmdTextMode;
  if (mode >= kViewModeGpt && mode <= kViewModeMbr) return kCmdModePartition;
  if (mode >= kViewModeBootFirst && mode <= kViewModeBootLast) return kCmdModeBoot;
  if (mode == kViewModeFatDir) return kCmdModeFatDir;
  if (mode >= kViewModeFatTableFirst && mode <= kViewModeFat32Table) return kCmdModeFatTable;
  if (mode == kViewModeMftRecord) return kCmdModeMft;
  if (mode == kViewModeNtfsDir) return kCmdModeNtfsDir;
  if (mode == kViewModeTemplate) return kCmdTemplates;
  return 0;
}

void Enable(Menu* menu, uint16_t command, bool on) { MenuEnableCommand(menu, int16_t(command), on); }
void Check(Menu* menu, uint16_t command, bool on) { MenuCheckCommandDeep(menu, int16_t(command), on); }

// Whether a step's position lies at the cursor or inside its field.
bool AtCursor(ObjectEditorWindow* w, int64_t p) {
  const int64_t c = w->cursorDevicePosition;
  // An exact hit needs no field description, so it counts even while the view is not loaded.
  if (p == c) return true;
  EditorView* v = w->view;
  EditorField desc;
  if (!v->loaded || !v->GetFieldDesc(v->cursorRow, v->currentBlock, v->cursorField, desc)) return false;
  // The field covers a half-open range: with the cursor at 1000 in a field of 4 bytes, 1000 to
  // 1003 match and 1004 does not. An unknown cursor position, -1, contains nothing.
  return c >= 0 && c <= p && p < c + desc.size;
}

// Returns the new length, or n unchanged when the buffer is full. The space counts against the
// limit: with n = 10 and maximum = 20 the message is copied with a limit of 9.
int32_t AppendMessage(char16_t* buffer, int32_t n, int32_t maximum, uint16_t id) {
  if (n >= maximum) return n;
  buffer[n++] = u' ';
  return n + TextCopyWide(buffer + n, id, maximum - n);
}

}  // namespace

// Builds the object's name with its mark, then the device, and returns the length. The buffer
// needs maximum + 1 units, since a text of full length is followed by its terminator. The short
// form names the device just when the object has no name of its own.
int32_t ObjectEditorTitleText(EditorView* view, bool modified, bool shortForm, int32_t maximum, char16_t* buffer) {
  if (maximum <= 0) return 0;
  buffer[0] = 0;
  if (!view) return 0;
  const FileRef& ref = *view->dataRef;
  // A calculated RAID set is named by its short form even in the long title.
  const bool calculated =
      ref.device && IsCompositeDevice(*ref.device) && (ref.device->raidSet.flags & kRaidCalculated);
  int32_t n = FileRefGetName(ref, buffer, maximum + 1, !shortForm && !calculated, false);
  if (n > 0) {
    uint16_t mark = 0;
    // In the long form hidden changes take precedence over the modified mark. The short form skips
    // this case, so its star can still appear while changes are hidden.
    if (EditorHideChanges() && !shortForm)
      mark = kMsgHiddenChanges;
    else if (modified || FileRefHasPendingChanges(ref))
      mark = kMsgObjectEditorWindowModified;
    // The star takes one unit and the terminator the next, which fits while n < maximum. A short
    // title that is already full goes on to AppendMessage, which then returns n untouched.
    if (mark && shortForm && n < maximum) {
      buffer[n++] = u'*';
      buffer[n] = 0;
    } else if (mark) {
      n = AppendMessage(buffer, n, maximum, mark);
    }
  }
  if ((n == 0 || !shortForm) && maximum - n >= kTitleRoomForDevice && ref.device) {
    // The separator is needed just between two parts; a title that consists of the device alone
    // starts with the device's name.
    if (n > 0) {
      ArgRecord none;
      n += FormatWide(buffer + n, "~\\$- ", none, maximum - n);
    }
    n += DevDisplayName(ref.device, nullptr, buffer + n, maximum - n + 1, !shortForm, true);
    if (!shortForm && n < maximum) n += DevRaidSizeText(*ref.device, false, buffer + n, maximum - n + 1);
  }
  return n;
}

// Both title buffers are written before the frame is invalidated, so the redraw finds the new
// text. storedTitle takes up to kEditorTitleUnits, title a copy limited to kWindowTitleMax.
void ObjectEditorWindowUpdateTitle(ObjectEditorWindow* w) {
  ObjectEditorTitleText(w->view, EditorWindowHasModifiedView(w), false, kEditorTitleUnits, w->storedTitle);
  WStrLCopy(w->title, w->storedTitle, kWindowTitleMax);
  ViewInvalidatePart(w, kPartAllFrame);
  PanelWindowActivate(w);
}

// Builds the text afresh instead of returning storedTitle, so the modified mark is current even if
// no title update has run since the last edit. The full text is then shortened as a path to the
// caller's limit.
void ObjectEditorWindow::GetTitle(char16_t* buffer, int maxChars) {
  if (maxChars <= 0) return;
  char16_t work[kEditorTitleUnits + 1];
  ObjectEditorTitleText(view, EditorWindowHasModifiedView(this), false, kEditorTitleUnits, work);
  ShortenPathText(work, -1, buffer, false, maxChars);
}

void ObjectEditorWindowPlaceCursor(ObjectEditorWindow* w, View* owner, int32_t cursorOffset, int64_t block) {
  EditorView* v = w->view;
  if (!v) return;
  v->restoreOnFocus = true;
  EditorViewSetPosition(v, owner, kRowAtOffset, block, cursorOffset, MoveMode::kCentre);
  const FileRef& ref = *v->dataRef;
  // True when the object is opened on the device's current change level and the overlay holds no
  // set. Such a view becomes editable below even if the settings do not ask for edit mode.
  const bool ownLevel = ref.changeLevel != 0 && w->device && DevIsCurrentLevel(*w->device, ref.changeLevel) &&
                        w->device->overlay.HeldSetId() == 0;
  if (EditorSettingsInForce().editMode || ownLevel) EditorViewSetEditMode(v, owner, true);
  ObjectEditorWindowUpdateTitle(w);
}

// Refreshes the cached device position that Draw, AtCursor and undo and redo read; -1 stands for
// no view. Code that moves the cursor and then relies on the cached value must call this first.
// Just the bottom edge is invalidated, as the LBA is drawn there.
void ObjectEditorWindowCursorMoved(ObjectEditorWindow* w) {
  w->cursorDevicePosition = w->view ? w->view->OffsetToLba(EditorViewCursorFileOffset(w->view)) : -1;
  if (w->linkedView) ViewRedraw(w->linkedView);
  ViewInvalidatePart(w, kPartBottomEdge);
}

// Undo and redo may take two calls. If the step's position is away from the cursor, the first call
// merely moves there so that the user sees the place, and the next call, now at the cursor,
// carries out the step.
void ObjectEditorWindowUndoRedo(ObjectEditorWindow* w, View* owner, bool undo) {
  Commit(w);
  if (!HasSetOnDevice(w) || !w->view->editMode) return;
  DeviceObject& device = *w->device;
  const int32_t set = w->view->dataRef->changeLevel;
  // Undo works on the set that is the device's current level, redo on the one that comes next; a
  // view opened on any other set changes nothing.
  if (undo ? !DevIsCurrentLevel(device, set) : !DevIsNextLevel(device, set)) return;
  const int64_t p = DevLevelInfo(device, undo);
  const int64_t objectOffset = FileRefBlockToLba(*w->view->dataRef, p);
  // The step is done at once when it has no position, when the cursor is already there, or when
  // the position lies outside this object and so cannot be shown.
  if (p == -1 || AtCursor(w, p) || objectOffset < 0) {
    DevUndoRedoTo(device, set, undo);
    return;
  }
  const int64_t before = w->cursorDevicePosition;
  const BlockPosition at = FileRefSplitOffset(*w->view->dataRef, objectOffset);
  EditorViewSetPosition(w->view, owner, kRowAtOffset, at.block, at.remainder, MoveMode::kMinimal);
  // Called directly because the comparison on the next line needs the cached position to be that
  // of the new cursor.
  ObjectEditorWindowCursorMoved(w);
  // Stop here just if the cursor really moved and reached the step's field. Otherwise the step is
  // carried out below, or repeated commands would keep trying to move and get nowhere.
  if (w->cursorDevicePosition != before && AtCursor(w, p)) return;
  DevUndoRedoTo(device, set, undo);
}

void ObjectEditorWindow::Draw(Canvas& canvas) {
  // The base class draws first, because the texts below go on top of the frame it paints.
  EditorWindow::Draw(canvas);
  Rect line = MakeRect(1, size.y - 1, size.x - 1, size.y);
  RectIntersect(line, canvas.LocalClip());
  if (RectIsEmpty(line)) return;
  const FrameColors frames = WindowFrameColors(false);
  canvas.attribute = (state & kStateFocused) ? frames.focused : frames.unfocused;
  const int32_t width = size.x - 2;
  char16_t text[kEditorLineCells + 1];
  if (view && width > kFrameMinWidth) {
    text[0] = u' ';
    // n counts the leading space too, so n > 1 means that the view supplied some text.
    int32_t n = 1 + view->TitleText(text + 1, width - 5);
    if (n > 1) {
      if (n < kFramePieceMax) text[n++] = u' ';
      // Cuts the piece to its 30 cells, so that it cannot run into the LBA text.
      n = std::min(n, kFramePieceMax);
      CanvasDrawText(canvas, MakeRect(1, size.y - 1, 1 + n, size.y), text, true, false, n);
    }
  }
  if (width <= kFramePieceMax) return;
  // Without a usable block size the divisor is 1, which avoids a division by zero and makes the
  // sector number a plain byte position.
  const int64_t ss = device && device->blockSize ? device->blockSize : 1;
  // With 512-byte blocks, position 5130 gives sector 10 and remainder 10. An unknown position
  // gives sector -1 and remainder 0.
  const int64_t sector = cursorDevicePosition >= 0 ? cursorDevicePosition / ss : -1;
  const uint32_t remainder = cursorDevicePosition >= 0 ? uint32_t(cursorDevicePosition % ss) : 0;
  ArgRecord args;
  // Each value is passed twice because the format prints it once in hexadecimal and once in
  // decimal.
  args.u64(uint64_t(sector)).u64(uint64_t(sector)).u32(remainder).u32(remainder);
  const int32_t n = FormatWide(text, " LBA: 0x%08Ix = %~I::0x%04lx=%lu ", args, width - kFramePieceMax);
  CanvasDrawText(canvas, MakeRect(1 + kFramePieceMax, size.y - 1, size.x - 1, size.y), text, true, false, n);
}

// Returning 1 ends a command here, while a break hands it on to the base class as well. The close
// commands use both ways: they go on to the base class unless the view refuses.
intptr_t ObjectEditorWindow::HandleCommand(uint16_t command, uintptr_t info) {
  View* owner = PanelWindowDialogOwner(this);
  switch (command) {
    case kCmdLanguageTitle: ObjectEditorWindowUpdateTitle(this); break;
    case kCmdMayLeave: case kCmdLeft: Commit(this); break;
    case kCmdChangesFinishing: Commit(this); return 1;
    case kCmdCloseFirst: case kCmdCloseSecond:
      Commit(this);
      if (view && !EditorViewMayChange(view, owner, command)) return 1;
      break;
    case kCmdGotoDirEntry: case kCmdGotoFsEntry: case kCmdGotoFileData: FollowAtCursor(this, command); return 1;
    case kCmdGotoOffset: ObjectEditorWindowGoto(this, owner); return 1;
    case kCmdSearchString: ObjectEditorWindowSearchString(this, owner); return 1;
    case kCmdSearchSpecial: ObjectEditorWindowSearchSpecial(this, owner); return 1;
    case kCmdSearchAgain:
      // Flags of 0 mean that no search has been made yet, so each of the two repeat commands opens
      // its own kind of search. After that both repeat whichever search is remembered.
      if (LastSearchFlags() == 0)
        ObjectEditorWindowSearchString(this, owner);
      else
        ObjectEditorWindowSearchAgain(this, owner);
      return 1;
    case kCmdSearchSpecialAgain:
      if (LastSearchFlags() == 0)
        ObjectEditorWindowSearchSpecial(this, owner);
      else
        ObjectEditorWindowSearchAgain(this, owner);
      return 1;
    case kCmdEncoding:
      if (view) EditorCodepageMenuRun(this, view);
      return 1;
    case kCmdTemplates: case kCmdTemplateChosen: case kCmdGotoInObject:
      return ObjectEditorWindowTemplateCommand(this, owner, command, info);
    case kCmdEncodingChosen:
      if (EditorCodepageSelect(int32_t(info)) && view) view->SettingsChanged();
      ObjectEditorWindowUpdateTitle(this);
      return 1;
    case kCmdPlaceCursor:
      if (!view) return 1;
      if (info == 1) {
        // positionRef's editorField is passed as the offset within the block and its
        // editorPosition as the block number.
        ObjectEditorWindowPlaceCursor(this, owner, view->positionRef->editorField, view->positionRef->editorPosition);
      } else {
        view->restoreOnFocus = true;
        ObjectEditorWindowUpdateTitle(this);
      }
      return 1;
    case kCmdUndo: case kCmdRedo: ObjectEditorWindowUndoRedo(this, owner, command == kCmdUndo); return 1;
    case kNoteViewSwitched: ObjectEditorWindowUpdateTitle(this); return 1;
    case kCmdFrameLine: ViewInvalidatePart(this, kPartBottomEdge); return 1;
    case kCmdTitleAndView:
      ObjectEditorWindowUpdateTitle(this);
      if (view) ViewRedraw(view);
      return 1;
    case kCmdDeviceTitle:
      // The broadcast carries the device as a pointer in info; windows on other devices, and on
      // composite ones, keep their title.
      if (device && !IsCompositeDevice(*device) && info == reinterpret_cast<uintptr_t>(device))
        ObjectEditorWindowUpdateTitle(this);
      return 1;
    case kNoteCursorMoved: ObjectEditorWindowCursorMoved(this); return 1;
    case kCmdDeviceContentChanged: case kCmdDeferredRedraw1: case kCmdDeferredRedraw2:
      if (view) view->HandleBroadcast(command);
      ObjectEditorWindowUpdateTitle(this);
      return 1;
    default: break;
  }
  if (command >= kCmdModeFirst && command <= kCmdModeMft && view) {
    // The view gets the mode command first. If it returns 0, the pending edit is committed before
    // ModeFor runs, since the mode is chosen from the view's present state and, for boot records,
    // from the device.
    if (const intptr_t handled = view->HandleCommand(command, info)) return handled;
    Commit(this);
    if (const int32_t mode = ModeFor(this, command)) ObjectEditorWindowSetMode(this, owner, mode);
    return 1;
  }
  return EditorWindow::HandleCommand(command, info);
}

void ObjectEditorWindow::PanelMenuState(Menu* menu, bool flag) {
  // The base class sets its states first, so the calls below have the last word on these commands.
  EditorWindow::PanelMenuState(menu, flag);
  MenuEnableRange(menu, int16_t(kCmdModeFirst), int16_t(kCmdModeMft), true);
  Enable(menu, kCmdGotoOffset, true);
  Enable(menu, kCmdSearchString, true);
  Enable(menu, kCmdSearchSpecial, device != nullptr);
  Enable(menu, kCmdSearchAgain, LastSearchFlags() != 0);
  // Stays enabled without an earlier search because the command then opens the special-sector
  // search instead.
  Enable(menu, kCmdSearchSpecialAgain, true);
  Enable(menu, kCmdTemplates, true);
  EditorView* v = view;
  // Enabled while changes are hidden, whatever the view says, so that the state can be switched
  // off again. Edit mode below follows the same rule.
  Enable(menu, kCmdHideChanges, v && (EditorHideChanges() || EditorViewCommandEnabled(v, kCmdHideChanges)));
  Enable(menu, kCmdEditMode, v && (v->editMode || EditorViewCommandEnabled(v, kCmdEditMode)));
  Enable(menu, kCmdSelectBlock, true);
  Enable(menu, kCmdReread, true);
  if (v) {
    const bool selected = !EditorViewSelectionEmpty(v);
    const int32_t set = v->dataRef->changeLevel;
    const bool current = set && device && DevIsCurrentLevel(*device, set);
    const bool next = set && device && DevIsNextLevel(*device, set);
    Enable(menu, kCmdFillZero, v->editMode && selected);
    Enable(menu, kCmdPasteFile, v->editMode);
    Enable(menu, kCmdPaste, v->editMode);
    Enable(menu, kCmdCopy, selected || v->editValueLength);
    Enable(menu, kCmdRawSectors, FileRefHasViewToggle(*v->dataRef));
    // A modified field value that is not yet committed also enables undo, even without a current
    // set, because undo commits it before it looks at the levels.
    Enable(menu, kCmdUndo, v->editMode && ((v->editValueLength && v->edit.modified) || current));
    Enable(menu, kCmdRedo, v->editMode && next);
    Check(menu, kCmdSelectBlock, v->blockSelectMode);
    Check(menu, kCmdEditMode, v->editMode);
    Check(menu, kCmdRawSectors, FileRefViewToggleState(*v->dataRef) && FileRefHasViewToggle(*v->dataRef));
    const uint16_t mark = ModeCheckOf(v->viewMode);
    // Runs over all mode commands, not just the marked one, so that the mark of the previous mode
    // is cleared.
    for (uint16_t c = kCmdModeFirst; c <= kCmdModeMft; ++c) Check(menu, c, c == mark);
    Check(menu, kCmdTemplates, mark == kCmdTemplates);
  }
  Check(menu, kCmdHideChanges, EditorHideChanges());
}

}  // namespace zova
