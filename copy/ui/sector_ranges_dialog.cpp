/*
 * Lets the user edit a list of ranges as LBA numbers, and separately asks for a size in a chosen
 * unit. EditSectorRangesDialog runs its window on a copy of the set and moves the entries back
 * only on OK, so Cancel discards adds, deletes, shifts and loads alike. Entries hold start and end
 * multiplied out by the set's unit; the list and the edit box divide by it, and Edit multiplies
 * back. The list control reads the same set that the window changes, so a change must be followed
 * by a new item count or a redraw.
 */
#include "copy/ui/sector_ranges_dialog.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/text_reader.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/input_box.h"
#include "ui/item_dialog.h"
#include "ui/key_names.h"
#include "ui/list_view.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 56, kHeight = 20;
constexpr int32_t kButtonWidth = 12;
constexpr uint32_t kLineBytes = 512;
constexpr uint32_t kFlagsFileError = 0x20002;
constexpr char kCouldNotOpen[] = "Could not open";
constexpr char kNumberFormat[] = "%I";
constexpr int32_t kNumberChars = 20;
constexpr char kMultiples[] = "KiB (x1024)\0MiB (x1024^2)\0GiB (x1024^3)\0MB  (x1000^2)\0GB  (x1000^3)\0";

// C++ division rounds toward zero, while this rounds down, which matters for negative starts: -1
// by 512 gives 0 with a remainder and becomes -1, while -512 has no remainder and stays -1.
int64_t FloorDivide(int64_t value, int64_t divisor) {
  const int64_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

// The divisions by a set's unit here all use this value, so a unit of zero or less counts as 1 and
// cannot divide by zero.
int64_t Unit(const SectorRangeSet& set) { return set.unit > 0 ? set.unit : 1; }

class SectorRangeList : public ListView {
 public:
  SectorRangeList(View* owner, const Rect& bounds, SectorRangeSet* set)
      : ListView(owner, bounds, kListVBar | kListRowFlow), set_(set) {
    const TextArg titles[] = {TextPtr("#"), TextPtr("LBA Start"), TextPtr("LBA Length")};
    const int32_t widths[] = {5, 20, 20};
    for (int32_t c = 0; c < 3; ++c) {
      ListColumn column;
      column.id = c;
      column.width = widths[c];
      column.title = titles[c];
      column.leftAligned = c == 0;
      ListSetColumn(this, c, column, false);
    }
  }

  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override {
    if (item < 0 || item >= int32_t(set_->entries.size()) || max <= 1) return 0;
    const SectorRange& r = set_->entries[size_t(item)];
    ArgRecord args;
    if (column == 0) {
      args.i32(item);
      return FormatWide(buffer, "%l", args, max - 1);
    }
    // The end is exclusive, so the length is end minus start: with a unit of 512, 5120 to 6144
    // shows as start 10, length 2.
    const int64_t value = column == 1 ? FloorDivide(r.start, Unit(*set_)) : FloorDivide(r.end - r.start, Unit(*set_));
    args.u64(uint64_t(value));
    return FormatWide(buffer, "%~I", args, max - 1);
  }

 private:
  SectorRangeSet* set_;
};

class SectorRangesWindow : public Dialog {
 public:
  explicit SectorRangesWindow(SectorRangeSet& set)
      : Dialog(MakeRect(0, 0, kWidth, kHeight), TextPtr("Sector Ranges"), 0), set_(set) {
    options2 |= kOpt2CentreX | kOpt2CentreY;
    const int32_t w = kWidth - 2, h = kHeight - 2;
    const int32_t x = w - kButtonWidth;
    list_ = static_cast<SectorRangeList*>(
        DialogInsertControl(this, new SectorRangeList(this, DialogClientToOwn(this, MakeRect(0, 0, x - 1, h)), &set)));
    const char* captions[] = {"Add...", "Del.", "Load...", "Change..."};
    const uint16_t commands[] = {kCmdRangeAdd, kCmdRangeDelete, kCmdRangeLoad, kCmdRangeShift};
    for (int32_t i = 0; i < 4; ++i)
      DlgAddButton(this, MakeRect(x, 2 * i, w, 2 * i + 1), TextPtr(captions[i]), 0, commands[i]);
    DlgAddButton(this, MakeRect(x, h - 3, w, h - 2), TextPtr("&OK"), kButtonDefaultStyle, kCmdOk);
    DlgAddButton(this, MakeRect(x, h - 1, w, h), TextPtr("&Cancel"), 0, kCmdCancel);
    const char* keys[] = {"Ins", "+", "Ctrl+Del", "-", "F2"};
    const uint16_t keyCommands[] = {kCmdRangeAdd, kCmdRangeAdd, kCmdRangeDelete, kCmdRangeDelete, kCmdRangeEdit};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
      if (const KeyWord k = KeyNameParse(keys[i])) WindowAddHotkey(this, k, keyCommands[i]);
    ListSetItemCount(list_, int32_t(set.entries.size()));
    DialogSetInitialFocus(this, list_);
  }

  void OnEvent(UiEvent& event) override {
    if (event.kind == kEventCommand) {
      bool handled = true;
      switch (event.code()) {
        case kCmdRangeAdd: Edit(true); break;
        case kCmdRangeEdit: Edit(false); break;
        case kCmdRangeDelete: Delete(); break;
        case kCmdRangeShift: Shift(); break;
        case kCmdRangeLoad: Load(); break;
        default: handled = false; break;
      }
      if (handled) {
        UiEventClear(event, this);
        return;
      }
    }
    Dialog::OnEvent(event);
  }

 private:
  int32_t Focused() const {
    const int32_t f = list_->focused;
    return f >= 0 && f < int32_t(set_.entries.size()) ? f : -1;
  }

  void Edit(bool add) {
    // With nothing focused, editing also gets -1 and ends up appending a new range.
    const int32_t index = add ? -1 : Focused();
    // The dialog fills this record item by item, so its fields must keep the order and sizes of
    // the two number items below.
    struct {
      int64_t start = 0;
      int64_t length = 1;
    } values;
    const int64_t u = Unit(set_);
    if (index >= 0) {
      const SectorRange& r = set_.entries[size_t(index)];
      values.start = FloorDivide(r.start, u);
      values.length = FloorDivide(r.end - r.start, u);
    }
    ItemRecord items[3];
    items[0].type = kItemHeader;
    items[0].text = TextPtr("Sector Range");
    items[0].flags = kDlgDefaultFlags;
    const char* labels[] = {"LBA Start", "LBA Length"};
    for (int i = 0; i < 2; ++i) {
      items[1 + i].text = TextPtr(labels[i]);
      items[1 + i].type = reinterpret_cast<intptr_t>(kNumberFormat);
      items[1 + i].maxLength = kNumberChars;
      items[1 + i].dataSize = sizeof(int64_t);
    }
    if (ItemDialogRun(this, items, 3, &values, sizeof values) != kCmdOk) return;
    SectorRange r;
    int64_t bytes = 0;
    // The range is stored only if start, length and end all fit in 64 bits: with a unit of 512, a
    // start of 2^54 would be 2^63 and is refused.
    if (__builtin_mul_overflow(values.start, u, &r.start) || __builtin_mul_overflow(values.length, u, &bytes) ||
        __builtin_add_overflow(r.start, bytes, &r.end)) {
      MsgBoxId(this, TextPtr("Invalid input."), kDlgOk | 0x2);
      return;
    }
    if (index >= 0) {
      set_.entries[size_t(index)] = r;
      ListFocusItem(list_, index, true);
      ControlRedraw(list_);
      return;
    }
    set_.entries.push_back(r);
    ListSetItemCount(list_, int32_t(set_.entries.size()));
    ListFocusItem(list_, int32_t(set_.entries.size()) - 1, true);
  }

  void Delete() {
    if (set_.entries.empty()) return;
    int32_t index = Focused();
    // Without a focused row the last entry goes. The focus then stays at the same index or moves
    // to the new last one: deleting index 2 of 3 leaves 2 entries and focuses 1.
    if (index < 0) index = int32_t(set_.entries.size()) - 1;
    set_.entries.erase(set_.entries.begin() + index);
    const int32_t n = int32_t(set_.entries.size());
    ListSetItemCount(list_, n);
    if (n > 0) ListFocusItem(list_, std::min(index, n - 1), true);
    ControlRedraw(list_);
  }

  void Shift() {
    if (set_.entries.empty()) return;
    uint64_t value = 0;
    if (!InputNumberDialogPlain(this, TextPtr("Change Sector Values"), TextPtr("Shift (+/-):"), &value) || value == 0)
      return;
    // The number comes back unsigned and is read as signed here, so a negative shift arrives as a
    // very large value.
    if (!SectorRangesShift(set_, int64_t(value))) {
      MsgBoxId(this, TextPtr("Invalid input."), kDlgOk | 0x2);
      return;
    }
    ControlRedraw(list_);
  }

  void Load() {
    char16_t path[kFilePathMax + 1] = {};
    if (!FileDialogRun(this, path, "*.txt", TextPtr("Load sector ranges"), 0)) return;
    if (!SectorRangesLoadFile(path, set_)) {
      MsgBoxIdArg(this, TextPtr(kCouldNotOpen), TextPtr(path), kFlagsFileError | kDlgArgumentWide);
      return;
    }
    ListSetItemCount(list_, int32_t(set_.entries.size()));
    ControlRedraw(list_);
  }

  SectorRangeSet& set_;
  SectorRangeList* list_ = nullptr;
};

}  // namespace

// The entries already in the set are not cleared first. True means that the file and its reader
// could be opened, not that a range was found.
bool SectorRangesLoadFile(const char16_t* path, SectorRangeSet& set) {
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle == kDosNoHandle) return false;
  TextReader reader;
  char buffer[kLineBytes];
  char line[kLineBytes + 1] = {};
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), buffer, 0, 0, kLineBytes)) {
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  // A local copy of the unit is handed to each line, so set.unit keeps its value whatever the
  // lines contain.
  int64_t unit = Unit(set);
  while (TextReaderReadLineEx(&reader, line, true)) SectorRangesParseLine(line, unit, set.entries);
  TextReaderClose(&reader);
  return true;
}

bool EditSectorRangesDialog(View* owner, SectorRangeSet& set) {
  SectorRangeSet copy = set;
  // The window keeps a reference to the copy, so the copy is declared first and outlives it.
  SectorRangesWindow window(copy);
  if (DialogExecute(owner, &window, nullptr, 0) != kCmdOk) return false;
  set.entries = std::move(copy.entries);
  return true;
}

// Takes and returns a size in bytes while the user sees a number and a unit. On Cancel, or when
// SizeUnitBytes refuses the number, value and extraValue stay as they were. A null extraValue
// leaves out the check box.
bool ChooseSizeUnit(View* owner, TextArg title, TextArg prompt, int32_t* extraValue, int64_t& value, int32_t mode,
                    uint32_t blockSize, TextArg extraText) {
  const uint32_t b = blockSize ? blockSize : 512;
  const SizeChoice pre = SizeUnitPreselect(value, mode, b);
  struct {
    int64_t shown = 0;
    int32_t unit = 0;
    int32_t extra = 0;
  } record;
  record.shown = pre.shown;
  record.unit = int32_t(pre.unit);
  record.extra = extraValue ? *extraValue : 0;
  char blocks[32] = {};
  ArgRecord args;
  args.u32(b);
  FormatNarrow(blocks, "LBA (x%l)", args, int(sizeof blocks) - 1);
  // The order must match SizeUnit, because the chosen index is cast to it, and the seven texts
  // must match kSizeUnitCount.
  std::string units = "B";
  units += '\0';
  units += blocks;
  units += '\0';
  // The length is passed because the array holds zero bytes between its texts. The implicit last
  // zero is left out, since c_str supplies one again, and that ends the list with an empty text.
  units.append(kMultiples, sizeof kMultiples - 1);
  ItemRecord items[5];
  int32_t n = 0;
  items[n].type = kItemHeader;
  items[n].text = title;
  items[n++].flags = kDlgDefaultFlags;
  items[n].text = prompt;
  items[n++].type = kItemLabel;
  items[n].text = kItemNoLabel;
  items[n].type = reinterpret_cast<intptr_t>(kNumberFormat);
  items[n].maxLength = kNumberChars;
  items[n++].dataSize = sizeof(int64_t);
  items[n].text = kItemContinuesRow;
  items[n].type = kItemComboSimple;
  items[n].texts = TextPtr(units.c_str());
  items[n].entryCount = kSizeUnitCount;
  items[n++].dataSize = sizeof(int32_t);
  if (extraValue) {
    items[n].text = kItemNoLabel;
    items[n].type = kItemCluster;
    items[n].flags = kItemFlagCheckBoxes;
    items[n].texts = extraText;
    items[n].entryCount = 1;
    items[n++].dataSize = sizeof(int32_t);
  }
  // Without the check box the record ends before extra, 12 bytes in place of 16, to match the
  // items in use.
  const uint32_t size = extraValue ? sizeof record : offsetof(decltype(record), extra);
  if (ItemDialogRun(owner, items, n, &record, size) != kCmdOk) return false;
  int64_t bytes = 0;
  const int32_t unit = record.unit >= 0 && record.unit < kSizeUnitCount ? record.unit : 0;
  if (!SizeUnitBytes(record.shown, SizeUnit(unit), b, bytes)) return false;
  value = bytes;
  if (extraValue) *extraValue = record.extra;
  return true;
}

}  // namespace zova
