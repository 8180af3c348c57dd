/*
 * Runs a modal dialog in which a task list chooses what a device list shows, and hands back a
 * described device or a chosen task. Both lists post commands to the dialog, whose OnCommand turns
 * them into SelectTask, RefreshDeviceList and DescribeFocusedDevice. These share one
 * DeviceListState: the listed units, the cached row texts and the candidate, whose reference is
 * held while candidateValid is true. CommandAllowed vets OK and EndModal carries it out, which may
 * mean switching tasks or opening the file dialog instead of closing. The dialog object is kept
 * between runs, so BindData resets it, while the last task and unit live on in SelectDiskValues.
 */
#include "app/select_disk.h"

#include <cstring>

#include "app/capacity_check.h"
#include "app/select_disk_dialog.h"
#include "app/main_state.h"
#include "base/dos_system.h"
#include "base/message_ids.h"
#include "device/desc_release.h"
#include "device/device_names.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "device/image_list.h"
#include "device/ui/params_dialog.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/op_stack.h"
#include "ui/static_text.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint32_t kFlagsAtaUnderWindows = 0x302;
constexpr uint32_t kFlagsDosUnderWindows = 0x312;
constexpr uint32_t kFlagsYesNo = 0x300;
constexpr uint32_t kFlagsError = 0x2;

constexpr uint32_t kDescribeFlags = 0x8000;
constexpr uint32_t kDescribeForWriting = 0xC000;
constexpr uint32_t kOpTraceEnumerate = 0x1100;
constexpr uint16_t kDefaultHeads = 255;
constexpr uint16_t kDefaultSectorsPerTrack = 63;
// Room for a folder and many names: 131072 units of two bytes are 256 KiB, which is why
// OpenImageFiles keeps the answer on the heap.
constexpr int32_t kFileAnswerUnits = 131072;
constexpr char kImageMasks[] = "*.bin;*.ima;*.img;*.ini;*.log";

constexpr int32_t kImagesIndex = 4;
constexpr int32_t kDialogWidth = 76;
constexpr int32_t kDialogHeight = 20;
constexpr int32_t kTaskListWidth = 25;
constexpr uint8_t kTaskMarkShown = 1;
constexpr uint8_t kTaskMarkCurrent = 2;

// After the mark, the order of the entries gives the list index, and TaskCode and visibleTaskCount
// depend on it: index 4, the fifth entry, must stay the image task.
const void* const kTaskTexts[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkWide)),
                                  reinterpret_cast<const void*>(uintptr_t(1012)),
                                  reinterpret_cast<const void*>(uintptr_t(1013)),
                                  reinterpret_cast<const void*>(uintptr_t(1014)),
                                  reinterpret_cast<const void*>(uintptr_t(1015)),
                                  reinterpret_cast<const void*>(uintptr_t(1020)),
                                  reinterpret_cast<const void*>(uintptr_t(1038)),
                                  reinterpret_cast<const void*>(uintptr_t(1484)),
                                  nullptr};

SelectDiskTaskDialog* g_dialog = nullptr;

bool Yes(int32_t answer) { return answer == kCmdYes; }
// Separates the tasks that end the dialog without a device from the interfaces (0-3) and images
// (-1), which fill the device list.
bool IsTask(int32_t code) { return code >= kTaskRaid; }
// Only the image row differs between list index and code: index 4 gives -1, while 2 gives 2 and 5
// gives 5. SelectTask turns -1 back into 4.
int32_t TaskCode(int32_t index) { return index == kImagesIndex ? kTaskImages : index; }

// The directory of a path, through its last backslash.
int32_t DirectoryLength(const char16_t* path) {
  // A colon counts as well as a backslash: "C:\img\a.bin" gives 7, "C:a.bin" gives 2 and a bare
  // "a.bin" gives 0. The result is a length without a NUL, so callers copy into zeroed buffers.
  int32_t cut = 0;
  for (int32_t i = 0; path[i]; ++i)
    if (path[i] == u'\\' || path[i] == u':') cut = i + 1;
  return cut;
}

// A unit that could not be described still gets a geometry to edit.
void SetGeometryDefaults(DeviceDescriptor& d) {
  // Only zero fields are filled, so whatever a description did find is kept.
  if (d.geometry.bytesPerSector == 0) d.geometry.bytesPerSector = kDefaultSectorBytes;
  if (d.geometry.heads == 0) d.geometry.heads = kDefaultHeads;
  if (d.geometry.sectorsPerTrack == 0) d.geometry.sectorsPerTrack = kDefaultSectorsPerTrack;
}

// The parameters dialog changed the access method: describe the unit again
// with it, keeping the edited I/O parameters.
bool RedescribeWithParams(DeviceDescriptor& descriptor, int32_t accessChoice, uint32_t flags, void* arg) {
  auto* dialog = static_cast<SelectDiskTaskDialog*>(arg);
  DeviceListState& state = dialog->state;
  // A negative choice means no particular method was picked, and any descriptor other than the
  // candidate is not this dialog's to describe.
  if (&descriptor != &state.candidate || accessChoice < 0) return false;
  dialog->DescribeFocusedDevice(accessChoice, flags);
  // This has to follow the description: on failure ShowDeviceDetails has just zeroed the geometry,
  // and the parameters dialog still needs values to edit.
  if (!state.candidateValid) SetGeometryDefaults(state.candidate);
  return state.candidateValid;
}

// Loops over the parameters dialog until the edited device passes the check or the user leaves
// with something other than OK. The request points straight at state.candidate, so edits and new
// descriptions land there without copying back.
void RunAdvanced(SelectDiskTaskDialog& dialog) {
  DeviceListState& state = dialog.state;
  // Stands in as the target of hexEditorOut when there is no main state; it must outlive the loop,
  // as the request keeps its address.
  uint8_t noMainState = 1;
  DevParamsRequest request;
  request.openOnInterfacePage = 1;
  request.descriptor = &state.candidate;
  if (dialog.openCaption) {
    request.showHexEditor = 1;
    request.hexEditorOut = Main() ? &Main()->openPartitionsAfterSelection : &noMainState;
  }
  request.onChange = RedescribeWithParams;
  request.onChangeArg = &dialog;
  if (!state.candidateValid) SetGeometryDefaults(state.candidate);
  bool checkFailed = false;
  while (DevParamsDialogRun(&dialog, request) == kCmdOk) {
    // No refresh on failure here: it would release the candidate and rebuild the list while the
    // parameters dialog is about to be shown on it again.
    if (dialog.CheckChosenDevice(false)) {
      dialog.EndModal(kCmdOk);
      return;
    }
    checkFailed = true;
  }
  // Leaving without OK drops the edits by describing the unit afresh. With -1 the probe picks the
  // method again, so a switch to the CHS calls is undone. After a failed check the whole list is
  // read again instead.
  if (checkFailed)
    dialog.RefreshDeviceList(state.candidate.unit);
  else
    dialog.DescribeFocusedDevice(-1, kDescribeFlags);
}

}  // namespace

bool SelectDiskFileDialogRun(View* owner, const char* masks, uint16_t title, uint32_t flags, char16_t* buffer,
                             int32_t length) {
  return FileDialog(owner, buffer, masks, title, flags, length);
}

// Both ChooseImageFile and OpenImageFiles call the file dialog through this pointer, so replacing
// it covers both.
SelectDiskFileDialogProc SelectDiskFileDialogHook = SelectDiskFileDialogRun;

bool ChooseImageFile(View* owner) {
  SelectDiskState* shared = SelectDiskStatePtr();
  if (!shared) return false;
  char16_t answer[kSelectDiskImagePathUnits + 1] = {};
  // Only the folder is offered, without the old file name; the zeroed buffer supplies the NUL.
  std::memcpy(answer, shared->imagePath, size_t(DirectoryLength(shared->imagePath)) * sizeof(char16_t));
  if (!SelectDiskFileDialogHook(owner, kImageMasks, kMsgImageTitle, 0, answer, kSelectDiskImagePathUnits + 1))
    return false;
  // Copies the whole buffer, so imagePath must hold kSelectDiskImagePathUnits + 1 units. A
  // cancelled dialog returned earlier and leaves the old path untouched.
  std::memcpy(shared->imagePath, answer, sizeof answer);
  return answer[0] != 0;
}

// Works through the remembered values: Opened selects lastTask, here the images, and then
// refreshes the list with lastUnit as the row to focus. When the list refuses the path, both
// values stay as they were.
bool PreselectImage(const char16_t* path) {
  const int32_t index = ImageListAdd(path);
  if (index < 0) return false;
  SelectDiskValues().lastTask = kTaskImages;
  SelectDiskValues().lastUnit = index;
  return true;
}

SelectDiskMemory& SelectDiskValues() {
  static SelectDiskMemory memory;
  return memory;
}

TaskList::TaskList(View* owner, const Rect& bounds, TextArg strings)
    : ListBox(owner, bounds, strings, 0, kListBoxFixedMarks) {}

void TaskList::FocusChanged() {
  // quiet is set while the dialog itself moves the focus, so that only the user's moves switch the
  // task. The index sent is informative only: TaskMoved reads the focus again when the command
  // arrives.
  if (!quiet) ViewPostCommandToOwner(this, kCmdTaskMoved, uintptr_t(focused));
}

bool TaskList::ItemActivated(bool, bool, bool) {
  return focused >= 0 && ViewPostCommandToOwner(this, kCmdActivateTask, uintptr_t(focused));
}

bool TaskList::EnterItem() { return ItemActivated(false, false, false); }

// Keeps a pointer to the dialog's state rather than a copy, so the rows follow it; the state must
// outlive the list.
DeviceList::DeviceList(View* owner, const Rect& bounds, DeviceListState* state)
    : ListView(owner, bounds, kListVBar), state_(state) {}

int32_t DeviceList::GetCellText(int32_t item, int32_t, char16_t* buffer, int32_t max) {
  // The rowCount test matters between ClearRows and ListSetItemCount, when the list may still
  // count rows that the state no longer has.
  if (item < 0 || item >= state_->rowCount || max <= 1) return 0;
  const int32_t unit = state_->units[item];
  // In the image task row 0 is the "open" entry and the others are names from the image list.
  // Elsewhere a row shows its cached text once UpdateDeviceRowText has made one, and until then a
  // line described without a descriptor.
  if (state_->current == kTaskImages) {
    if (item == 0) return TextCopyWide(buffer, kMsgOpenImageRow, max - 1);
    ImageListName(unit, buffer, max - 1);
  } else if (state_->rowTexts[item]) {
    int32_t n = 0;
    // Leaves room for the NUL within max - 1 units: with max 10 at most 8 characters are copied
    // and the NUL goes to index 8.
    for (; n < max - 2 && state_->rowTexts[item][n]; ++n) buffer[n] = state_->rowTexts[item][n];
    buffer[n] = 0;
  } else {
    DevDescribeLine(state_->current, unit, nullptr, buffer, max - 1);
  }
  int32_t n = 0;
  while (buffer[n]) ++n;
  return n;
}

bool DeviceList::ItemActivated(bool, bool, bool) { return ViewPostCommandToOwner(this, kCmdOk, 0); }

bool DeviceList::EnterItem() { return ItemActivated(false, false, false); }

// The list shows the row the focus would land on as focused even before a
// key or click moved it there: Enter takes that row, and Up or Down moves
// on from it (Down three times from the first drive reaches the fourth).
void DeviceList::TakeShownRow() {
  // Here state is the view's own flag word, not the device state behind state_. A list without the
  // keyboard focus, or with a focused row already, is left alone.
  if (focused >= 0 || !(state & kStateFocused)) return;
  const int32_t shown = VisibleFocusItem();
  if (shown >= 0) ListFocusItem(this, shown, true);
}

bool DeviceList::EnterKey(uint16_t modifiers) {
  TakeShownRow();
  return ListView::EnterKey(modifiers);
}

void DeviceList::OnEvent(UiEvent& event) {
  // Must run before the base class handles the key, which then moves on from the shown row.
  if (event.kind == kEventKeyDown && (event.keyWord() == kKeyDown || event.keyWord() == kKeyUp)) TakeShownRow();
  ListView::OnEvent(event);
}

bool DeviceList::ItemReleased(int32_t item, bool onItem, bool, bool) {
  // In the image task a release on the first row or outside the rows opens the file dialog; a
  // release on a listed image only selects it.
  if (state_->current != kTaskImages || (onItem && item != 0)) return false;
  return ViewPostCommandToOwner(this, kCmdOpenImages, 0);
}

SelectDiskTaskDialog::SelectDiskTaskDialog()
    : Dialog(MakeRect(0, 0, kDialogWidth, kDialogHeight), kMsgSelectDiskTitle, kDialogTitleWide) {
  // The client area is 74 by 18. Tasks take columns 0-24 and devices start at 27, with two rows of
  // details (14 and 15) under them. The buttons share row 17 and end flush right: OK 30-44,
  // Advanced 45-60, Cancel 61-73.
  const int32_t w = kDialogWidth - 2, h = kDialogHeight - 2;
  helpId = 11;
  tasks = static_cast<TaskList*>(DialogInsertControl(
      this, new TaskList(this, DialogClientToOwn(this, MakeRect(0, 0, kTaskListWidth, h - 1)), TextPtr(kTaskTexts))));
  tasks->helpId = 11;
  devices = static_cast<DeviceList*>(DialogInsertControl(
      this, new DeviceList(this, DialogClientToOwn(this, MakeRect(kTaskListWidth + 2, 0, w, h - 4)), &state)));
  devices->helpId = 15;
  details = DlgAddStaticTextW(this, MakeRect(kTaskListWidth + 2, h - 4, w, h - 2), detailsText);
  details->helpId = 9;
  ok = DlgAddButtonDefault(this, MakeRect(w - 44, h - 1, w - 29, h), kMsgOk, kCmdOk);
  advanced = DlgAddButton(this, MakeRect(w - 29, h - 1, w - 13, h), kMsgSelectDiskAdvanced, 0, kCmdAdvanced);
  cancel = DlgAddButton(this, MakeRect(w - 13, h - 1, w, h), kMsgCancel, 0, kCmdCancel);
  ok->helpId = advanced->helpId = cancel->helpId = 12;
}

SelectDiskTaskDialog::~SelectDiskTaskDialog() {
  ReleaseCandidate();
  ClearRows();
}

void SelectDiskTaskDialog::BindData(void* data, uint32_t size) {
  uint16_t request = 0;
  // Missing or short data counts as request 0: no extra tasks, and the write choice comes from the
  // settings.
  if (data && size >= sizeof(SelectDiskRecord)) request = static_cast<SelectDiskRecord*>(data)->request;
  openCaption = request & kSelectOpenCaption;
  Dialog::BindData(data, size);
  ControlSetEnabled(false, ok);
  visibleTaskCount = baseTaskCount + ((request & kSelectOfferRaid) ? 1 : 0) + ((request & kSelectOfferCopy) ? 1 : 0);
  ClearRows();
  ListSetItemCount(devices, 0);
  state.focusedRow = -1;
  state.candidateValid = false;
  busy = 0;
  // kSelectForWriting counts only together with kSelectWriteGiven: 0x600 describes for writing,
  // 0x400 does not, and 0x200 alone leaves it to the settings.
  describeForWriting = (request & kSelectWriteGiven) ? (request & kSelectForWriting) != 0
                                                     : DevSettings().devopenEditMode != 0;
  ok->SetText(openCaption ? kMsgOpen : kMsgOk, false);
  DialogApplyPlacement(this);
}

void SelectDiskTaskDialog::Unbind() {
  ClearRows();
  state.rowCount = 0;
  Dialog::Unbind();
}

void SelectDiskTaskDialog::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand) OnCommand(event);
  // A command that OnCommand has used up is cleared to kEventNone and must not reach the base
  // class as well.
  if (event.kind != kEventNone) Dialog::OnEvent(event);
}

// A case that breaks consumes the event; one that returns leaves it for Dialog::OnEvent.
void SelectDiskTaskDialog::OnCommand(UiEvent& event) {
  const View* from = NoticeSender(event);
  switch (event.code()) {
    case kCmdDialogOpened: Opened(); return;
    case kCmdRefreshDevices:
      RefreshDeviceList(SelectDiskValues().lastUnit);
      DialogFocusControl(this, state.rowCount > 0 && devices->focused >= 0 ? static_cast<View*>(devices) : tasks);
      break;
    case kCmdOpenImages: OpenImageFiles(); break;
    case kCmdAdvanced:
      // focusedRow is set only once a description was attempted, so Advanced opens even for a unit
      // whose description failed, but not without a unit.
      if (state.focusedRow >= 0) RunAdvanced(*this);
      break;
    case kCmdChooseTask:
    case kCmdActivateTask: TaskChosen(int32_t(event.info())); break;
    case kCmdTaskMoved:
    case kCmdTaskMovedKeys: TaskMoved(); break;
    case kCmdValueChanged:
      if (from == tasks && tasks->lastToggled >= 0) ViewPostCommand(this, kCmdChooseTask, uintptr_t(tasks->lastToggled));
      return;
    case kCmdListFocusChanged:
      if (from == devices) DeviceFocusMoved();
      return;
    default: return;
  }
  UiEventClear(event, this);
}

// Selects the remembered task without filling the list, then has kCmdRefreshDevices fill it with
// the remembered unit preferred. On the first run lastTask is -2: the focus goes to row 1, but
// state.current stays kTaskNone and no devices are enumerated until the user picks a task.
void SelectDiskTaskDialog::Opened() {
  tasks->quiet = true;
  ListSetItemCount(tasks, visibleTaskCount);
  tasks->quiet = false;
  SelectTask(SelectDiskValues().lastTask, false, true);
  ControlSetEnabled(true, devices);
  SetText(kMsgSelectDiskTitle, false);
  ControlSetEnabled(true, advanced);
  ViewSendCommand(this, kCmdRefreshDevices, 0);
}

void SelectDiskTaskDialog::SetTaskMarks() {
  for (int32_t i = 0; i < visibleTaskCount; ++i)
    tasks->SetMark(i, TaskCode(i) == state.current ? kTaskMarkCurrent : kTaskMarkShown);
  ListRedrawItems(tasks, 0, visibleTaskCount);
}

// Takes a list index, or the code -1 for images. refresh empties and refills the device list;
// moveFocus is for callers whose task is not focused yet.
void SelectDiskTaskDialog::SelectTask(int32_t index, bool refresh, bool moveFocus) {
  if (index == -1) index = kImagesIndex;
  // A remembered task may not be offered this time; row 1 takes its place.
  if (index >= visibleTaskCount) index = 1;
  if (moveFocus) {
    // Without quiet the move would come back as kCmdTaskMoved. On the first run that would find
    // row 1 differing from kTaskNone and start enumerating unasked.
    tasks->quiet = true;
    ListFocusItem(tasks, index < 0 ? 1 : index, true);
    tasks->quiet = false;
  }
  if (refresh) {
    ClearRows();
    ListSetItemCount(devices, 0);
  }
  state.current = TaskCode(index);
  SetTaskMarks();
  // RAID and Copy have no devices to list, so choosing one closes the dialog; SelectDiskDialog
  // reads the choice from state.current.
  if (refresh && IsTask(state.current)) {
    EndModal(kCmdOk);
    return;
  }
  SelectDiskMemory& memory = SelectDiskValues();
  // The first pick is remembered even if the dialog is then cancelled. After that only EndModal
  // replaces it, with the task of an accepted device.
  if (memory.lastTask == kTaskNone && index >= 0 && index < kTaskRaid) memory.lastTask = state.current;
  if (!refresh) return;
  RefreshDeviceList(-1);
  // With nothing but the "open" row listed, the file dialog comes up at once, unless one is
  // already running.
  if (state.current == kTaskImages && state.rowCount <= 1 && busy == 0) ViewPostCommand(this, kCmdOpenImages, 0);
}

void SelectDiskTaskDialog::TaskChosen(int32_t index) {
  const int32_t code = TaskCode(index);
  if (code != state.current)
    SelectTask(index, true, true);
  else
    SetTaskMarks();
}

void SelectDiskTaskDialog::TaskMoved() {
  const int32_t item = tasks->focused;
  if (item >= 0 && TaskCode(item) != state.current) SelectTask(item, true, false);
}

// Asks only under Windows, and only for the ATA and DOS interfaces; elsewhere the answer is yes
// without a question.
bool SelectDiskTaskDialog::ConfirmInterface(int32_t interface) {
  if (!IsWindowsRunning()) return true;
  if (interface == int32_t(DevInterface::Ata)) return Yes(MsgBoxId(this, kMsgAtaUnderWindows, kFlagsAtaUnderWindows));
  if (interface == int32_t(DevInterface::Dos)) return Yes(MsgBoxId(this, kMsgDosUnderWindows, kFlagsDosUnderWindows));
  return true;
}

// Rebuilds the list for the current task and focuses the row of preferredUnit; a negative value
// prefers none. The unit is taken by value because callers pass state.candidate.unit, which may
// change in here.
void SelectDiskTaskDialog::RefreshDeviceList(int32_t preferredUnit) {
  if (state.current == kTaskNone) return;
  ControlSetEnabled(false, advanced);
  ControlSetEnabled(false, ok);
  ReleaseCandidate();
  state.focusedRow = -1;
  ClearRows();
  ListSetItemCount(devices, 0);
  if (IsTask(state.current)) return;
  // A refusal leaves rowCount at 0 from ClearRows, and the rest runs as for an empty list.
  if (ConfirmInterface(state.current)) {
    OpStackPush(kOpTraceEnumerate, true, uint64_t(int64_t(state.current)));
    int32_t defaultUnit = -1;
    state.rowCount = DevEnumUnits(DevInterface(state.current), state.units, &defaultUnit);
    OpStackPush(kOpTraceEnumerate, false, 0);
  }
  ListSetItemCount(devices, state.rowCount);
  if (state.rowCount == 0) {
    state.candidate.unit = -1;
  } else if (preferredUnit >= 0) {
    for (int32_t row = 0; row < state.rowCount; ++row) {
      if (state.units[row] != preferredUnit) continue;
      ListFocusItem(devices, row, true);
      break;
    }
    // If the focus notice has already led to a description, focusedRow equals the focused row and
    // the unit is not described twice.
    if (devices->focused != state.focusedRow) DescribeFocusedDevice(-1, kDescribeFlags);
  }
  // Without a focused unit nothing else would replace the details of the previous device.
  if (devices->focused < 0 || ListedRowUnit(devices->focused) < 0) ShowDeviceDetails();
  if (state.current != kTaskImages && state.rowCount == 0) MsgBoxId(this, kMsgNoDevices, kFlagsError);
}

int32_t SelectDiskTaskDialog::ListedRowUnit(int32_t row) const {
  return row >= 0 && row < state.rowCount ? state.units[row] : -1;
}

void SelectDiskTaskDialog::DeviceFocusMoved() { DescribeFocusedDevice(-1, kDescribeFlags); }

// Replaces the candidate with a description of the focused row. accessChoice -1 lets the probe
// pick the method; 0 or more asks for that method and carries the edited I/O parameters over.
void SelectDiskTaskDialog::DescribeFocusedDevice(int32_t accessChoice, uint32_t flags) {
  if (state.candidateValid) {
    IoParams kept;
    // Set aside before the release and put back before DevDescribeUnit, so that retries set to 7
    // are still 7 under the new method.
    if (accessChoice >= 0) kept = state.candidate.ioParams;
    ReleaseCandidate();
    if (accessChoice >= 0) state.candidate.ioParams = kept;
  } else {
    // With no valid candidate there are no edited parameters to carry over, and the forced method
    // is dropped too.
    accessChoice = -1;
  }
  state.focusedRow = -1;
  const int32_t row = devices->focused;
  const int32_t unit = ListedRowUnit(row);
  if (unit < 0) {
    state.candidate.unit = unit;
    ShowDeviceDetails();
    ControlSetEnabled(false, advanced);
    // A listed row without a unit still enables OK, since EndModal can open the file dialog from
    // it; Advanced needs a unit.
    ControlSetEnabled(row >= 0, ok);
    return;
  }
  // The caller's flags count only with a forced method; otherwise describeForWriting decides.
  if (accessChoice == -1) flags = describeForWriting ? kDescribeForWriting : kDescribeFlags;
  // A refusal returns with focusedRow still -1 and no candidate, so the unit is not touched.
  if (state.current == int32_t(DevInterface::Ata) && !Yes(MsgBoxId(this, kMsgAtaConflict, kFlagsYesNo))) return;
  state.focusedRow = row;
  state.candidateValid = DevDescribeUnit(state.candidate, DevInterface(state.current), accessChoice, unit, flags);
  if (state.candidateValid) UpdateDeviceRowText();
  ControlSetEnabled(true, ok);
  ControlSetEnabled(true, advanced);
  ShowDeviceDetails();
}

void SelectDiskTaskDialog::ShowDeviceDetails() {
  if (!state.candidateValid) {
    // Clears figures left by an earlier device. RunAdvanced relies on the zeros:
    // SetGeometryDefaults fills only those.
    state.candidate.capacity = {};
    state.candidate.geometry = {};
  }
  const int32_t unit = ListedRowUnit(devices->focused);
  detailsText[0] = 0;
  // An interface's unit gets details even when its description failed; an image, whose task code
  // is negative, only when described.
  if (state.candidateValid || (state.current >= 0 && unit >= 0))
    DevDetailsTextOpt(state.current, unit, state.candidateValid ? &state.candidate : nullptr, detailsText, 96);
  details->SetText(TextPtr(detailsText), true);
}

// Caches a line made from the full descriptor, which GetCellText then prefers. Images are left out
// because their rows show names. The buffer is made once per row and lives until ClearRows.
void SelectDiskTaskDialog::UpdateDeviceRowText() {
  const int32_t row = state.focusedRow;
  if (!state.candidateValid || state.current < 0 || ListedRowUnit(row) < 0) return;
  if (!state.rowTexts[row]) state.rowTexts[row].reset(new char16_t[kDeviceRowUnits]());
  DevDescribeLine(state.current, state.units[row], &state.candidate, state.rowTexts[row].get(), kDeviceRowUnits - 1);
  ListRedrawItem(devices, row);
}

// candidateValid marks ownership of the reference, so repeated calls release it only once.
void SelectDiskTaskDialog::ReleaseCandidate() {
  if (!state.candidateValid) return;
  DescRelease(state.candidate);
  state.candidateValid = false;
}

void SelectDiskTaskDialog::ClearRows() {
  for (auto& text : state.rowTexts) text.reset();
  state.rowCount = 0;
}

void SelectDiskTaskDialog::OpenImageFiles() {
  // The file dialog is modal and commands can arrive while it runs; busy keeps a second one from
  // opening on top.
  if (busy) return;
  std::unique_ptr<char16_t[]> answer(new char16_t[kFileAnswerUnits]());
  if (SelectDiskState* shared = SelectDiskStatePtr()) {
    const int32_t n = DirectoryLength(shared->imagePath);
    std::memcpy(answer.get(), shared->imagePath, size_t(n) * sizeof(char16_t));
  }
  ++busy;
  const bool chosen =
      SelectDiskFileDialogHook(this, kImageMasks, kMsgImageTitle, kFileDlgMulti, answer.get(), kFileAnswerUnits);
  --busy;
  if (!chosen) return;
  const char16_t* folder = answer.get();
  int32_t at = 0;
  while (folder[at]) ++at;
  // The answer is a folder, a NUL, then names. "D:\img" followed by "a.bin" and "b.img" adds
  // D:\img\a.bin and D:\img\b.img. An empty first name means the folder part is itself one whole
  // path.
  const char16_t* name = folder + at + 1;
  int32_t last = -1;
  if (!*name) {
    last = ImageListAdd(folder);
  } else {
    char16_t path[kDevPathUnits];
    for (; *name; name += std::char_traits<char16_t>::length(name) + 1) {
      const size_t nameLength = std::char_traits<char16_t>::length(name);
      // A root folder ends in its backslash already.
      const size_t join = (at > 0 && folder[at - 1] == u'\\') ? 0 : 1;
      // A joined path that doesn't fit names another file: skip it.
      if (size_t(at) + join + nameLength >= size_t(kDevPathUnits)) continue;
      std::memcpy(path, folder, size_t(at) * sizeof(char16_t));
      if (join) path[at] = u'\\';
      // Copies the name's NUL too; the length test above used >= to leave room for it.
      std::memcpy(path + at + join, name, (nameLength + 1) * sizeof(char16_t));
      const int32_t added = ImageListAdd(path);
      if (added >= 0) last = added;
    }
  }
  // The last image added gets the focus. If none could be added, the list stays as it was.
  if (last >= 0) RefreshDeviceList(last);
}

// Tells whether OK should act on the focused task instead of the device. A described device wins
// while the device list is the current control.
bool SelectDiskTaskDialog::OtherTaskFocused() const {
  const int32_t item = tasks->focused;
  if (item < 0 || item >= visibleTaskCount || TaskCode(item) == state.current) return false;
  return !(state.candidateValid && current == devices);
}

bool SelectDiskTaskDialog::ImageRowFocused() const {
  // Row 0 is the "open" entry; no focused row (-1) is treated the same.
  return state.current == kTaskImages && devices->focused <= 0;
}

bool SelectDiskTaskDialog::CheckChosenDevice(bool refreshOnFailure) {
  bool passed = false;
  // The capacity check runs before candidateValid is tested and is told its value, so it also sees
  // an undescribed device, but such a device cannot pass.
  if (devices->focused >= 0 && DeviceCapacityCheck(this, state.candidateValid, state.candidate) &&
      state.candidateValid) {
    const DevAccessMethod m = state.candidate.accessMethod;
    // Direct ATA or ATAPI access needs the user's consent, whichever interface the device was
    // listed under.
    passed = (m != DevAccessMethod::AtaDirect && m != DevAccessMethod::AtapiDirect) ||
             Yes(MsgBoxId(this, kMsgAtaConflict, kFlagsYesNo));
  }
  if (!passed && refreshOnFailure) RefreshDeviceList(state.candidate.unit);
  return passed;
}

// Tests the cases in the same order as EndModal, so the device is checked only when OK would
// really accept it.
bool SelectDiskTaskDialog::CommandAllowed(uint16_t command) {
  if (command != kCmdOk) return Dialog::CommandAllowed(command);
  if (IsTask(state.current) || OtherTaskFocused()) return true;
  if (ImageRowFocused()) return busy == 0;
  return CheckChosenDevice(true);
}

// Does not always close: OK on another device task switches to it, OK on the "open" row brings up
// the file dialog, and OK without a valid candidate does nothing.
void SelectDiskTaskDialog::EndModal(uint16_t command) {
  if (command != kCmdOk) {
    ReleaseCandidate();
    Dialog::EndModal(command);
    return;
  }
  if (IsTask(state.current)) {
    ReleaseCandidate();
    Dialog::EndModal(command);
    return;
  }
  if (OtherTaskFocused()) {
    const int32_t item = tasks->focused;
    if (IsTask(TaskCode(item))) {
      // Stored before closing, because SelectDiskDialog reads the chosen task from here.
      state.current = TaskCode(item);
      ReleaseCandidate();
      Dialog::EndModal(command);
      return;
    }
    if (!(item == kImagesIndex && state.current == kTaskImages)) {
      SelectTask(item, true, false);
      DialogFocusControl(this, devices);
      return;
    }
  }
  if (ImageRowFocused()) {
    if (busy == 0) ViewPostCommand(this, kCmdOpenImages, 0);
    return;
  }
  if (!state.candidateValid) return;
  // The candidate is deliberately not released on this path: SelectDiskDialog takes it over.
  SelectDiskValues().lastUnit = state.candidate.unit;
  SelectDiskValues().lastTask = state.current;
  Dialog::EndModal(command);
}

// After a cancel the request word keeps its value; after OK it is 0 or the bit of the chosen task.
// EndModal releases the candidate for a task, so device and task do not come back together.
bool SelectDiskDialog(View* owner, uint16_t* request, DeviceDescriptor* out) {
  if (!g_dialog) g_dialog = new SelectDiskTaskDialog();
  SelectDiskRecord record{*request, out};
  if (DialogExecute(owner, g_dialog, &record, sizeof record) != kCmdOk) return false;
  *request = 0;
  DeviceListState& state = g_dialog->state;
  if (state.candidateValid) {
    *out = state.candidate;  // the reference passes to the caller
    // Clearing the flag keeps the kept dialog from releasing a reference that now belongs to the
    // caller.
    state.candidateValid = false;
    return true;
  }
  if (state.current == kTaskRaid) {
    *request = kSelectOfferRaid;
    return true;
  }
  if (state.current == kTaskCopy) {
    *request = kSelectOfferCopy;
    return true;
  }
  return false;
}

// Also fine when no dialog was made; the next SelectDiskDialog makes a new one.
void SelectDiskDialogFree() {
  delete g_dialog;
  g_dialog = nullptr;
}

}  // namespace zova
