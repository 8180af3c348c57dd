/*
 * Runs a resizable modal dialog over a scanner's fragment list and turns its boxes, menu and
 * commands into changes of the list's criteria and marks. Bind copies the caller's selection into
 * the list, user actions edit that copy, and EndModal writes the rows and criteria back. The marks
 * themselves sit in the scan table that the copy points to, so they change at once and undoing
 * them takes a snapshot made before the run. Events arrive in OnEvent, which passes box notices to
 * their handlers and commands to Command; a change of criteria then goes through Rebuild, which
 * also refreshes the status line. The dialog object outlives a single run, so Bind has to reset
 * whatever the previous run left in it.
 */
#include "scan/ui/fs_fragments_dialog.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/screen.h"
#include "partition/fs_facts.h"
#include "scan/scan_module.h"
#include "scan/scan_table.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 80, kHeight = 22;
constexpr int32_t kWideScreen = 84, kTallScreen = 28;
constexpr int32_t kFrameTrim = 2;  // "dlgframe=" is on by default
// Boxes are placed in pairs, one above the other, and this is the distance from one pair to the
// next. Seven boxes make four columns of 18, 72 cells, which fits the 76 client cells of the
// smallest dialog.
constexpr int32_t kBoxPairStep = 18;
constexpr int32_t kBottomRows = 4;  // status, two rows of boxes, the buttons
// Save opens the range of commands that Command passes on to the scanner, so it needs no case of
// its own there.
constexpr uint16_t kScannerCommandFirst = kCmdFragSave;
constexpr int32_t kTitleUnits = 256;
// Bits of the value a scanner returns from FragmentListCommand; both may be set together.
constexpr uint32_t kResultRebuild = 0x01;
constexpr uint32_t kResultSetBoxes = 0x02;
// The expert tools are not translated.
const char kMoreTitle[] = "More...";

// The title of a box a scanner leaves unnamed: empty, and long enough that a
// box reading its texts never takes it for a list's header.
constexpr char kUntitled[4] = {};
// Indexed by box, in the same order as kFsClassOfBox. The last entry has to stay the small class,
// because Bind shows and hides the last box as that one.
const TextArg kBoxTitles[kFsClassBoxes] = {kMsgFragClassBest,       kMsgFragClassCorrect,  kMsgFragClassRelated,
                                           kMsgFragClassUnknown,    kMsgFragClassExtraneous, kMsgFragClassDisabled,
                                           kMsgFragClassSmall};

// One check box with the text of a message id.
Cluster* AddBox(Dialog* dialog, const Rect& r, uint32_t flags, TextArg text) {
  return DlgAddCluster(dialog, r, flags, 1, text);
}

// sector * bytes per sector, within the positions a record can hold.
int64_t SectorToBytes(int64_t sector, int64_t bytes) {
  // The product of two 64-bit values can leave the 64-bit range, so it is formed in 128 bits and
  // clamped. Sector 2^60 at 512 bytes would be 2^69 and becomes the largest int64_t.
  const __int128 v = __int128(sector) * bytes;
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

// Appends at n and returns the new length, so calls can be chained. The capacity includes the
// terminating zero: text that does not fit is cut, and a null text adds nothing. As the zero is
// written in either case, n must be below the capacity on entry.
int32_t AppendWide(char16_t* out, int32_t n, int32_t capacity, const char16_t* text) {
  for (; text && *text && n + 1 < capacity; ++text) out[n++] = *text;
  out[n] = 0;
  return n;
}

struct SortEntry {
  TextArg text;
  int32_t column;
};
// The column doubles as the command's offset from kCmdFragSortFirst, and Command subtracts it
// again. The order here is just the order in the menu.
constexpr SortEntry kSortEntries[] = {
    {kMsgFragSortNumber, kFsColumnRecord},         {kMsgFragSortPosition, kFsColumnPosition},
    {kMsgFragSortFileNumber, kFsColumnNumber},     {kMsgFragSortLength, kFsColumnLength},
    {kMsgFragSortMaxFiles, kFsColumnMaxFiles},     {kMsgFragSortMaxCluster, kFsColumnMaxCluster},
    {kMsgFragSortReferences, kFsColumnReferences}, {kMsgFragSortVolumePosition, kFsColumnVolumeStart},
    {kMsgFragSortQuality, kFsColumnCheck},
};

}  // namespace

// The owner may be null; the boxes then carry the common titles and all of them can be changed.
FsFragmentsDialog::FsFragmentsDialog(ScanModuleBase* owner)
    : Dialog(MakeRect(0, 0, kWidth, kHeight), kMsgFsFragments, 0), scanner(owner) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  // A screen of at least 84 by 28 is nearly filled, a smaller one gets the fixed size. A 100 by 40
  // screen gives 96 by 35, or 94 by 33 after the frame trim; 80 by 25 gives 78 by 20.
  int32_t width = ScreenColumns() >= kWideScreen ? ScreenColumns() - 4 : kWidth;
  int32_t height = ScreenRows() >= kTallScreen ? ScreenRows() - 5 : kHeight;
  width -= kFrameTrim;
  height -= kFrameTrim;
  SetBounds(MakeRect(0, 0, width, height));
  const int32_t w = width - 2, h = height - 2;
  list = static_cast<FsFragmentList*>(
      DialogInsertControl(this, new FsFragmentList(this, DialogClientToOwn(this, MakeRect(0, 0, w, h - kBottomRows)))));
  // UpdateStatus rewrites this buffer in place and just redraws the control, so the buffer is a
  // member and lives as long as the dialog.
  status = DlgAddStaticTextW(this, MakeRect(0, h - kBottomRows, w, h - kBottomRows + 1), statusText);
  // A scanner may name the classes its own way; a class it leaves
  // unnamed has a box nobody can change.
  const FsFacts* facts = owner ? FsFactsOfScanKind(owner->kind) : nullptr;
  // An empty span means the scanner has no titles of its own, which is different from a span
  // holding zeros.
  const std::span<const uint16_t> own = facts ? facts->fragmentClassTitles : std::span<const uint16_t>{};
  for (int32_t b = 0; b < kFsClassBoxes; ++b) {
    const int32_t x = (b / 2) * kBoxPairStep, y = h - 3 + b % 2;
    // A zero entry or a span too short to reach the box leaves the class unnamed. With titles at
    // 0, 1, 3 and 4 and zeros elsewhere, classless becomes 0x64, bits 2, 5 and 6.
    const bool named = own.empty() || (size_t(b) < own.size() && own[size_t(b)] != 0);
    const TextArg title = own.empty() ? kBoxTitles[b] : named ? TextArg(own[size_t(b)]) : TextPtr(kUntitled);
    boxes[size_t(b)] = AddBox(this, MakeRect(x, y, x + kBoxPairStep - 1, y + 1), kClusterThreeState, title);
    if (!named) classless |= 1u << b;
  }
  for (int32_t b = 0; b < kFsClassBoxes; ++b) ControlSetEnabled(!(classless & (1u << b)), boxes[size_t(b)]);
  DlgAddButton(this, MakeRect(0, h - 1, 12, h), kMsgFragMenu, 0, kCmdFragMenu);
  DlgAddButton(this, MakeRect(15, h - 1, 27, h), kMsgFragDefault, 0, kCmdFragDefault);
  filter = AddBox(this, MakeRect(31, h - 1, 45, h), kClusterCheckBoxes, kMsgFragFilter);
  close = DlgAddButtonDefault(this, MakeRect(w - 12, h - 1, w, h), kMsgOk, kCmdOk);
}

void FsFragmentsDialog::Bind(ScanFragmentSelection& selection) {
  bound = &selection;
  list->selection = selection;
  // Kept so that the default choice can return to the sort order the dialog opened with.
  savedSort = selection.criteria.sortColumn;
  char16_t title[kTitleUnits] = {};
  // The returned length is where the next part of the title is appended.
  int32_t n = scanner ? scanner->GetName(title, kTitleUnits) : 0;
  n = AppendWide(title, n, kTitleUnits, u" - ");
  if (selection.title[0]) {
    n = AppendWide(title, n, kTitleUnits, selection.title);
    n = AppendWide(title, n, kTitleUnits, u" - ");
  }
  char16_t name[kTitleUnits] = {};
  TextCopyWide(name, kMsgFsFragments, kTitleUnits - 1);
  AppendWide(title, n, kTitleUnits, name);
  SetText(TextPtr(title), true);
  // The wording depends on the selection, but the button sends kCmdOk in both cases.
  close->SetText(selection.hasTitle ? kMsgOk : kMsgClose, false);
  Cluster* small = boxes[size_t(kFsClassBoxes - 1)];
  ControlSetVisible(selection.smallPending, small);
  // Repeated on each Bind, since the next selection may differ in smallPending. An unnamed class
  // stays disabled even when small fragments are pending.
  ControlSetEnabled(selection.smallPending && !(classless & (1u << (kFsClassBoxes - 1))), small);
  list->hideUnmarked = false;
  list->markRemoved = false;
  // The flag serves one Bind and is cleared before the rebuild, so a later Bind does not inherit
  // it.
  if (rebuildOnBind) {
    rebuildOnBind = false;
    list->Rebuild(false, 0);
  } else {
    // The rows are taken as the selection brought them; the list just has to learn the sort mark
    // and the count. The mark goes on a display column, which can differ from the data column held
    // in the criteria.
    ListSetSortMark(list, list->DisplayColumn(selection.criteria.sortColumn), selection.criteria.descending);
    ListSetItemCount(list, int32_t(selection.rows.size()));
  }
  SetBoxes();
  UpdateStatus();
}

// The criteria are the source and the boxes their picture. Call this after any change of criteria
// that did not come from the boxes, and after those that did, as one box can move another.
void FsFragmentsDialog::SetBoxes() {
  const FsFragmentCriteria& c = list->selection.criteria;
  for (int32_t b = 0; b < kFsClassBoxes; ++b)
    ClusterSetValue(boxes[size_t(b)], FsFragmentsDialogClassState(c, kFsClassOfBox[b]));
  ClusterSetValue(filter, c.filterOn ? 1 : 0);
}

void FsFragmentsDialog::UpdateStatus() {
  const ScanTable* t = list->selection.table;
  int32_t marked = t ? t->markedCount : 0;
  // Small fragments have a count of their own and are marked as a whole by defaultMark. With 5
  // marked, 3 small and defaultMark set, the line shows 8 marked.
  if (t && t->defaultMark) marked += t->smallCount;
  ArgRecord args;
  args.i32(marked).i32(int32_t(list->selection.rows.size()));
  FormatWide(statusText, "%l (%l)", args, kFsFragmentsStatusUnits - 1);
  ViewRedraw(status);
}

// Pairs the list's rebuild with the status line, because a rebuild can change both the marks and
// the number of rows. With reset the marks are set anew from the criteria; unmark holds the class
// bits that lose theirs.
void FsFragmentsDialog::Rebuild(bool reset, uint32_t unmark) {
  list->Rebuild(reset, unmark);
  UpdateStatus();
}

void FsFragmentsDialog::EndModal(uint16_t command) {
  // This runs for every ending command, Cancel included; ShowFsFragmentsDialog puts back
  // afterwards what has to be undone. The marks need no copy, since both selections point to the
  // same table.
  if (bound) {
    bound->rows = list->selection.rows;
    bound->criteria = list->selection.criteria;
    bound->smallPending = list->selection.smallPending;
  }
  Dialog::EndModal(command);
}

void FsFragmentsDialog::BoxChanged(const View* from) {
  for (int32_t b = 0; b < kFsClassBoxes; ++b) {
    if (from != boxes[size_t(b)]) continue;
    FsFragmentCriteria& c = list->selection.criteria;
    // Updates the criteria and may also change hideUnmarked. Hiding the best class with 0x22C
    // marked takes Correct along: 0x24 stays marked and unmark is 0x208.
    const FsClassBoxChange change =
        FsFragmentClassBoxChanged(c, kFsClassOfBox[b], ClusterGetValue(boxes[size_t(b)]), list->hideUnmarked);
    Rebuild(change.reset, change.unmark);
    // The change can reach a second class, such as Best following Correct, so all boxes are set
    // again.
    SetBoxes();
    return;
  }
}

void FsFragmentsDialog::FilterToggled() {
  FsFragmentCriteria& c = list->selection.criteria;
  // Switching the filter off sets the marks anew; switching it on leaves that to the check box in
  // the bounds dialog.
  bool reset = true;
  if (ClusterGetValue(filter) & 1) {
    const uint32_t sector = list->selection.state ? list->selection.state->sectorBytes : 0;
    bool checked = true;
    if (!FsFragmentFilterDialog(this, c, kMsgFragUpdateMarks, sector, checked, false)) {
      // The box has already flipped by the time the notice arrives, so a cancelled bounds dialog
      // has to turn it back to match the criteria.
      ClusterSetValue(filter, c.filterOn ? 1 : 0);
      return;
    }
    c.filterOn = true;
    reset = checked;
  } else {
    c.filterOn = false;
  }
  Rebuild(reset);
}

void FsFragmentsDialog::OpenMenu() {
  ScanFragmentSelection& s = list->selection;
  Menu* menu = MenuNew();
  if (!menu) return;
  MenuAddItem(menu, kMsgFragDefaultChoice, int16_t(kCmdFragDefault));
  MenuAddSeparator(menu);
  const FsFacts* facts = scanner ? FsFactsOfScanKind(scanner->kind) : nullptr;
  if (facts && facts->fragmentUnmarking) {
    MenuAddItem(menu, kMsgFragUnmarkDuplicates, int16_t(kCmdFragUnmarkDuplicates));
    MenuAddItem(menu, kMsgFragUnmarkIntersections, int16_t(kCmdFragUnmarkIntersections));
    if (s.hasTitle) MenuAddItem(menu, kMsgFragUnmarkBaseMft, int16_t(kCmdFragUnmarkBaseMft));
  }
  MenuAddItem(menu, kMsgFragMarkAll, int16_t(kCmdFragMarkAll));
  MenuAddItem(menu, kMsgFragUnmarkAll, int16_t(kCmdFragUnmarkAll));
  MenuAddItem(menu, kMsgFragMarkSpecified, int16_t(kCmdFragMarkSpecified));
  MenuAddItem(menu, kMsgFragUnmarkSpecified, int16_t(kCmdFragUnmarkSpecified));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgFragHideUnmarked, int16_t(kCmdFragHideUnmarked));
  // After a mark was removed by hand, the list can still hold rows that hiding would drop. Neither
  // Hide nor Show is checked then, and choosing Hide again brings the list up to date.
  MenuCheckCommand(menu, int16_t(kCmdFragHideUnmarked), list->hideUnmarked && !list->markRemoved);
  MenuAddItem(menu, kMsgFragShowUnmarked, int16_t(kCmdFragShowUnmarked));
  MenuCheckCommand(menu, int16_t(kCmdFragShowUnmarked), !list->hideUnmarked);
  MenuAddItem(menu, kMsgFragFilterMenu, int16_t(kCmdFragFilter));
  if (Menu* sort = MenuNew()) {
    for (const SortEntry& e : kSortEntries) MenuAddItem(sort, e.text, int16_t(kCmdFragSortFirst + e.column));
    // A negative column means the rows are unsorted, and no entry gets the radio mark.
    if (s.criteria.sortColumn >= 0)
      MenuCheckRadioRange(sort, int16_t(kCmdFragSortFirst), int16_t(kCmdFragSortLast),
                          int16_t(kCmdFragSortFirst + s.criteria.sortColumn));
    MenuAddSubmenu(menu, sort, kMsgSortByColumn);
  }
  if (s.hasTitle || s.candidate) {
    MenuAddSeparator(menu);
    if (s.hasTitle) {
      MenuAddItem(menu, kMsgFragLoad, int16_t(kCmdFragLoad));
      // Load and Save start disabled, and the scanner turns them on through the context's enable
      // list below.
      MenuEnableCommand(menu, int16_t(kCmdFragLoad), false);
    }
    if (s.candidate) {
      MenuAddItem(menu, kMsgFragSave, int16_t(kCmdFragSave));
      MenuEnableCommand(menu, int16_t(kCmdFragSave), false);
    }
  }
  if (scanner) {
    FragmentListContext context;
    context.selection = &s;
    // Asks the scanner to describe its menu: it fills the enable list and the items. This comes
    // after the dialog's own items were added, so that there are entries for the enable list to
    // act on.
    scanner->FragmentListCommand(this, kCmdFragScannerItems, context);
    for (const uint16_t command : context.enable) MenuEnableCommand(menu, int16_t(command), true);
    // The scanner's own tools, as a submenu of their own.
    Menu* more = context.items.empty() ? nullptr : MenuNew();
    for (const ScanMenuItem& item : context.items) {
      if (!more) break;
      MenuAddItem(more, item.text, int16_t(item.command));
      if (!item.enabled) MenuEnableCommand(more, int16_t(item.command), false);
    }
    if (more) MenuAddSubmenu(menu, more, TextPtr(kMoreTitle));
  }
  Point at;
  // Opens the menu at the focused row as it appears on screen. Row 12 in a list scrolled by 10
  // with one header row gives y = 3; without a focused row the first line below the header is
  // used.
  ViewMakeGlobal(list, Point{1, std::max(0, list->focused - list->delta.y) + list->headerRows}, at);
  // The focus is clamped first, because a negative index would turn into a huge unsigned value.
  PopupMenuRun(this, at, menu, 0, uintptr_t(std::max(list->focused, 0)));
}

void FsFragmentsDialog::Command(uint16_t command) {
  FsFragmentCriteria& c = list->selection.criteria;
  switch (command) {
    case kCmdFragMenu: OpenMenu(); return;
    case kCmdFragStatus: UpdateStatus(); return;
    case kCmdFragDefault: {
      const ScanFragmentSelection& s = list->selection;
      FsFragmentCriteriaInit(c, &s.saved, s.table, s.candidateIndex);
      // Has to follow the init, which fills the criteria as a whole; the sort column is then the
      // one from Bind.
      c.sortColumn = savedSort;
      list->hideUnmarked = false;
      SetBoxes();
      Rebuild(true);
      return;
    }
    case kCmdFragMarkAll:
    case kCmdFragUnmarkAll:
      list->MarkAll(command == kCmdFragMarkAll);
      UpdateStatus();
      return;
    case kCmdFragFilter: {
      const uint32_t sector = list->selection.state ? list->selection.state->sectorBytes : 0;
      bool checked = true;
      if (!FsFragmentFilterDialog(this, c, kMsgFragUpdateMarks, sector, checked, false)) return;
      // Confirming the bounds switches the filter on even if its box was off, hence the SetBoxes
      // call below.
      c.filterOn = true;
      list->hideUnmarked = false;
      SetBoxes();
      Rebuild(checked);
      return;
    }
    case kCmdFragMarkSpecified:
    case kCmdFragUnmarkSpecified: {
      const bool mark = command == kCmdFragMarkSpecified;
      // A separate set of criteria: these bounds serve a single marking pass and leave the list's
      // own filter as it is.
      FsFragmentCriteria bounds;
      const uint32_t sector = list->selection.state ? list->selection.state->sectorBytes : 0;
      bool checked = true;
      if (!FsFragmentFilterDialog(this, bounds, mark ? kMsgFragMarkSpecifiedTitle : kMsgFragUnmarkSpecifiedTitle,
                                  sector, checked, true))
        return;
      list->MarkSpecified(bounds, mark);
      UpdateStatus();
      return;
    }
    case kCmdFragLoad:
      // The caller loads: the file's fragments go into a table of the
      // volume's own, not into the scan's that these rows show.
      EndModal(kCmdFragLoad);
      return;
    case kCmdFragHideUnmarked:
    case kCmdFragShowUnmarked:
      list->hideUnmarked = command == kCmdFragHideUnmarked;
      if (list->hideUnmarked) {
        // Narrows the shown classes to the marked ones: shown 0x22C with marked 0x20C becomes
        // 0x20C. Show unmarked does not widen them again; that takes the boxes or the default
        // choice.
        c.shownClasses &= c.markedClasses;
        SetBoxes();
      }
      Rebuild(false);
      return;
    default: break;
  }
  if (command >= kCmdFragSortFirst && command <= kCmdFragSortLast) {
    list->SortBy(command - kCmdFragSortFirst);
    UpdateStatus();
    return;
  }
  // Reached by commands that neither the switch nor the sort range took. Without a scanner they do
  // nothing.
  if (command >= kScannerCommandFirst && command <= kCmdFragScannerLast && scanner) {
    FragmentListContext context;
    context.selection = &list->selection;
    const int64_t result = scanner->FragmentListCommand(this, command, context);
    if (result & kResultSetBoxes) SetBoxes();
    if (result & kResultRebuild) {
      // Hiding ends here, so that rows the scanner's tool has just unmarked stay in view. The
      // rebuild runs without a reset, which would replace the marks the tool set.
      list->hideUnmarked = false;
      Rebuild(false);
    }
  }
}

void FsFragmentsDialog::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand || event.kind == kEventMessage) {
    const uint16_t code = event.code();
    if (code == kCmdValueChanged) {
      const View* from = NoticeSender(event);
      if (from == filter) {
        // Cleared before the handler runs, as the handler may open a dialog of its own and the
        // notice must not be handled twice.
        UiEventClear(event, this);
        FilterToggled();
        return;
      }
      // A value change from any other control falls through to the base class.
      if (std::find(boxes.begin(), boxes.end(), from) != boxes.end()) {
        UiEventClear(event, this);
        BoxChanged(from);
        return;
      }
    } else if (code == kCmdFragMenu || code == kCmdFragStatus || code == kCmdFragDefault ||
               (code >= kCmdFragMarkAll && code <= kCmdFragUnmarkSpecified) || code == kCmdFragHideUnmarked ||
               code == kCmdFragShowUnmarked || (code >= kCmdFragSortFirst && code <= kCmdFragSortLast) ||
               (code >= kScannerCommandFirst && code <= kCmdFragScannerLast)) {
      UiEventClear(event, this);
      Command(code);
      return;
    }
  }
  Dialog::OnEvent(event);
}

namespace {

// The values of the bounds dialog, in the order of its controls.
struct BoundsRecord {
  int32_t minLength = 0;
  int32_t maxLength = 0;
  int64_t minSector = 0;
  int64_t maxSector = 0;
  int32_t lowNumber = 0;
  int32_t highNumber = 0;
  int32_t clusterSize = 0;
  uint32_t box = 0;
};
// The record goes to DialogExecute as raw bytes, so it must match the controls without gaps:
// 4+4+8+8+4+4+4 for the input lines and 4 for the check box make 40. A new control needs its
// member at the same place.
static_assert(sizeof(BoundsRecord) == 40);

// Rounds toward negative infinity, where plain division rounds toward zero: -1 by 512 gives -1
// instead of 0, so a position just below zero keeps a negative sector. The divisor must not be
// zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool FsFragmentFilterDialog(View* owner, FsFragmentCriteria& c, uint16_t title, uint32_t sectorBytes, bool& checked,
                            bool boxFixed) {
  constexpr int32_t kBoundsWidth = 50, kBoundsHeight = 16, kFieldUnits = 20;
  static const char kNumber[] = "%l";
  static const char kSector[] = "%I";
  // An unknown sector size arrives as 0; the default stands in and keeps the divisions below from
  // dividing by zero.
  const int64_t sector = sectorBytes ? sectorBytes : kScanDefaultSectorBytes;
  std::unique_ptr<Dialog> d(new Dialog(MakeRect(0, 0, kBoundsWidth, kBoundsHeight), title, 0));
  d->options2 |= kOpt2CentreX | kOpt2CentreY;
  // The order of the entries is the order of BoundsRecord's members, and size is the member's
  // width in bytes.
  struct Field {
    TextArg label;
    const char* format;
    int32_t size;
  } fields[] = {
      {kMsgFragMinLength, kNumber, 4}, {kMsgFragMaxLength, kNumber, 4}, {kMsgFragMinSector, kSector, 8},
      {kMsgFragMaxSector, kSector, 8}, {kMsgFragLowNumber, kNumber, 4}, {kMsgFragHighNumber, kNumber, 4},
      {kMsgFragClusterSize, kNumber, 4},
  };
  int32_t y = 1;
  for (const Field& f : fields) {
    DlgAddStaticText(d.get(), MakeRect(2, y, 20, y + 1), f.label);
    DlgAddInputLine(d.get(), MakeRect(21, y, 21 + kFieldUnits + 2, y + 1), f.size, reinterpret_cast<intptr_t>(f.format),
                    kFieldUnits, 0);
    ++y;
  }
  Cluster* box = AddBox(d.get(), MakeRect(2, y + 1, 46, y + 2), kClusterCheckBoxes, title);
  if (boxFixed) ControlSetEnabled(false, box);
  DlgAddButtonDefault(d.get(), MakeRect(10, kBoundsHeight - 4, 22, kBoundsHeight - 3), kMsgOk, kCmdOk);
  DlgAddButton(d.get(), MakeRect(26, kBoundsHeight - 4, 38, kBoundsHeight - 3), kMsgCancel, 0, kCmdCancel);
  BoundsRecord r;
  r.minLength = c.minLength;
  r.maxLength = c.maxLength;
  r.minSector = FloorDiv(c.minPosition, sector);
  r.maxSector = FloorDiv(c.maxPosition, sector);
  r.lowNumber = c.lowNumber;
  r.highNumber = c.highNumber;
  r.clusterSize = int32_t(c.clusterSize);
  r.box = checked ? 1 : 0;
  // Any other ending returns before the criteria or checked are touched.
  if (DialogExecute(owner, d.get(), &r, sizeof r) != kCmdOk) return false;
  c.minLength = r.minLength;
  c.maxLength = r.maxLength;
  // Back from sectors to bytes, clamped because the user can type any sector number: 40 at 512
  // bytes is 20480.
  c.minPosition = SectorToBytes(r.minSector, sector);
  c.maxPosition = SectorToBytes(r.maxSector, sector);
  c.lowNumber = r.lowNumber;
  c.highNumber = r.highNumber;
  c.clusterSize = uint32_t(r.clusterSize);
  // A fixed box is disabled and counts as checked whatever the record holds.
  checked = boxFixed || (r.box & 1);
  return true;
}

int32_t ShowFsFragmentsDialog(View* owner, ScanFragmentSelection& selection, bool rebuildOnBind, bool keepMarks) {
  if (!selection.built || !selection.scanner) return kCmdCancel;
  ScanModuleBase& scanner = *selection.scanner;
  // Created on first use and owned by the scanner from then on, with ViewDestroy as the deleter.
  // The cast below relies on attachedView holding nothing but this dialog.
  if (!scanner.attachedView) {
    scanner.attachedView = std::unique_ptr<View, void (*)(View*)>(new FsFragmentsDialog(&scanner), ViewDestroy);
  }
  auto* dialog = static_cast<FsFragmentsDialog*>(scanner.attachedView.get());
  dialog->rebuildOnBind = rebuildOnBind;
  const FsFragmentCriteria before = selection.criteria;
  FsFragmentMarksBitmap marks;
  // Taken before Bind, because a rebuild there can already change the marks in the shared table.
  if (keepMarks) FsFragmentMarksToBitmap(selection.table, marks);
  dialog->Bind(selection);
  const int32_t result = DialogExecute(owner, dialog, nullptr, 0);
  // The dialog outlives this call but the selection may not, so the pointer is dropped as soon as
  // the run ends.
  dialog->bound = nullptr;
  // Load counts as not confirmed too, so the marks are back in place before the scanner loads.
  if (result != kCmdOk) {
    if (rebuildOnBind) selection.criteria = before;
    if (keepMarks) FsFragmentMarksFromBitmap(selection.table, marks);
  }
  return result;
}

namespace {

// "Load..." ended the dialog: the scanner loads the volume's own fragments,
// and a choice there is the dialog's OK.
int32_t LoadIfAsked(View* owner, ScanFragmentSelection& selection, int32_t result) {
  if (result != kCmdFragLoad) return result;
  // Without a scanner, or when nothing was chosen there, the answer is Cancel.
  return selection.scanner && selection.scanner->LoadVolumeFragments(owner, selection) ? kCmdOk : kCmdCancel;
}

}  // namespace

int32_t ShowVolumeFragmentsDialog(View* owner, FsFragmentSelection& selection) {
  // Gives null for a selection of another kind, which is answered with Cancel before a dialog is
  // opened.
  auto* own = dynamic_cast<ScanFragmentSelection*>(&selection);
  return own ? LoadIfAsked(owner, *own, ShowFsFragmentsDialog(owner, *own, false, true)) : kCmdCancel;
}

void ShowFsFragmentsForLink(View* owner, const FsFragmentLink& link) {
  ScanFragmentSelection selection;
  // The selection lives on this stack frame and is built and freed here, so the free has to wait
  // until both the dialog and a possible load are done with it.
  FsFragmentSelectionBuild(selection, link, 0, 0, true, nullptr);
  LoadIfAsked(owner, selection, ShowFsFragmentsDialog(owner, selection, false, false));
  FsFragmentSelectionFree(selection);
}

}  // namespace zova
