/*
 * Turns the merged rows of a device scan into cell text, full-width group headers and a context
 * menu. A shown column is first mapped to a logical column id; the text then comes from formatting
 * done here or from the module that owns the row's record. User actions run the other way: sorting
 * and opening groups change the shared scan state, rebuild its rows, and then bring item count,
 * focus and painting into line. The focus is held in that state as slot, item and row, so it can
 * be found again after a rebuild. Whenever the detailed view, the expert mode or the bound state
 * changes, the columns have to be rebuilt.
 */
#include "scan/ui/scan_results_list.h"

#include <algorithm>
#include <vector>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "scan/cell_writer.h"
#include "scan/scan_settings.h"
#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/menu.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kListFlags = kListRowFlow;
constexpr int32_t kCellUnits = kListTextUnits;
constexpr int32_t kNameUnits = 64;
constexpr int64_t kKilo = 1024;
// From this count on checks are shown in whole thousands: 99999 stays as it is, 150000 becomes
// 150K.
constexpr int64_t kChecksInThousands = 100000;
constexpr int64_t kThousand = 1000;
constexpr int64_t kFilesInMillions = 1000000;
// Qualities are stored in thousandths and shown in percent.
constexpr int32_t kPerMille = 1000;
constexpr int32_t kPercent = 100;
// The state text is added to a header only while more than this many units are left in the buffer.
constexpr int32_t kHeaderRoomForState = 10;
constexpr int32_t kSpinnerUnits = 3;
constexpr int32_t kMarkCells = 3;
constexpr int32_t kFrameLineGlyph = 1;
// The window commands a header tells about.
constexpr int32_t kRunLoading = 1026;
// HeaderText treats the commands from kRunLoading up to this one as work on the focused module.
constexpr int32_t kRunLastCalculation = 1030;

// One logical column in its normal and its RAID form. Several titles can share one message, and
// titleField picks one of them.
struct ColumnSpec {
  TextArg title;
  int32_t titleField;
  TextArg raidTitle;
  int32_t width;
  int32_t raidWidth;
  bool left;
};

// Indexed by logical column id, so the order must match ScanResultColumn. The last three have no
// RAID title or width because ShownColumns leaves them out in RAID mode.
const ColumnSpec kColumns[kScanLogicalColumns] = {
    {kMsgScanColumnTitles, 0, kMsgRaidConfColumn, 10, 10, true},
    {kMsgScanColumnTitles, 1, kMsgStripeColumn, 9, 9, false},
    {kMsgFilesColumn, 0, kMsgFilesColumn, 8, 1, false},
    {TextPtr("%"), 0, TextPtr("%"), 4, 4, false},
    {TextPtr("Chec&k"), 0, TextPtr("Chec&k"), 7, 7, false},
    {TextPtr("%"), 0, TextPtr("%"), 4, 4, false},
    {TextPtr("&Start LBA"), 0, TextPtr("&Start LBA"), 12, 8, false},
    {kMsgEndLbaColumn, 0, kMsgEndLbaColumn, 14, 1, false},
    {kMsgIndicatorsColumn, 0, TextPtr("F.System"), 26, 26, true},
    {TextPtr("F.System"), 0, 0, 20, 0, true},
    {TextPtr("FILE"), 0, 0, 14, 0, true},
    {TextPtr("INDX"), 0, 0, 5, 0, true},
};

// Without a bound state this is false, so an unbound list gets the normal titles and widths.
bool RaidMode(const ScanResultsList& list) { return list.scanState && ScanStateIsRaidCalc(*list.scanState); }

bool Detailed(const ScanResultsList& list) { return list.scanState && list.scanState->results.detailedView; }

// The logical columns shown, in order; their number.
int32_t ShownColumns(const ScanResultsList& list, int32_t* out) {
  // The plain view gives the ids 0 to 6 and 8, so from position 7 on a position is no longer the
  // id. All twelve appear only in the detailed view, outside RAID mode and with expert mode on.
  int32_t n = 0;
  for (int32_t c = kScanColName; c <= kScanColStart; ++c) out[n++] = c;
  const bool detailed = Detailed(list);
  if (detailed) out[n++] = kScanColEnd;
  out[n++] = kScanColIndicators;
  if (detailed && !RaidMode(list)) {
    out[n++] = kScanColFileSystem;
    if (ScanSettingsInForce().expertMode) {
      out[n++] = kScanColFileRecords;
      out[n++] = kScanColIndexRecords;
    }
  }
  return n;
}

// A result of the RAID module counts as a configuration when no scan device is known or the device
// has RAID members. Its size cell then shows a plain or K number, and its end cell stays empty.
bool IsRaidConfiguration(const ScanResultsList& list, const ScanResultItem& item) {
  const DeviceScanState* state = list.scanState;
  return item.owner && item.owner->kind == kScanKindRaid &&
         (!state || !state->scanDevice || DevHasRaidMembers(state->scanDevice));
}

// C++ division cuts toward zero; this rounds down for a positive divisor. For example -1500 by
// 1000 gives q = -1 with a remainder, so the result is -2.
int64_t FloorDiv(int64_t value, int64_t by) {
  const int64_t q = value / by;
  return (value % by != 0 && value < 0) ? q - 1 : q;
}

// A quality of kScanQualityNone leaves the cell empty, while 0 is shown as 0%. The division cuts
// off: 999 * 100 / 1000 is 99, so 100% appears only from 1000 on.
void AddQuality(CellWriter& out, uint16_t quality) {
  if (quality == kScanQualityNone) return;
  ArgRecord args;
  args.i32(int32_t(quality) * kPercent / kPerMille);
  out.Add("%l%%", args);
}

// RAID configurations show whole multiples of 1024 with a K, so 1048576 becomes 1024K, while 1536
// is written out in full. Other results use the common size format.
void AddSize(CellWriter& out, const ScanResultsList& list, const ScanResultItem& item) {
  ArgRecord args;
  if (!IsRaidConfiguration(list, item)) {
    out.Add("%IV", args.u64(uint64_t(item.size)));
  } else if (item.size % kKilo == 0) {
    out.Add("%lK", args.i32(int32_t(item.size / kKilo)));
  } else {
    out.Add("%l", args.i32(int32_t(item.size)));
  }
}

// Writes a byte position as sector, or as sector:offset when it is off a sector boundary. With end
// set, bytes is the first position behind the range and the last one inside is shown. With
// 512-byte sectors, 614500 is sector 1200 offset 100 and gives 1200:99, while 51200 is exactly
// sector 100 and gives 99. An end of 0 must not be passed, as there is no sector before it.
void AddPosition(CellWriter& out, int64_t bytes, uint32_t sectorBytes, bool end) {
  const SectorSplit s = SplitSectors(bytes, sectorBytes);
  ArgRecord args;
  if (s.offset != 0) {
    out.Add("%I:%u", args.u64(uint64_t(s.sector)).u32(uint32_t(end ? s.offset - 1 : s.offset)));
  } else if (end) {
    out.Add("%~I", args.u64(uint64_t(s.sector - 1)));
  } else {
    out.Add("%I", args.u64(uint64_t(s.sector)));
  }
}

// The position behind the item. Signed overflow is undefined in C++, so a sum that does not fit is
// replaced by the largest value.
int64_t EndOf(const ScanResultItem& item) {
  int64_t end = 0;
  return __builtin_add_overflow(item.start, item.size, &end) ? INT64_MAX : end;
}

// Formats the columns from size to end. Zero files or checks leave the cell empty, and a column
// without a case here adds nothing.
void AddItemCell(CellWriter& out, const ScanResultsList& list, const ScanResultItem& item, int32_t column) {
  ArgRecord args;
  switch (column) {
    case kScanColSize: AddSize(out, list, item); break;
    case kScanColFiles:
      // From one million on only whole millions are shown: 2500000 files become 2M.
      if (item.files >= kFilesInMillions) {
        out.Add("%IM", args.u64(uint64_t(FloorDiv(item.files, kFilesInMillions))));
      } else if (item.files != 0) {
        out.Add("%I", args.u64(uint64_t(item.files)));
      }
      break;
    case kScanColQuality1: AddQuality(out, item.quality[0]); break;
    case kScanColChecks:
      if (item.checks >= kChecksInThousands) {
        out.Add("%IK", args.u64(uint64_t(FloorDiv(item.checks, kThousand))));
      } else if (item.checks != 0) {
        out.Add("%I", args.u64(uint64_t(item.checks)));
      }
      break;
    // This column shows the third quality; the second one has no column of its own.
    case kScanColQuality3: AddQuality(out, item.quality[2]); break;
    case kScanColStart:
      // A start of -1 means no position and leaves the cell empty; 0 is a real start.
      if (item.start != -1) AddPosition(out, item.start, list.sectorBytes, false);
      break;
    case kScanColEnd:
      // An item of size 0 has no last sector: its end would come out one before its start.
      if (item.start != -1 && item.size != 0 && !IsRaidConfiguration(list, item))
        AddPosition(out, EndOf(item), list.sectorBytes, true);
      break;
    default: break;
  }
}

// Three dots with a blank running through them.
void AddSpinner(CellWriter& out, int32_t phase) {
  char dots[kSpinnerUnits + 1] = "...";
  // Ticks 0 to 3 put the blank at 0, 1, 2 and 1, so it runs to the right and back. The clamp keeps
  // other values inside the three dots.
  const int32_t blank = phase == kSpinnerUnits ? 1 : std::clamp(phase, 0, kSpinnerUnits - 1);
  dots[blank] = ' ';
  out.Add(dots);
}

// Builds "<module> - <page> (<count>)" and, while work goes on, a state such as " - Calculating
// 40% ..". The caller must make sure that the header has an owner and the list a state, as both
// are used unchecked.
int32_t HeaderText(const ScanResultsList& list, int32_t row, const ScanResultItem& header, CellWriter& out) {
  const ScanModuleBase& m = *header.owner;
  const DeviceScanState& state = *list.scanState;
  char16_t name[kNameUnits];
  out.AddWide(name, m.GetName(name, kNameUnits));
  out.Add(" - ");
  // In a header record start holds the page's title text, not a position.
  out.AddText(TextArg(header.start));
  ArgRecord count;
  out.Add(" (%l)", count.i32(header.pageCount));
  const bool calculating = m.progressPhase != 0;
  const int32_t run = state.window.windowCommand;
  // The slot is tested for being negative first, so an unset focus never matches a row.
  const bool focusedHere =
      state.results.focusSlot >= 0 && state.results.focusSlot == state.results.resultRows[row].slot;
  // The state is shown in three cases: the module itself reports progress, a loading command runs
  // and the module has calculation capabilities, or a command of the range runs and the focus is
  // in this module's slot.
  const bool shown = calculating || (run == kRunLoading && m.calcCapabilities != 0) ||
                     (run >= kRunLoading && run <= kRunLastCalculation && focusedHere);
  if (out.Room() <= kHeaderRoomForState || !shown) return out.Length();
  out.Add(" - ");
  out.AddText(run == kRunLoading ? kMsgLoading : kMsgCalculating);
  // A progress value of -1 stands for an unknown percentage and is left out.
  if (calculating && m.progressValue != -1) {
    ArgRecord percent;
    out.Add(" %l%%", percent.i32(m.progressValue));
  }
  // The three dots are added whole or not at all.
  if (out.Room() < kSpinnerUnits) return out.Length();
  if (calculating) {
    AddSpinner(out, m.progressTick);
  } else {
    out.Add("...");
  }
  return out.Length();
}

// Gives the module whose slot has the focus. It is null when the menu was not asked for by the
// list, when there is no state, when the slot is out of range or when the slot is empty, so
// callers must test it.
ScanModuleBase* FocusedModule(const ScanResultsList& list, bool fromList) {
  const DeviceScanState* state = list.scanState;
  if (!fromList || !state || state->results.focusSlot < 0 || state->results.focusSlot >= kScanModuleSlots)
    return nullptr;
  return state->modules.moduleSlots[size_t(state->results.focusSlot)];
}

// "<text>" or "<prefix> - <text>" as a wide menu entry.
bool AddComposite(Menu* menu, const char16_t* prefix, int32_t prefixLength, const char* separator, TextArg text,
                  int16_t command) {
  char16_t entry[kCellUnits];
  CellWriter out(entry, kCellUnits);
  // An empty prefix drops the separator too, so the entry is the text alone.
  if (prefixLength > 0) {
    out.AddWide(prefix, prefixLength);
    out.Add(separator);
  }
  out.AddText(text);
  return MenuAppend(menu, TextPtr(entry), nullptr, uint16_t(command), false, true);
}

// Each entry's command is kCmdScanSortFirst plus its sort mode, so the command ids must run on in
// the order of the modes.
void AddSortMenu(Menu* menu, const DeviceScanState* state) {
  struct Entry {
    uint16_t text;
    int32_t mode;
  };
  static constexpr Entry kEntries[] = {
      {kMsgSortByNumber, kSortByNumber}, {kMsgSortBySize, kSortBySize},   {kMsgSortByFiles, kSortByFiles},
      {kMsgSortByQuality, kSortByQuality}, {kMsgSortByChecks, kSortByChecks}, {kMsgSortByStart, kSortByStart},
  };
  Menu* sub = MenuNew();
  // Without memory for the submenu the rest of the context menu is still built.
  if (!sub) return;
  for (const Entry& e : kEntries) MenuAddItem(sub, e.text, int16_t(kCmdScanSortFirst + e.mode));
  const bool detailed = state && state->results.detailedView;
  // Offered only where the End LBA column can be shown as well.
  if (detailed) MenuAddItem(sub, kMsgSortByLastSector, int16_t(kCmdScanSortFirst + kSortByLastSector));
  // The range spans all sort modes, including kSortByQuality3, which has a column but no entry
  // here.
  if (state)
    MenuCheckRadioRange(sub, int16_t(kCmdScanSortFirst), int16_t(kCmdScanSortFirst + kScanSortModes - 1),
                        int16_t(kCmdScanSortFirst + state->results.sortMode));
  MenuAddSubmenu(menu, sub, kMsgSortByColumn);
}

bool AnyCalculating(const DeviceScanState* state) {
  if (!state) return false;
  for (const ScanModuleBase* m : state->modules.moduleSlots)
    if (m && m->progressPhase != 0) return true;
  return false;
}

}  // namespace

// The columns are set up here because virtual calls made in the base constructor do not reach this
// class. No state is bound yet, so they are the normal ones of the plain view.
ScanResultsList::ScanResultsList(View* owner, const Rect& bounds, bool compact)
    : ListView(owner, bounds, uint16_t(kListFlags | (compact ? kScanListCompact : 0))) {
  ScanResultsSetupColumns(*this);
}

// The state is only pointed to, so another state or null has to be bound before this one is
// destroyed. The columns are rebuilt before the count is set, since RAID mode and detailed view
// come from the state.
void ScanResultsList::Bind(DeviceScanState* state) {
  scanState = state;
  sectorBytes = state && state->scanDevice ? state->scanDevice->geometry.bytesPerSector : kScanDefaultSectorBytes;
  // A device can report 0 bytes per sector, and positions cannot be split with that.
  if (sectorBytes == 0) sectorBytes = kScanDefaultSectorBytes;
  ScanResultsRebuildColumns(*this);
  ListSetItemCount(this, state ? state->results.resultRowCount : 0);
}

void ScanResultsList::Setup() {
  ListView::Setup();
  ScanResultsSetupColumns(*this);
}

// Adds only what is missing from columnCount on, so a repeated call adds nothing. Columns already
// there keep their title and width; after a change of mode they must go through
// ScanResultsRebuildColumns.
void ScanResultsSetupColumns(ScanResultsList& list) {
  int32_t shown[kScanLogicalColumns];
  const int32_t n = ShownColumns(list, shown);
  const bool raid = RaidMode(list);
  for (int32_t k = list.columnCount; k < n; ++k) {
    const ColumnSpec& spec = kColumns[shown[k]];
    ListColumn column;
    column.id = shown[k];
    column.width = raid ? spec.raidWidth : spec.width;
    column.title = raid ? spec.raidTitle : spec.title;
    // A RAID title that differs from the normal one is a text of its own and uses field 0. The
    // size column shows this: field 1 of the shared titles normally, field 0 of kMsgStripeColumn
    // in RAID mode.
    column.titleField = raid && spec.raidTitle != spec.title ? 0 : spec.titleField;
    column.leftAligned = spec.left ? 1 : 0;
    ListSetColumn(&list, k, column, false);
  }
}

// Deletes from the last column down and stops if a deletion fails, so the loop cannot run forever.
// The sort mark is set last because it needs the new columns.
void ScanResultsRebuildColumns(ScanResultsList& list) {
  // All of them: the first ones take other titles and widths in RAID mode.
  while (list.columnCount > 0 && ListDeleteColumn(&list, list.columnCount - 1)) {
  }
  ScanResultsSetupColumns(list);
  ScanRowsShowSortColumn(list);
}

// In the plain view shown column 7 is Indicators with id 8, because End LBA is left out; in the
// detailed view 7 is End LBA itself.
int32_t ScanResultsLogicalColumn(const ScanResultsList& list, int32_t shown) {
  return shown >= 0 && shown < list.columnCount ? list.columns[shown].id : -1;
}

// The order of the tests decides who fills a cell: headers come first, then the module's name and
// own columns, then the values formatted here. The result is the length of the text, and 0 means
// an empty cell.
int32_t ScanResultCellText(const ScanResultsList& list, int32_t row, int32_t column, char16_t* buffer,
                           int32_t capacity) {
  CellWriter out(buffer, capacity);
  const ScanResultItem* item = list.scanState ? ScanRowItem(*list.scanState, row) : nullptr;
  // Separators and rows out of range have no text.
  if (!item || !item->owner) return 0;
  const ScanModuleBase& m = *item->owner;
  if (item->header) return column == kScanColName ? HeaderText(list, row, *item, out) : 0;
  if (column == kScanColName) return m.FormatItemName(item->itemNumber, buffer, false, capacity);
  // Indicators and the columns behind it are known only to the module that found the item.
  if (column >= kScanColIndicators) return m.FormatColumn(*item, column, buffer, capacity);
  // A size of 0 is left empty unless the module says that it has its own text for it.
  if (column == kScanColSize && item->size == 0)
    return m.FormatsZeroSize() ? m.FormatColumn(*item, column, buffer, capacity) : 0;
  AddItemCell(out, list, *item, column);
  return out.Length();
}

// A shown column outside the list becomes -1, for which the cell stays empty.
int32_t ScanResultsList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  return ScanResultCellText(*this, item, ScanResultsLogicalColumn(*this, column), buffer, max);
}

// Gives the characters in front of a row's text: three blanks for a row without a record, a blank
// and a glyph for a result, and a bracketed mark for a header.
int32_t ScanResultsList::GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) {
  const int32_t n = std::min(max, kMarkCells);
  const ScanResultItem* record = scanState ? ScanRowItem(*scanState, item) : nullptr;
  if (!record) return FormatCheckMark(nullptr, 0, -1, n, buffer);
  if (!record->header) {
    // The mark of a result needs two cells; with less room it is left out rather than cut.
    if (n < 2) return 0;
    buffer[0] = kEmptyCellChar;
    buffer[1] = UiGlyph(kGlyphHScroll, 2);
    return 2;
  }
  // An empty page has nothing to open and gets "[ ]".
  if (record->pageCount == 0) return FormatCheckMark(nullptr, 0, 0, n, buffer);
  // openPages holds one bit per page, so page 2 is open when bit value 4 is set. An open page
  // shows "-", a closed one "+".
  const bool open = record->owner && (record->owner->openPages & (1u << record->page));
  return FormatCheckMark(nullptr, uint8_t(open ? '-' : '+'), 1, n, buffer);
}

void ScanResultsList::DrawCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& rect) {
  if (!scanState || item >= count || !ScanRowIsHeader(*scanState, item)) {
    ListView::DrawCell(canvas, clip, column, item, rect);
    return;
  }
  // Drawn whole by the first of its cells in the clip.
  if (column != 0 && rect.a.x > clip.a.x) return;
  // Cells behind the first get here only when they start at or left of the clip, which covers a
  // repaint that does not include column 0.
  Rect client;
  GetClientRect(client);
  // The left edge moves with delta.x, while the right edge is that of the client area, so the line
  // also fills the space behind the last column.
  DrawHeaderRow(canvas, item, MakeRect(client.a.x - delta.x, rect.a.y, client.b.x, rect.b.y));
}

// Paints in layers: the line across the whole row first, then the marks, the focus mark and the
// title over it. Another order would let the line cover the text.
void ScanResultsList::DrawHeaderRow(Canvas& canvas, int32_t item, const Rect& rect) {
  const bool lit = item == focused;
  const bool listFocused = state & kStateFocused;
  const uint32_t attr = ListItemColor(this, lit ? kListFocusedItem : kListHeader, 0);
  // The frame set's horizontal line (its first glyph is a corner).
  CanvasFillRect(canvas, rect, UiGlyph(kGlyphFrame, kFrameLineGlyph), attr);
  uint8_t marks[kMarkCells + 1];
  const int32_t n = GetMarkChars(item, marks, kMarkCells);
  int32_t x = rect.a.x;
  auto put = [&](uint8_t ch) {
    CanvasFillRect(canvas, MakeRect(x, rect.a.y, x + 1, rect.b.y), ch, attr);
    ++x;
  };
  for (int32_t i = 0; i < n; ++i) put(marks[i]);
  // The focus mark needs both the focused row and a list that has the focus itself.
  put(listFocused && lit ? UiGlyph(kGlyphMarks, 0) : kEmptyCellChar);
  char16_t text[kCellUnits];
  const int32_t length = ScanResultCellText(*this, item, kScanColName, text, kCellUnits);
  // The title is cut at the right edge; when the marks already use up the row the width becomes 0
  // instead of negative.
  const int32_t width = std::min<int32_t>(length, std::max<int32_t>(0, rect.b.x - x));
  // One cell wider than the title, so that a blank parts it from the line.
  CanvasFillRect(canvas, MakeRect(x, rect.a.y, x + width + 1, rect.b.y), kEmptyCellChar, attr);
  canvas.attribute = attr;
  TextDraw draw;
  draw.text = text;
  draw.wide = true;
  draw.maximum = width;
  draw.hotKeys = false;
  if (width > 0) CanvasDrawTextEx(canvas, MakeRect(x, rect.a.y, x + width, rect.b.y), draw, nullptr);
}

void ScanResultsList::FocusChanged() {
  // ScanRowsRefresh takes the focus from the state, so nothing has to be written back. Leaving
  // here also skips the base call that tells the owner.
  if (programmaticFocus) return;
  // The focus key follows the user's choice so that rebuilds keep it.
  if (scanState && focused >= 0 && focused < scanState->results.resultRowCount) {
    // Slot and item name the result itself, while the row is only its place in the present order.
    scanState->results.focusSlot = scanState->results.resultRows[focused].slot;
    scanState->results.focusItem = scanState->results.resultRows[focused].item;
    scanState->results.focusRow = focused;
  }
  ListView::FocusChanged();
}

// A row without a record, such as a separator, is refused. A header is accepted, and the owner
// gets the row number to tell them apart.
bool ScanResultsList::EnterItem() {
  if (!scanState || !ScanRowItem(*scanState, focused)) return false;
  ViewPostCommandToOwner(this, kCmdScanOpenFocused, uintptr_t(focused));
  return true;
}

bool ScanResultsList::ItemDoubleClicked(bool, bool, bool) {
  ViewMessageOwner(this, kCmdScanOpenFocused, uintptr_t(focused));
  return true;
}

bool ScanResultsList::IsExpandable(int32_t item) { return scanState && ScanRowIsGroup(*scanState, item); }

int32_t ScanResultsList::ParentItem(int32_t item) { return scanState ? ScanRowHeaderOf(*scanState, item) : -1; }

// A mode other than expand or collapse toggles the group. The result is false when the row is no
// group or is already in the wanted state.
bool ScanResultsList::ExpandItem(int32_t item, int mode) {
  const ScanGroupMode how = mode == kExpand ? ScanGroupMode::kOpen
                            : mode == kCollapse ? ScanGroupMode::kClose
                                                : ScanGroupMode::kToggle;
  return ScanRowSetGroupOpen(*this, item, how);
}

bool ScanResultsList::ContextMenu(const ListContextRequest& request) {
  return ViewMessageOwner<kCmdScanResultsMenu>(this, &request) != 0;
}

// The click must be translated before the test: position 7 is Indicators in the plain view and
// sorts nothing, but End LBA in the detailed view and sorts by last sector.
void ScanResultsList::HeaderClicked(int32_t column) {
  const int32_t logical = ScanResultsLogicalColumn(*this, column);
  if (logical >= 0 && logical < kScanSortableColumns) ScanRowsSetSort(*this, logical);
}

// Rebuilds first, then sets the count, then moves the focus and finally repaints, as each step
// relies on the rows of the one before. The result is true even without a state.
bool ScanRowsRefresh(ScanResultsList& list, bool full, bool redrawAll, bool redrawChanged) {
  DeviceScanState* state = list.scanState;
  if (!state) return true;
  // Read before the rebuild, which can move the focus row.
  const int32_t focusBefore = state->results.focusRow;
  const bool changed = ScanRowsRebuild(*state, full);
  ++list.busy;
  ListSetItemCountEx(&list, state->results.resultRowCount, !changed);
  --list.busy;
  // The flag keeps FocusChanged from reporting this move to the owner as a choice of the user.
  if (changed || state->results.focusRow != focusBefore) {
    list.programmaticFocus = true;
    ListFocusItem(&list, state->results.focusRow, false);
    list.programmaticFocus = false;
  }
  for (int32_t r = 0; r < state->results.resultRowCount; ++r) {
    ScanResultItem* item = ScanRowItem(*state, r);
    if (!item || !(changed || item->changed)) continue;
    // The mark is cleared even when nothing is repainted, so a caller that passes false for both
    // redraw arguments has to repaint the list itself.
    item->changed = false;
    if (!redrawAll && redrawChanged) ListRedrawItem(&list, r);
  }
  if (redrawAll) ViewRedraw(&list);
  return true;
}

void ScanRowsShowSortColumn(ScanResultsList& list) {
  const DeviceScanState* state = list.scanState;
  const int32_t mode = state ? state->results.sortMode : kScanSortDefault;
  const bool reverse = state && state->results.sortDescending;
  // Size, files, qualities and checks normally run from large to small, so their mark points down
  // unless reversed. Number, start and last sector run upward and point down only when reversed.
  const bool down = (mode >= kSortBySize && mode <= kSortByQuality3) ? !reverse : reverse;
  // Stays -1 when the sorted column is not shown, such as End LBA outside the detailed view.
  int32_t shown = -1;
  for (int32_t k = 0; k < list.columnCount; ++k)
    if (list.columns[k].id == mode) shown = k;
  ListSetSortMark(&list, shown, down);
}

// Nothing happens when ScanSortChoose refuses the mode. Otherwise the rows are rebuilt and the
// focus goes to its new row.
void ScanRowsSetSort(ScanResultsList& list, int32_t mode) {
  DeviceScanState* state = list.scanState;
  if (!state || !ScanSortChoose(*state, mode)) return;
  ScanRowsRebuild(*state, true);
  // A new order usually keeps the count, so the repaint must then be asked for explicitly.
  if (list.count != state->results.resultRowCount) {
    ListSetItemCount(&list, state->results.resultRowCount);
  } else {
    ViewRedraw(&list);
  }
  ListFocusItem(&list, state->results.focusRow, true);
  ScanRowsShowSortColumn(list);
}

// Returns false without repainting when the group is already as wanted. The header must have an
// owner, whose kind and page select the header row to repaint.
bool ScanGroupSetOpen(ScanResultsList& list, ScanResultItem& header, bool force, ScanGroupMode mode) {
  if (!ScanGroupFlip(header, force, mode)) return false;
  ScanRowsRedrawHeaders(list, 1u << header.owner->kind, 1u << header.page);
  ScanRowsRefresh(list, true, false, true);
  return true;
}

// Refuses results, separators and empty pages, so the record used below is that of a header.
bool ScanRowSetGroupOpen(ScanResultsList& list, int32_t row, ScanGroupMode mode) {
  if (!list.scanState || !ScanRowIsGroup(*list.scanState, row)) return false;
  return ScanGroupSetOpen(list, *ScanRowItem(*list.scanState, row), false, mode);
}

void ScanRowsRedrawHeaders(ScanResultsList& list, uint32_t kindMask, uint32_t pageMask) {
  const DeviceScanState* state = list.scanState;
  if (!state) return;
  for (int32_t r = 0; r < state->results.resultRowCount; ++r) {
    const ScanResultItem* item = ScanRowItem(*state, r);
    // Separators and results are passed over; a header must then match both masks.
    if (!item || !item->header || !item->owner) continue;
    const bool kind = kindMask == 0 || (kindMask & (1u << item->owner->kind));
    const bool page = pageMask == 0 || (pageMask & (1u << item->page));
    if (kind && page) ListRedrawItem(&list, r);
  }
}

namespace {

// The items the scanner offers for the result menu.
void AddScannerItems(Menu* menu, ScanModuleBase& module, bool itemSelected) {
  // Entries that the module reports as not enabled stay visible but are greyed.
  std::vector<ScanMenuItem> items;
  module.AddResultMenuItems(items, itemSelected);
  for (const ScanMenuItem& i : items) {
    MenuAddItem(menu, i.text, int16_t(i.command));
    if (!i.enabled) MenuEnableCommand(menu, int16_t(i.command), false);
  }
}

}  // namespace

// Builds the menu from the state of the moment, so it must be built anew for each use; the caller
// frees it with MenuFree. Entries that cannot apply are either left out or shown disabled.
Menu* ScanResultsMenu(const ScanResultsList& list, bool fromList) {
  Menu* menu = MenuNew();
  if (!menu) return nullptr;
  const DeviceScanState* state = list.scanState;
  const bool raid = RaidMode(list);
  ScanModuleBase* focus = FocusedModule(list, fromList);
  // A focused module exists only with a state, so the state needs no test of its own here. The
  // item is negative when a header has the focus.
  const bool haveItem = focus && state->results.focusItem >= 0;
  const bool raw = focus && focus->kind == kScanKindRaw;
  const bool fsModule = focus && !raw && !raid;
  const bool calcOptions = focus && focus->calcCapabilities != 0;
  char16_t item[kCellUnits] = {};
  // Without an item the length is 0, and the entries below fall back to their text without a name.
  const int32_t itemLength = haveItem ? focus->FormatItemName(state->results.focusItem, item, true, kCellUnits) : 0;
  char16_t name[kNameUnits] = {};
  const int32_t nameLength = focus ? focus->GetName(name, kNameUnits) : 0;

  // A focused raw result has its own way of opening. A focused raw header still gets the general
  // entry.
  if (!raw || !haveItem) {
    char16_t open[kCellUnits];
    CellWriter out(open, kCellUnits);
    out.AddText(raid ? kMsgOpenRaid : kMsgOpenVolumeItem);
    if (itemLength > 0) {
      out.Add(" ");
      out.AddWide(item, itemLength);
    }
    MenuAppend(menu, TextPtr(open), nullptr, kCmdScanOpenFocused, false, true);
    MenuMarkCommand(menu, int16_t(kCmdScanOpenFocused));
    if (haveItem) MenuAddItem(menu, raid ? kMsgOpenRaidParams : kMsgOpenVolumeParams, int16_t(kCmdScanOpenFocusedParams));
  } else {
    MenuAddItem(menu, kMsgOpenRawOnly, int16_t(kCmdScanOpenRawOnly));
  }
  if (fsModule) {
    AddComposite(menu, item, itemLength, " - ", kMsgFragmentsButton, int16_t(kCmdScanVolumeFragments));
    // Both fragment entries stay visible for modules that cannot calculate, but disabled; this one
    // also needs a focused result.
    MenuEnableCommand(menu, int16_t(kCmdScanVolumeFragments), calcOptions && haveItem);
    AddComposite(menu, name, nameLength, " - ", kMsgAllFragments, int16_t(kCmdScanAllFragments));
    MenuEnableCommand(menu, int16_t(kCmdScanAllFragments), calcOptions);
  }
  // Each selected scanner can add entries, whether or not it has the focus; selectedModules holds
  // one bit per kind.
  if (state)
    for (ScanModuleBase* m : state->modules.moduleSlots)
      if (m && (state->modules.selectedModules & (1u << m->kind))) AddScannerItems(menu, *m, focus != nullptr);
  MenuAddItem(menu, kMsgDetailedView, int16_t(kCmdScanDetailedView));
  MenuCheckCommand(menu, int16_t(kCmdScanDetailedView), state && state->results.detailedView);
  AddSortMenu(menu, state);
  MenuAddSeparator(menu);
  // An expert's entry; its text is not translated.
  if (ScanSettingsInForce().expertMode && calcOptions && haveItem)
    AddComposite(menu, item, itemLength, " - ", TextPtr("Recalculate the Volume..."), int16_t(kCmdScanRecalcVolume));
  if (fsModule) {
    AddComposite(menu, name, nameLength, " - ", kMsgRecalcFsVolumes, int16_t(kCmdScanRecalcFsVolumes));
    MenuEnableCommand(menu, int16_t(kCmdScanRecalcFsVolumes), calcOptions);
    MenuAddSeparator(menu);
  }
  // Offered as soon as one module calculates, even if another one has the focus.
  if (AnyCalculating(state)) {
    MenuAddItem(menu, kMsgAbortCalculation, int16_t(kCmdScanAbortCalculation));
    MenuAddItem(menu, kMsgNextFragmentCalc, int16_t(kCmdScanNextCalculation));
    MenuAddSeparator(menu);
  }
  if (!raid) MenuAddItem(menu, kMsgLoadScanLog, int16_t(kCmdScanLoadLog));
  MenuAddItem(menu, kMsgSaveScanLogItem, int16_t(kCmdScanSaveLog));
  MenuAddItem(menu, kMsgSaveCompatibleLog, int16_t(kCmdScanSaveCompatibleLog));
  MenuAddItem(menu, kMsgScanParameters, int16_t(kCmdScanParameters));
  // A start that was only requested counts as running, so Stop is offered instead of a second
  // Start.
  const bool running =
      state && (state->run.runState == ScanRunState::kRunning || state->run.runState == ScanRunState::kStartRequested);
  if (running) {
    MenuAddItem(menu, kMsgScanStop, int16_t(kCmdScanStop));
  } else {
    MenuAddItem(menu, kMsgScanStart, int16_t(kCmdScanStart));
  }
  MenuAddItem(menu, kMsgHelp, int16_t(kCmdHelp));
  return menu;
}

}  // namespace zova
