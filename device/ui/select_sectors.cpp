/*
 * Asks for a range of sectors, with an optional focus sector and byte offset, and keeps several
 * views of the same numbers in step. Each row has an LBA field and geometry columns, either
 * cylinder, head and sector or MiB and rest; a change in one is carried to the other and then to
 * the dependent row. While the code itself writes to fields, a flag keeps the resulting notices
 * from being handled as typing. Switching the geometry form ends the window, and the outer loop
 * builds a new one. The caller's values are written only after OK has passed the range check.
 */
#include "device/ui/select_sectors.h"

#include <algorithm>

#include "base/command_ids.h"
#include "base/format.h"
#include "device/descriptor.h"
#include "device/device_settings.h"
#include "device/sector_forms.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/message_box.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr uint32_t kFlagsError = 0x2;
constexpr uint32_t kFlagsYesNo = 0x311;
constexpr char kInvalidInput[] = "Invalid input.";
constexpr char kOutsideQuestion[] =
    "The selected range extends beyond the device bounds.\nValid device sectors: %~I - %~I.\n"
    "Do you wish to continue anyway?";

// The 11 rows are 9 client rows and the frame: device range, headings, three input rows, size,
// check boxes, a blank and the buttons.
constexpr int32_t kWidth = 72, kHeight = 11;
constexpr int32_t kFocusRows = 4, kExtraRows = 2;
constexpr int32_t kLabelWidth = 19;
constexpr int32_t kLbaChars = 16, kSmallChars = 4;
// The columns fall at 19, 38, 57 and 64; the last field is 6 wide and ends at 70, the client
// width.
constexpr int32_t kLbaColumn = kLabelWidth, kColumn1 = kLbaColumn + kLbaChars + 3;
constexpr int32_t kColumn2 = kColumn1 + kLbaChars + 3, kColumn3 = kColumn2 + kSmallChars + 3;
constexpr int32_t kTopUnits = 64, kSizeUnits = 31;

// Formats by value kind, decimal then hexadecimal.
constexpr const char* kLbaFormats[2] = {"%I", "%IX"};
// The formats go with the field sizes given in Build, such as 16 bits for head and sector, so a
// format and its field size must be changed together.
constexpr const char* kOffsetFormats[2] = {"%lu", "%lX"};
constexpr const char* kChsFormats[2] = {"%hu", "%hX"};
constexpr const char* kRestFormats[2] = {"%d", "%X"};

// Indexes the field arrays and gives the order on screen. Without focus mode the rows start at
// kFirst and the kFocus slots stay null.
enum Row : int32_t { kFocus = 0, kFirst = 1, kNumber = 2, kLast = 3, kRows = 4 };

// Kept outside the window, so the choice outlives it and also holds when the window is rebuilt for
// the other form.
bool g_hexDisplay = false;

intptr_t FormatOf(const char* const formats[2]) { return reinterpret_cast<intptr_t>(formats[g_hexDisplay ? 1 : 0]); }

class SelectSectorsWindow : public Dialog {
 public:
  SelectSectorsWindow(const SelectSectorsRequest& request, int32_t rows)
      : Dialog(MakeRect(0, 0, kWidth, rows), TextPtr("Select sectors"), 0), request_(request) {
    options2 |= kOpt2CentreX | kOpt2CentreY;
    focusMode_ = request.focus != nullptr;
    // Without a device, a geometry of 255 heads, 63 sectors per track and 512 bytes serves for the
    // conversions. It must be set before Build, which picks the columns by displayChs.
    if (request.device) {
      geometry_ = request.device->geometry;
    } else {
      geometry_.heads = 255;
      geometry_.sectorsPerTrack = 63;
      geometry_.bytesPerSector = 512;
      geometry_.displayChs = DevSettings().displayChs;
    }
    Build();
  }

  // The caller's values go into the fields.
  void Fill(int64_t first, int64_t number, int64_t focus, uint32_t offset, int32_t extra) {
    // Held over the check boxes too: a notice from chsBox_ handled as a click would end the
    // window.
    syncing_ = true;
    SetLba(kFirst, first);
    SetLba(kNumber, number);
    // The last sector is inclusive: first 100 and number 10 give 109.
    SetLba(kLast, first + number - 1);
    if (focusMode_) {
      SetLba(kFocus, focus);
      offset_->SetValue64(offset);
    }
    if (extra_) ControlSetValue(extra, extra_);
    ControlSetValue(g_hexDisplay ? 1 : 0, hexBox_);
    ControlSetValue(geometry_.displayChs ? 1 : 0, chsBox_);
    syncing_ = false;
    ShowSize();
    DialogSetInitialFocus(this, lba_[focusMode_ ? kFocus : kFirst]);
  }

  // An absent or unreadable field counts as 0. valid is looked at after GetValue64, which does the
  // reading.
  int64_t Lba(int32_t row) const {
    if (!lba_[row]) return 0;
    const int64_t v = int64_t(lba_[row]->GetValue64());
    return lba_[row]->valid ? v : 0;
  }
  // Tells a typed 0 from text that is no number, which Lba cannot. The row must exist; it is asked
  // only for the three that Build adds in both modes.
  bool Readable(int32_t row) const {
    lba_[row]->GetValue64();
    return lba_[row]->valid;
  }
  uint32_t Offset() const { return offset_ ? uint32_t(offset_->GetValue64()) : 0; }
  int32_t Extra() const { return extra_ ? ControlGetValue(extra_) : 0; }

  void OnEvent(UiEvent& event) override {
    if (event.kind == kEventCommand && !syncing_) {
      const View* from = NoticeSender(event);
      bool handled = true;
      switch (event.code()) {
        case kCmdPartition: Pick(); break;
        case kCmdCurrentPosition:
          if (offset_) offset_->SetValue64(request_.currentPosition);
          break;
        // A notice from a control that Changed or Toggled does not know stays unhandled and goes
        // on to Dialog.
        case kCmdTextChanged: handled = Changed(from); break;
        case kCmdValueChanged: handled = Toggled(from); break;
        default: handled = false; break;
      }
      if (handled) {
        UiEventClear(event, this);
        return;
      }
    }
    Dialog::OnEvent(event);
  }

  // The dialog binds no record, so OK is checked here.
  bool CommandAllowed(uint16_t command) override {
    if (command != kCmdOk) return Dialog::CommandAllowed(command);
    // Comes before the range check, where an unreadable field would pass as 0.
    if (!Readable(kFirst) || !Readable(kNumber) || !Readable(kLast)) return Invalid();
    const DeviceObject* d = request_.device;
    // With no device, or a null member that is not a composite device, the check is given a total
    // of 0.
    const bool sized = d && (IsCompositeDevice(*d) || !d->descriptor.isNullMember);
    const int64_t total = sized ? d->geometry.totalSectors : 0;
    switch (SelectSectorsCheck(Lba(kFirst), Lba(kNumber), Lba(kLast), total)) {
      case SectorRangeCheck::kOk: break;
      case SectorRangeCheck::kInvalid: return Invalid();
      case SectorRangeCheck::kOutsideDevice: {
        ArgRecord args;
        // The bounds shown are inclusive: 1000 sectors read as 0 - 999.
        args.u64(0).u64(uint64_t(total - 1));
        if (MsgBoxIdFmt(this, TextPtr(kOutsideQuestion), args, kFlagsYesNo) != kCmdYes) return false;
        break;
      }
    }
    return Dialog::CommandAllowed(command);
  }

 private:
  // Returns false so that CommandAllowed can report and refuse OK in one statement.
  bool Invalid() {
    MsgBoxId(this, TextPtr(kInvalidInput), kDlgOk | kFlagsError);
    return false;
  }

  void Build() {
    const int32_t w = kWidth - 2;
    const bool chs = geometry_.displayChs;
    int32_t y = 0;
    top_ = DlgAddStaticTextW(this, MakeRect(0, y, w, y + 1), topText_);
    ++y;
    if (chs) {
      DlgAddStaticText(this, MakeRect(kColumn1, y, kColumn2, y + 1), TextPtr("Cylinder"));
      DlgAddStaticText(this, MakeRect(kColumn2, y, kColumn3, y + 1), TextPtr("Head"));
      DlgAddStaticText(this, MakeRect(kColumn3, y, w, y + 1), TextPtr("Sec"));
    } else {
      DlgAddStaticText(this, MakeRect(kColumn1, y, kColumn2, y + 1), TextPtr("MiB"));
      DlgAddStaticText(this, MakeRect(kColumn2, y, w, y + 1), TextPtr("Rest (LBA)"));
    }
    ++y;
    const char* labels[kRows] = {"Focus Sector:", "First Sector:", "Number of Sectors:", "Last Sector:"};
    // y advances in the loop header, so the continue below still moves on to the next line.
    for (int32_t row = focusMode_ ? kFocus : kFirst; row < kRows; ++row, ++y) {
      DlgAddStaticText(this, MakeRect(0, y, kLabelWidth - 1, y + 1), TextPtr(labels[row]));
      lba_[row] = DlgAddInputLine(this, MakeRect(kLbaColumn, y, kLbaColumn + kLbaChars + 2, y + 1), sizeof(int64_t),
                                  FormatOf(kLbaFormats), kLbaChars, 0);
      column1_[row] = DlgAddInputLine(this, MakeRect(kColumn1, y, kColumn1 + kLbaChars + 2, y + 1), sizeof(int64_t),
                                      FormatOf(kLbaFormats), kLbaChars, 0);
      // A count has only a cylinder column.
      if (chs && row == kNumber) continue;
      // The fields skipped for a count stay null; Put, Read, RowOf and Reformat all pass over null
      // fields.
      column2_[row] = DlgAddInputLine(this, MakeRect(kColumn2, y, kColumn2 + kSmallChars + 2, y + 1),
                                      chs ? sizeof(uint16_t) : sizeof(int32_t),
                                      chs ? FormatOf(kChsFormats) : FormatOf(kRestFormats), kSmallChars, 0);
      if (chs)
        column3_[row] = DlgAddInputLine(this, MakeRect(kColumn3, y, kColumn3 + kSmallChars + 2, y + 1),
                                        sizeof(uint16_t), FormatOf(kChsFormats), kSmallChars, 0);
    }
    size_ = DlgAddStaticTextW(this, MakeRect(kColumn1, y, w, y + 1), sizeText_);
    ++y;
    if (focusMode_) {
      DlgAddStaticText(this, MakeRect(0, y, kLabelWidth - 1, y + 1), TextPtr("Offset (Bytes):"));
      offset_ = DlgAddInputLine(this, MakeRect(kLbaColumn, y, kLbaColumn + 12, y + 1), sizeof(uint32_t),
                                FormatOf(kOffsetFormats), 10, 0);
      DlgAddButton(this, MakeRect(kColumn1, y, kColumn1 + 20, y + 1), TextPtr("Current position"), 0,
                   kCmdCurrentPosition);
      y += 2;
    }
    if (request_.extraText && !focusMode_) {
      extra_ = DlgAddCluster(this, MakeRect(0, y, w, y + 1), kClusterCheckBoxes, 1, request_.extraText);
      y += 2;
    }
    hexBox_ = DlgAddCluster(this, MakeRect(0, y, 10, y + 1), kClusterCheckBoxes, 1, TextPtr("He&x\0"));
    chsBox_ = DlgAddCluster(this, MakeRect(11, y, 22, y + 1), kClusterCheckBoxes, 1, TextPtr("C:H:S\0"));
    y += 2;
    Button* part = DlgAddButton(this, MakeRect(0, y, 16, y + 1), TextPtr("&Partition..."), 0, kCmdPartition);
    // Pick needs both the device and the picker, and tests them again itself.
    ControlSetEnabled(request_.device && request_.picker, part);
    DlgAddButton(this, MakeRect(w - 24, y, w - 13, y + 1), TextPtr("&OK"), kButtonDefaultStyle, kCmdOk);
    DlgAddButton(this, MakeRect(w - 12, y, w, y + 1), TextPtr("&Cancel"), 0, kCmdCancel);
    ShowTop();
  }

  void ShowTop() {
    ArgRecord args;
    // An empty device shows 0 as its last sector instead of a wrapped -1. With 1000 sectors the
    // end reads 999, or 3E7 in hexadecimal.
    args.u64(uint64_t(std::max<int64_t>(geometry_.totalSectors - 1, 0)));
    FormatWide(topText_, g_hexDisplay ? "Device sectors: [0 - %~IX]" : "Device sectors: [0 - %~I]", args,
               kTopUnits - 1);
    top_->SetText(TextPtr(topText_), true);
  }

  void ShowSize() {
    ArgRecord args;
    // In bytes: 2048 sectors of 512 bytes give 1048576. An unreadable count gives 0.
    args.u64(uint64_t(Lba(kNumber)) * geometry_.bytesPerSector);
    FormatWide(sizeText_, "%IV", args, kSizeUnits - 1);
    size_->SetText(TextPtr(sizeText_), true);
  }

  static void Put(InputLine* field, int64_t value) {
    if (field) field->SetValue64(uint64_t(value));
  }

  // The LBA field and its geometry fields.
  void SetLba(int32_t row, int64_t value) {
    // Lets Pick set the focus row without asking for the mode.
    if (!lba_[row]) return;
    Put(lba_[row], value);
    SetGeometry(row, value);
  }
  // Leaves the LBA field alone, so Changed can update the columns without rewriting the field
  // being typed in.
  void SetGeometry(int32_t row, int64_t value) {
    const SectorGeometryForm f = SectorGeometryOf(geometry_, value);
    Put(column1_[row], f.column1);
    Put(column2_[row], f.column2);
    Put(column3_[row], f.column3);
  }

  int32_t RowOf(const View* from, InputLine* const fields[kRows]) const {
    // The null test keeps a null sender from matching a slot that has no field.
    for (int32_t row = 0; row < kRows; ++row)
      if (fields[row] && fields[row] == from) return row;
    return -1;
  }

  // A missing field counts as read and leaves the caller's default in out.
  static bool Read(InputLine* field, int64_t& out) {
    if (!field) return true;
    out = int64_t(field->GetValue64());
    return field->valid;
  }

  // Handles a typed change in three steps: the other view of the same row, then the dependent row,
  // then the size. Returns false for a control that is not in the rows.
  bool Changed(const View* from) {
    int32_t row = RowOf(from, lba_);
    syncing_ = true;
    if (row >= 0) {
      SetGeometry(row, Lba(row));
    } else {
      // The sender is in one array at most and the others give -1, so the maximum is its row.
      row = std::max(std::max(RowOf(from, column1_), RowOf(from, column2_)), RowOf(from, column3_));
      if (row < 0) {
        syncing_ = false;
        return false;
      }
      // The defaults stand in for absent columns; c3 is 1 because sector numbers in CHS start at
      // 1.
      int64_t c1 = 0, c2 = 0, c3 = 1;
      const bool read = Read(column1_[row], c1) && Read(column2_[row], c2) && Read(column3_[row], c3);
      // Writes just the LBA field: SetLba would also rewrite the column being edited.
      Put(lba_[row], read ? SectorGeometryLba(geometry_, c1, c2, c3) : 0);
    }
    Derive(row);
    syncing_ = false;
    ShowSize();
    return true;
  }

  // Changing either end recomputes the count, and changing the count moves the last sector. First
  // 100 and last 109 give 10; a count of 20 then moves the last to 119. An end before the start
  // gives 0. The focus row affects no other.
  void Derive(int32_t row) {
    const int64_t first = Lba(kFirst), number = Lba(kNumber), last = Lba(kLast);
    if (row == kFirst || row == kLast) SetLba(kNumber, last < first ? 0 : last - first + 1);
    if (row == kNumber) SetLba(kLast, first + number - 1);
  }

  bool Toggled(const View* from) {
    if (from == hexBox_) {
      g_hexDisplay = ControlGetValue(hexBox_) != 0;
      Reformat();
      return true;
    }
    if (from == chsBox_) {
      const bool on = ControlGetValue(chsBox_) != 0;
      // Stored in both places because the next window takes the form from the device's geometry,
      // or from the settings when there is no device. The choice stays even if the dialog is then
      // cancelled.
      DevSettings().displayChs = on;
      if (request_.device) request_.device->geometry.displayChs = on;
      EndModal(kCmdChsToggled);
      return true;
    }
    return false;
  }

  // Switches the number base in place, as the field sizes stay the same. Each field must get the
  // same kind of format as in Build; scratch has room for the largest value, 8 bytes.
  void Reformat() {
    uint8_t scratch[8] = {};
    syncing_ = true;
    for (int32_t row = 0; row < kRows; ++row) {
      if (lba_[row]) InputLineSetFormat(lba_[row], FormatOf(kLbaFormats), scratch);
      if (column1_[row]) InputLineSetFormat(column1_[row], FormatOf(kLbaFormats), scratch);
      const intptr_t small = geometry_.displayChs ? FormatOf(kChsFormats) : FormatOf(kRestFormats);
      if (column2_[row]) InputLineSetFormat(column2_[row], small, scratch);
      if (column3_[row]) InputLineSetFormat(column3_[row], FormatOf(kChsFormats), scratch);
    }
    if (offset_) InputLineSetFormat(offset_, FormatOf(kOffsetFormats), scratch);
    syncing_ = false;
    ShowTop();
  }

  void Pick() {
    DeviceObject* d = request_.device;
    if (!d || !request_.picker) return;
    // The picker works in bytes, the fields in blocks: first 100 and number 10 with 512-byte
    // blocks go in as 51200 and 5120. At least 1 keeps a zero block size from being used as the
    // unit.
    const int64_t b = std::max<uint32_t>(d->blockSize, 1);
    int64_t start = Lba(kFirst) * b, length = Lba(kNumber) * b;
    if (!request_.picker(this, *d, start, length)) return;
    const BlockRange r = SectorRangeToBlocks(uint32_t(b), start, length);
    syncing_ = true;
    // Taken again after the picker has run and before SetLba, which computes the columns from it.
    geometry_ = d->geometry;
    SetLba(kFocus, r.first);
    SetLba(kFirst, r.first);
    SetLba(kNumber, r.count);
    SetLba(kLast, r.last);
    syncing_ = false;
    ShowSize();
  }

  SelectSectorsRequest request_;
  DeviceGeometry geometry_;
  bool focusMode_ = false;
  // Set while code writes to the fields; OnEvent then does not treat command events as input.
  bool syncing_ = false;
  StaticText* top_ = nullptr;
  StaticText* size_ = nullptr;
  InputLine* lba_[kRows] = {};
  InputLine* column1_[kRows] = {};
  InputLine* column2_[kRows] = {};
  InputLine* column3_[kRows] = {};
  InputLine* offset_ = nullptr;
  Cluster* extra_ = nullptr;
  Cluster* hexBox_ = nullptr;
  Cluster* chsBox_ = nullptr;
  char16_t topText_[kTopUnits] = {};
  char16_t sizeText_[kSizeUnits] = {};
};

}  // namespace

bool SelectSectorsHexDisplay() { return g_hexDisplay; }
// A window already open is not reformatted by this.
void SetSelectSectorsHexDisplay(bool on) { g_hexDisplay = on; }

bool SelectSectorsDialog(View* owner, int64_t& first, int64_t& number, const SelectSectorsRequest& request) {
  const bool focusMode = request.focus != nullptr;
  const int32_t rows = kHeight + (focusMode ? kFocusRows : 0) + (request.extraText && !focusMode ? kExtraRows : 0);
  // The kind of columns is fixed in Build, so a change of form needs a new window; other results
  // leave the loop.
  for (;;) {
    SelectSectorsWindow window(request, rows);
    window.Fill(first, number, focusMode ? *request.focus : 0, request.offset ? *request.offset : 0,
                request.extraValue ? *request.extraValue : 0);
    const int32_t result = DialogExecute(owner, &window, nullptr, 0);
    // The other form is built from the caller's values, which are unchanged.
    if (result == kCmdChsToggled) continue;
    if (result != kCmdOk) return false;
    first = window.Lba(kFirst);
    number = window.Lba(kNumber);
    // The extra check box exists only outside focus mode. If it was not shown, its value is
    // returned as 0.
    if (!focusMode) {
      if (request.extraValue) *request.extraValue = window.Extra();
      return true;
    }
    // A focus outside the chosen range falls back to its first sector: with first 100 and number
    // 10, 109 is kept and 110 becomes 100. Comparing the difference avoids adding first and
    // number, which could overflow.
    const int64_t focus = window.Lba(kFocus);
    *request.focus = focus >= first && focus - first < number ? focus : first;
    if (request.offset) *request.offset = window.Offset();
    return true;
  }
}

}  // namespace zova
