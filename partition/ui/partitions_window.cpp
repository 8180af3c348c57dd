#include "partition/ui/partitions_window.h"

#include <algorithm>

#include "base/message_ids.h"
#include "base/path_shorten.h"
#include "base/text_layout.h"
#include "device/device_names.h"
#include "device/display_name.h"
#include "partition/display_rows.h"
#include "partition/part_device.h"
#include "partition/row_text.h"
#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/glyphs.h"

namespace zova {
namespace {

struct ColumnSpec {
  int32_t width;
  bool left;
};
constexpr ColumnSpec kColumns[kPartColumns] = {{22, true}, {6, true},  {10, true}, {10, false},
                                               {6, true},  {11, false}, {12, false}};

// Palette foregrounds.
constexpr uint8_t kBlue = 1, kGrey = 7, kLightBlue = 9, kLightGreen = 10, kLightRed = 12, kYellow = 14, kWhite = 15;

constexpr int kMaxNesting = 4;
constexpr int kShownNameUnits = 63;
constexpr int kNameEnd = 21, kRootNameEnd = 28;
constexpr int kKindField = 22, kKindFieldWidth = 17, kKindWidth = 6, kKindFsUnits = 16;
constexpr int kRootFsField = 28, kRootFsWidth = 11;
constexpr int kSizeWidth = 8, kIndicatorWidth = 5, kSectorWidth = 11;

uint32_t WithForeground(uint32_t attr, uint8_t fg) { return (attr & ~0x0Fu) | fg; }

CopyState PrimaryState(const PartitionRecord& r) {
  return r.rowClass == kRowTable ? r.table.tableState : r.volume.match.primary;
}
CopyState BackupState(const PartitionRecord& r) {
  return r.rowClass == kRowTable ? r.table.copyState : r.volume.match.backup;
}

// One run of cells written left to right.
class RowCells {
 public:
  explicit RowCells(int32_t width) : width_(std::min(width, int32_t(kListTextUnits))) {}
  int32_t at() const { return n_; }
  void Put(uint8_t ch, uint32_t attr) {
    if (n_ < width_) CellBufFillChar(cells_ + n_++, ch, attr, 1);
  }
  // Through the text layout, so that a no-break space shows as a blank and
  // other characters as the screen's code page has them.
  void Text(const char16_t* text, int length, uint32_t attr) {
    const int shown = std::min(length, int(width_ - n_));
    if (shown <= 0) return;
    CellBufFillChar(cells_ + n_, kEmptyCellChar, attr, shown);
    TextLayoutLine(cells_ + n_, text, shown, nullptr, kLayoutWide | kLayoutOneRun, attr, shown, 0);
    n_ += shown;
  }
  void Pad(int32_t to, uint32_t attr) {
    while (n_ < to && n_ < width_) Put(kEmptyCellChar, attr);
  }
  void Right(const char16_t* text, int length, int32_t cells, uint32_t attr) {
    const int shown = std::min(length, int(cells));
    Pad(n_ + cells - shown, attr);
    Text(text + (length - shown), shown, attr);
  }
  const Cell* cells() const { return cells_; }

 private:
  Cell cells_[kListTextUnits];
  int32_t width_;
  int32_t n_ = 0;
};

uint8_t StateMarkColour(const PartitionRecord& r, int32_t k, int32_t row, bool valid) {
  const bool entry = r.rowClass == kRowVolume;
  const bool volume = PartHasVolume(r);
  if (k == kKindDeviceRoot || row == 0) return kWhite;
  if (k == kKindCdTrack) return kLightBlue;
  if (k == kKindPrimary) return kBlue;
  if (k == kKindLogical || (volume && entry && valid)) return kLightBlue;
  if (k == kKindOther || (volume && entry)) return kYellow;
  if (k == kKindMainExtended || (k != kKindTable && !entry && valid)) return kGrey;
  if (!entry) return kGrey;
  if (k == kKindGap) return kLightGreen;
  return kGrey;
}

uint8_t StateMark(const PartitionRecord& r, int32_t row, bool valid) {
  const uint8_t scroll = UiGlyph(kGlyphHScroll, 3);
  const bool structure = r.rowClass != kRowVolume || PartHasVolume(r);
  if (valid || row == 0) {
    if (!structure) return kEmptyCellChar;
    return PrimaryState(r) == kCopyInvalid ? uint8_t('x') : scroll;
  }
  if (PartIsGap(r)) return scroll;
  if (structure && PrimaryState(r) == kCopyInvalid && BackupState(r) == kCopyInvalid) return uint8_t('x');
  return scroll;
}

}  // namespace

int PartDeviceDisplayName(PartDevice& device, char16_t* out, int size) {
  if (size <= 0) return 0;
  // A set's descriptor is its first member's: the set is named by its type.
  if (const DeviceObject* object = device.Object(); object && IsCompositeDevice(*object))
    return DevDisplayName(object, nullptr, out, size, true, false);
  const DeviceDescriptor& d = device.Descriptor();
  int n = DevDescribeLine(int32_t(d.interface), d.unit, &d, out, size);
  if (n > 0) return n;
  for (n = 0; n < size - 1 && d.widePath[n]; ++n) out[n] = d.widePath[n];
  out[n] = 0;
  return n;
}

PartitionsListView::PartitionsListView(View* owner, const Rect& bounds, bool perDevice)
    : ListView(owner, bounds, uint16_t(kListRowFlow | kListVBar | (perDevice ? kPartListPerDevice : 0))) {
  AddColumns();
}

void PartitionsListView::Setup() { SetupColumns(); }

void PartitionsListView::SetupColumns() {
  ListView::Setup();
  AddColumns();
}

void PartitionsListView::AddColumns() {
  for (int c = 0; c < kPartColumns; ++c) {
    ListColumn column;
    column.id = c;
    column.width = kColumns[c].width;
    column.title = kMsgColumnTitles;
    column.titleField = c;
    column.leftAligned = kColumns[c].left ? 1 : 0;
    ListSetColumn(this, c, column, false);
  }
  headerRows = doubleHeader ? 2 : 1;
}

int32_t PartitionsListView::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  if (max <= 0) return 0;
  buffer[0] = 0;
  if (!list || item < 0 || item >= int32_t(list->model.rows.size()) || column < 0 || column >= kPartColumns ||
      max <= 1)
    return 0;
  if (item == 0 && column == 0) return PartDeviceDisplayName(*list->device, buffer, max);
  const PartitionDisplayRow& row = list->model.rows[size_t(item)];
  return PartRowCellText(list->model, &row, row.record, false, max - 1, buffer, column);
}

bool PartitionsListView::ItemDoubleClicked(bool, bool, bool) {
  ViewMessageOwner(this, kCmdPartActivate, uintptr_t(focused));
  return true;
}

bool PartitionsListView::EnterItem() {
  if (focused < 0) return false;
  ViewMessageOwner(this, kCmdPartActivate, uintptr_t(focused));
  return true;
}

bool PartitionsListView::ContextMenu(const ListContextRequest& request) {
  return ViewMessageOwner<kCmdPartRowMenu>(this, &request) != 0;
}

void PartitionsListView::DrawCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& rect) {
  if (!list || item < 0 || item >= int32_t(list->model.rows.size()) || item >= count) {
    ListView::DrawCell(canvas, clip, column, item, rect);
    return;
  }
  // The row is drawn whole by the first of its cells in the clip: a clip
  // that starts right of the first column (a menu closed over the list)
  // still gets the row under it.
  if (column != 0 && rect.a.x > clip.a.x) return;
  Rect client;
  GetClientRect(client);
  DrawRow(canvas, item, MakeRect(client.a.x - delta.x, rect.a.y, rect.b.x, rect.b.y));
}

void PartitionsListView::DrawRow(Canvas& canvas, int32_t r, const Rect& rect) {
  const PartitionModel& m = list->model;
  const PartitionDisplayRow& row = m.rows[size_t(r)];
  const int32_t index = row.record;
  const PartitionRecord& rec = m.work[size_t(index)];
  const bool valid = row.listed != 0;
  const bool listFocused = state & kStateFocused;
  const bool lit = r == focused;
  const uint32_t attr = ListItemColor(this, lit ? kListFocusedItem : kListItem, GetItemState(r));
  const uint32_t back = ListItemColor(this, kListItem, 0);
  Rect client;
  GetClientRect(client);
  RowCells cells(client.b.x - rect.a.x);

  int32_t k = rec.kind;
  if (row.lineFlags != kLineMain && PartHasVolume(rec) && !valid) k = kKindOther;

  const int depth = std::min<int>(row.indent, kMaxNesting);
  for (int i = 1; i <= depth; ++i) {
    uint8_t ch = kEmptyCellChar;
    const bool atLevel = DisplayRowAtDepth(m, i, r);
    if (i < kMaxNesting && DisplayRowSiblingFollows(m, i, r))
      ch = atLevel ? UiGlyph(kGlyphTree, 0) : UiGlyph(kGlyphFrame, 3);
    else if (atLevel)
      ch = UiGlyph(kGlyphTree, 1);
    cells.Put(ch, WithForeground(back, i == 1 ? kWhite : kGrey));
  }
  cells.Put(StateMark(rec, r, valid), WithForeground(back, StateMarkColour(rec, k, r, valid)));

  cells.Put(kEmptyCellChar, attr);
  const bool root = r == 0;
  if (listFocused && (r == focused || (root && focused < 0))) CanvasSetCursor(canvas, {rect.a.x + cells.at(), rect.a.y});
  uint32_t nameAttr = attr;
  if (!root) {
    if (rec.kind == kKindGap)
      nameAttr = WithForeground(attr, kGrey);
    else if (m.currentVolume >= 0 && PartWorkVolumeIndexOf(m, index) == m.currentVolume)
      nameAttr = WithForeground(attr, kLightGreen);
    else if (k == kKindOther)
      nameAttr = WithForeground(attr, kYellow);
    else if (rec.kind == kKindTable || !valid)
      nameAttr = WithForeground(attr, kGrey);
  }
  char16_t text[kShownNameUnits + 1];
  char16_t shortened[kShownNameUnits + 1];
  int n = root ? GetCellText(0, 0, text, kShownNameUnits + 1) : PartRowCellText(m, &row, index, true, kShownNameUnits, text, 0);
  const int room = std::max(0, (root ? kRootNameEnd : kNameEnd) - cells.at());
  if (n > room) {
    cells.Text(shortened, ShortenPathText(text, n, shortened, false, room), nameAttr);
  } else {
    cells.Text(text, n, nameAttr);
  }

  if (root) {
    cells.Pad(kRootFsField, attr);
    n = PartRowCellText(m, &row, index, true, kRootFsWidth, text, 2);
    cells.Text(text, n, WithForeground(attr, kGrey));
    cells.Pad(kRootFsField + kRootFsWidth, attr);
  } else {
    // The kind padded to its column, the file system in what is left.
    cells.Pad(kKindField, attr);
    n = PartRowCellText(m, &row, index, true, kKindFsUnits, text, 1);
    cells.Text(text, n, nameAttr);
    cells.Pad(kKindField + kKindWidth, nameAttr);
    const int fsRoom = kKindFsUnits - (cells.at() - kKindField);
    n = fsRoom > 0 ? PartRowCellText(m, &row, index, true, fsRoom, text, 2) : 0;
    cells.Text(text, n, nameAttr);
    cells.Pad(kKindField + kKindFieldWidth, nameAttr);
  }

  n = PartRowCellText(m, &row, index, true, kSizeWidth, text, 3);
  cells.Right(text, n, kSizeWidth, attr);
  cells.Put(kEmptyCellChar, attr);

  char16_t marks[kIndicatorMarks + 1] = {};
  uint8_t states[kIndicatorMarks + 1] = {};
  const int shownMarks = PartIsGap(rec) ? 0 : PartIndicatorMarks(m, &row, rec, marks);
  if (shownMarks > 0) PartIndicatorStates(m, &row, index, rec, states);
  const int32_t marksEnd = cells.at() + kIndicatorWidth;
  for (int i = 0; i < shownMarks && i < kIndicatorMarks; ++i) {
    const uint8_t s = states[i];
    const uint32_t a = s == kIndicatorFaded || s == kIndicatorCorrected ? WithForeground(attr, kGrey)
                       : s == kIndicatorGood                            ? WithForeground(attr, kLightGreen)
                       : s != kIndicatorPlain                           ? WithForeground(attr, kLightRed)
                                                                        : attr;
    cells.Text(marks + i, 1, a);
  }
  cells.Pad(marksEnd, attr);

  auto sectorAttr = [&](bool startFlag) {
    if (valid && row.lineFlags < kLineBoot && PartEntryFieldError(rec, startFlag)) return WithForeground(attr, kLightRed);
    if (rec.kind == kKindGap) return WithForeground(attr, kGrey);
    if (root) return attr;
    if (!valid || row.lineFlags >= kLineBoot) return WithForeground(attr, kGrey);
    if (!startFlag && rec.kind == kKindTable) return WithForeground(attr, kGrey);
    return attr;
  };
  n = PartRowCellText(m, &row, index, true, kSectorWidth, text, 5);
  cells.Right(text, n, kSectorWidth, sectorAttr(true));
  cells.Put(kEmptyCellChar, attr);
  n = PartRowCellText(m, &row, index, true, kSectorWidth, text, 6);
  cells.Right(text, n, kSectorWidth, sectorAttr(false));
  cells.Pad(client.b.x - rect.a.x, attr);
  CanvasDrawCells(canvas, rect.a.x, rect.a.y, cells.at(), 1, cells.cells());
}

void PartRowSelection(PartDevice& device, const PartitionModel* m, int32_t row, PartSelection& sel, bool& changed,
                      bool& usable) {
  changed = false;
  const int64_t deviceSize = device.TotalSectors() * int64_t(device.BlockSize());
  if (!m || row < 0 || row >= int32_t(m->rows.size())) {
    usable = false;
    if (sel.record == -1 && sel.start == 0 && sel.length == deviceSize) return;
    changed = true;
    sel = PartSelection{-1, 0, -1, 0, deviceSize};
    return;
  }
  const PartitionDisplayRow& line = m->rows[size_t(row)];
  const PartitionRecord& r = m->work[size_t(line.record)];
  const int32_t sub = line.lineFlags;
  int64_t length = r.size;
  if (line.record != 0 && sub >= kLineBoot)
    length = PartIsExtendedContainer(r) ? 0 : PartHasVolume(r) ? r.volume.match.size : r.size;
  length = std::max<int64_t>(length, 0);
  if (line.record != sel.record || sub != sel.subRow || r.start != sel.start || length != sel.length) {
    changed = true;
    sel.record = line.record;
    sel.subRow = sub;
    sel.start = r.start;
    sel.length = length;
    sel.volume = PartHasVolume(r) ? PartWorkVolumeIndexOf(*m, line.record) : -1;
  }
  usable = line.moduleUsable != 0;
  if (sub != kLineMain)
    usable = usable && (((sub & kLineBoot) && PrimaryState(r) != kCopyInvalid) ||
                        ((sub & kLineCopy) && BackupState(r) != kCopyAbsent && BackupState(r) != kCopyInvalid));
}

}  // namespace zova
