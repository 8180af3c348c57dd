/*
 * Asks for a pattern and a sector range, has the user confirm, and overwrites that part of a
 * device. FillSectorsCommand keeps one FillParams and loops over it: the dialog is bound to it and
 * writes accepted input back, and a refused confirmation or failed preparation shows the dialog
 * again. The buffer in FillParams is shared: a pattern file is read straight into it, while hex
 * bytes are copied in just before the run. The report file is created while the dialog is still
 * open, so the command must close it before going back.
 */
#include "copy/ui/fill_command.h"

#include <algorithm>

#include "base/command_ids.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_system.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/strings.h"
#include "base/utf.h"
#include "copy/copy_resolve.h"
#include "copy/fill_report.h"
#include "copy/fill_run.h"
#include "copy/sector_ranges.h"
#include "copy/ui/copy_ui.h"
#include "device/apply_changes.h"
#include "device/change_questions.h"
#include "device/display_name.h"
#include "device/transfer_size.h"
#include "device/ui/run_guarded_window.h"
#include "partition/device_part.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/hex_input.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr uint32_t kError = kDlgOk | 0x2;
constexpr int kLineUnits = 511;
constexpr char kFormatHuge[] = "%I";
constexpr int64_t kMaxPatternFile = 0x7fff0000;
constexpr int kMaskBytes = 64;

intptr_t Format(const char* format) { return reinterpret_cast<intptr_t>(format); }

bool Value(InputLine* field, int64_t& out) {
  out = int64_t(field->GetValue64());
  return field->valid;
}

// Works directly on the FillParams given to Bind, which must come before the dialog runs because
// p_ is null until then. The range fields reach FillParams only when OK is accepted, while a
// loaded pattern file changes it at once.
class FillSectorsDialog : public Dialog {
 public:
  FillSectorsDialog();
  void Bind(FillParams& p);
  void OnEvent(UiEvent& event) override;
  bool CommandAllowed(uint16_t command) override;

 private:
  void UpdatePatternControls();
  bool FillLoadPatternFile();
  void RangeEdited(const View* from);
  void Partition();
  void Set(InputLine* field, int64_t v);
  bool AskReportFile();

  FillParams* p_ = nullptr;
  Cluster* kind_ = nullptr;
  HexInput* hex_ = nullptr;
  StaticText* fileName_ = nullptr;
  Cluster* align_ = nullptr;
  InputLine* start_ = nullptr;
  InputLine* count_ = nullptr;
  InputLine* end_ = nullptr;
  Cluster* report_ = nullptr;
  HexInputRecord hexRecord_{};
  // Set while code, not the user, fills a range field, so that OnEvent does not recalculate from
  // its own changes.
  bool showing_ = false;
};

FillSectorsDialog::FillSectorsDialog() : Dialog(MakeRect(0, 0, 64, 19), TextPtr("Fill sectors"), 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  DlgAddStaticText(this, MakeRect(0, 0, 20, 1), TextPtr("Pattern"));
  kind_ = DlgAddCluster(this, MakeRect(0, 1, 12, 3), 0, 2, TextPtr("&Hex:\0&File:\0"));
  hex_ = DlgAddHexInput(this, MakeRect(13, 1, 40, 2), kFillHexBytes);
  fileName_ = DlgAddStaticTextW(this, MakeRect(13, 2, 60, 3), u"");
  align_ = DlgAddCluster(this, MakeRect(0, 4, 24, 5), kClusterCheckBoxes, 1, TextPtr("sector &alignment\0"));
  DlgAddButton(this, MakeRect(26, 4, 40, 5), TextPtr("&Browse..."), 0, kCmdBrowse);
  DlgAddStaticText(this, MakeRect(0, 6, 20, 7), TextPtr("Fill sectors:"));
  const char* labels[3] = {"Start Sector:", "Number of Sectors:", "End Sector:"};
  InputLine** fields[3] = {&start_, &count_, &end_};
  for (int i = 0; i < 3; ++i) {
    DlgAddStaticText(this, MakeRect(0, 7 + i, 19, 8 + i), TextPtr(labels[i]));
    *fields[i] = DlgAddInputLine(this, MakeRect(20, 7 + i, 38, 8 + i), sizeof(int64_t), Format(kFormatHuge), 16, 0);
  }
  DlgAddButton(this, MakeRect(40, 7, 56, 8), TextPtr("&Partition..."), 0, kCmdPartition);
  DlgAddButton(this, MakeRect(40, 9, 48, 10), TextPtr("max"), 0, kCmdMax);
  report_ = DlgAddCluster(this, MakeRect(0, 11, 20, 12), kClusterCheckBoxes, 1, TextPtr("Report\0"));
  DlgAddButtonDefault(this, MakeRect(30, 15, 42, 16), TextPtr("&OK"), kCmdOk);
  DlgAddButton(this, MakeRect(44, 15, 58, 16), TextPtr("&Cancel"), 0, kCmdCancel);
}

void FillSectorsDialog::Set(InputLine* field, int64_t v) {
  showing_ = true;
  field->SetValue64(uint64_t(v));
  showing_ = false;
}

// Runs before each showing of the dialog. The numbers of the previous round come back, but the
// pattern starts as hex again even if a file was loaded before.
void FillSectorsDialog::Bind(FillParams& p) {
  p_ = &p;
  p.kind = FillPatternKind::kHex;
  ControlSetValue(0, kind_);
  hexRecord_ = {p.hexLength, p.hex};
  hex_->SetData(&hexRecord_);
  Set(start_, p.startSector);
  Set(count_, p.sectorCount);
  Set(end_, p.endSector);
  ControlSetValue(p.report ? 1 : 0, report_);
  UpdatePatternControls();
}

// Alignment is offered only when the pattern length does not divide the block size. With 512-byte
// blocks, 4 bytes divide evenly, so the box is cleared and disabled; 3 bytes leave a remainder of
// 2, so it is enabled. An empty pattern counts as dividing, which also avoids a modulo by zero.
void FillSectorsDialog::UpdatePatternControls() {
  ControlSetVisible(false, fileName_);
  ControlSetVisible(true, hex_);
  hex_->GetData(&hexRecord_);
  p_->hexLength = hexRecord_.length;
  const uint32_t bs = p_->device->blockSize;
  const bool divides = p_->hexLength == 0 || bs % p_->hexLength == 0;
  if (divides) ControlSetValue(0, align_);
  ControlSetEnabled(!divides, align_);
}

bool FillSectorsDialog::FillLoadPatternFile() {
  char16_t path[kFillPathUnits] = {};
  WStrLCopy(path, p_->patternFile, kFillPathUnits - 1);
  if (!FileDialogRun(this, path, "*.bin;*.ima;*.img", TextPtr("Open file"), 0)) return false;
  const int h = DosOpenWide(path, kDosModeRead);
  if (h < 0) return MsgBoxIdArg(this, TextPtr("Could not open"), TextPtr(path), 0x20002 | kDlgArgumentWide), false;
  const int64_t size = DosFileSizeBySeek(uint16_t(h));
  const int64_t bps = std::max<uint32_t>(p_->device->geometry.bytesPerSector, 1);
  bool ok = false;
  if (size <= 0) {
    MsgBoxIdArg(this, TextPtr("File is empty."), TextPtr(path), 0x20002 | kDlgArgumentWide);
  } else if (size >= kMaxPatternFile || (size + bps - 1) / bps * bps > int64_t(p_->buffer.size())) {
    // The size is rounded up to whole sectors before it is compared with the buffer: 1000 bytes on
    // 512-byte sectors need 1024.
    MsgBoxId(this, TextPtr("File is too big. Use function \"Copy sectors\" for writing large files."), kError);
  } else {
    uint32_t got = 0;
    ok = DosReadHandle(uint16_t(h), p_->buffer.data(), uint32_t(size), &got) && got == size;
    if (!ok) MsgBoxIdArg(this, TextPtr("Read file error."), TextPtr(path), 0x20002 | kDlgArgumentWide);
  }
  DosCloseHandle(uint16_t(h));
  if (!ok) return false;
  p_->kind = FillPatternKind::kFile;
  p_->patternLength = uint32_t(size);
  WStrLCopy(p_->patternFile, path, kFillPathUnits - 1);
  fileName_->SetText(TextPtr(p_->patternFile), true);
  ControlSetVisible(true, fileName_);
  ControlSetVisible(false, hex_);
  ControlSetValue(0, align_);
  const int64_t bs = p_->device->blockSize;
  // Alignment is offered only if neither size divides the other: with 512-byte blocks it is off
  // for files of 256 or 1024 bytes and on for 700.
  ControlSetEnabled(bs % size != 0 && size % bs != 0, align_);
  return true;
}

// Keeps the three fields in step by recalculating from the one just edited. A new start keeps the
// end, and a new end or count keeps the start; input that gives no usable range puts 0 in the
// recalculated field. With start 10 and end 19, moving start to 15 gives a count of 5.
void FillSectorsDialog::RangeEdited(const View* from) {
  int64_t start = 0, count = 0, end = 0;
  const bool s = Value(start_, start), c = Value(count_, count), e = Value(end_, end);
  const int64_t total = p_->device->geometry.totalSectors;
  if (from == start_) {
    if (s && e && start >= 0 && start < total) {
      if (start <= end) {
        Set(count_, end + 1 - start);
      } else {
        // A start past the end takes the end along: start 30 with end 19 becomes the single sector
        // 30.
        Set(end_, start);
        Set(count_, 1);
      }
    } else {
      Set(count_, 0);
    }
  } else if (from == end_) {
    Set(count_, s && e && end >= start ? end + 1 - start : 0);
  } else if (from == count_) {
    Set(end_, s && c && start >= 0 && count >= 0 ? start + count - 1 : 0);
  }
}

// PartSelectRange works in bytes and changes both values in place, so the range is converted from
// blocks before the call and back to blocks after it. If it returns false, the fields keep their
// contents.
void FillSectorsDialog::Partition() {
  int64_t start = 0, count = 0;
  Value(start_, start);
  Value(count_, count);
  const int64_t bs = p_->device->blockSize;
  int64_t at = start * bs, length = count * bs;
  DeviceObjectPart part(*p_->device);
  if (!PartSelectRange(at, part, nullptr, length)) return;
  const BlockRange r = SectorRangeToBlocks(uint32_t(bs), at, length);
  Set(start_, r.first);
  Set(count_, r.count);
  Set(end_, r.last);
}

void FillSectorsDialog::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand && !showing_) {
    const View* from = NoticeSender(event);
    switch (event.code()) {
      case kCmdBrowse: FillLoadPatternFile(); UiEventClear(event, this); return;
      case kCmdPartition: Partition(); UiEventClear(event, this); return;
      case kCmdMax: {
        int64_t start = 0;
        Value(start_, start);
        // The last sector is one below the total: of 1000 sectors with start 200, end becomes 999
        // and count 800. A start past the end gives 0, not a negative count.
        const int64_t last = p_->device->geometry.totalSectors - 1;
        Set(end_, last);
        Set(count_, std::max<int64_t>(last + 1 - start, 0));
        UiEventClear(event, this);
        return;
      }
      case kCmdValueChanged:
        if (from == kind_) {
          if (ControlGetValue(kind_) == 0)
            UpdatePatternControls();
          else if (!FillLoadPatternFile())
            ControlSetValue(0, kind_);
        }
        break;
      case kCmdTextChanged:
        if (from == hex_) UpdatePatternControls();
        RangeEdited(from);
        break;
      default: break;
    }
  }
  Dialog::OnEvent(event);
}

// Creates the report file and leaves its handle open in FillParams for the command to use. With a
// template, the proposed name is the template's with date and time put before the extension;
// without one, the file dialog starts with an empty name.
bool FillSectorsDialog::AskReportFile() {
  FillParams& p = *p_;
  char16_t name[kFillPathUnits] = {};
  char mask[kMaskBytes] = "*.txt";
  if (p.templatePath[0]) {
    DateTimeRec now;
    DosGetDateTime(&now);
    // The name is cut short to leave room for what is added: 16 characters of date and time, a dot
    // and an extension of up to 5.
    WStrLCopy(name, p.templatePath, 227);
    char16_t* dot = nullptr;
    for (char16_t* c = name; *c; ++c) {
      if (*c == u'.') dot = c;
      // A backslash drops the dot found so far, so a dot in a folder name is not taken for the
      // start of an extension.
      if (*c == u'\\') dot = nullptr;
    }
    char16_t extension[8] = {};
    if (dot) {
      // Reports are offered among files of the template's own kind.
      WideToUtf8(dot + 1, mask + 2, -1, kMaskBytes - 3);
      WStrLCopy(extension, dot + 1, 5);
      *dot = 0;
    }
    ArgRecord args;
    args.u16(now.year).u16(now.month).u16(now.day).u16(now.hour).u16(now.minute).u16(now.second).ptr(extension);
    const int n = int(std::char_traits<char16_t>::length(name));
    FormatWide(name + n, extension[0] ? "-%04hu%02hu%02hu-%02hu%02hu%02hu.%W" : "-%04hu%02hu%02hu-%02hu%02hu%02hu", args,
               kFillPathUnits - 1 - n);
  }
  if (!FileDialogRun(this, name, mask, TextPtr("Save report to a file"), kFileDlgSave)) return false;
  p.reportHandle = DosCreateWide(name, 0);
  if (p.reportHandle < 0) {
    MsgBoxIdArg(this, TextPtr("Could not create"), TextPtr(name), 0x20002 | kDlgArgumentWide);
    return false;
  }
  WStrLCopy(p.reportName, name, kFillPathUnits - 1);
  return true;
}

// Other commands go to the base class; for OK, a false result refuses the command. The checks come
// first, then the values are stored, and the report file is created last, so refused input creates
// no file.
bool FillSectorsDialog::CommandAllowed(uint16_t command) {
  if (command != kCmdOk) return Dialog::CommandAllowed(command);
  FillParams& p = *p_;
  hex_->GetData(&hexRecord_);
  p.hexLength = hexRecord_.length;
  if (p.kind == FillPatternKind::kHex && p.hexLength == 0) return MsgBoxId(this, TextPtr("Invalid input."), kError), false;
  int64_t start = 0, count = 0, end = 0;
  const int64_t total = p.device->geometry.totalSectors;
  // The count is compared with total - start, which cannot overflow as start + count could. Of
  // 1000 sectors with start 990, a count of 10 passes and 11 is refused.
  if (!Value(start_, start) || !Value(count_, count) || start < 0 || start >= total || count < 1 ||
      count > total - start) {
    ArgRecord args;
    args.u64(0).u64(uint64_t(total - 1));
    MsgBoxIdFmt(this, TextPtr("Invalid input.\nValid disk sectors: %~I - %~I."), args, kError);
    return false;
  }
  Value(end_, end);
  const uint32_t length = p.kind == FillPatternKind::kHex ? p.hexLength : p.patternLength;
  const int64_t bps = std::max<uint32_t>(p.device->geometry.bytesPerSector, 1);
  // The pattern length is rounded up to sectors: 1000 bytes at 512 per sector need 2, so a count
  // of 1 asks first, and any answer but Yes refuses the OK.
  if (count < (length + bps - 1) / bps &&
      MsgBoxId(this, TextPtr("The source does not fit into the destination.\nDo you wish to copy partial information only?"),
               0x311) != kCmdYes)
    return false;
  p.patternLength = length;
  p.startSector = start;
  p.sectorCount = count;
  p.endSector = end;
  p.align = ControlGetValue(align_) != 0;
  p.report = ControlGetValue(report_) != 0;
  return !p.report || AskReportFile();
}

int32_t FillConfirmDialog(View* owner, const char16_t* question, const char16_t* second, int64_t size) {
  // A cluster's entries are narrow texts, ended by an empty one.
  char confirm[256] = {};
  ArgRecord args;
  args.u64(uint64_t(size));
  // The limit of 254 in a zeroed array of 256 keeps two zero bytes at the end, one for the entry
  // and one for the empty text after it.
  FormatNarrow(confirm, "&Confirm overwriting %IV", args, 254);
  ItemRecord items[4];
  items[0].type = kItemHeader;
  items[0].flags = 0x311 | kDlgMessageBoxLayout | kDlgClusterEnablesDefault;
  items[1].type = kItemLabel;
  items[1].text = TextPtr(question);
  items[1].textWide = true;
  items[2].type = kItemLabel;
  items[2].text = TextPtr(second);
  items[2].textWide = true;
  items[3].type = kItemCluster;
  items[3].text = kItemNoLabel;
  items[3].texts = TextPtr(confirm);
  items[3].entryCount = 1;
  items[3].flags = kItemFlagCheckBoxes;
  items[3].dataSize = sizeof(int32_t);
  int32_t checked = 0;
  return ItemDialogRunEx(owner, 0x311, items, 4, &checked, sizeof checked);
}

int32_t RunFill(DeviceObject&, void* context) { return FillSectorsRun(*static_cast<FillRunContext*>(context)); }

void CloseReport(FillParams& p) {
  if (p.reportHandle >= 0) DosCloseHandle(uint16_t(p.reportHandle));
  p.reportHandle = -1;
}

// The report written, or another file chosen after a failure until it is.
void FinishReport(View* owner, FillParams& p, const FillRunContext& c) {
  if (FillReportWrite(p, c)) return;
  // A file chosen here has had no FillReportBegin, so the loop writes it with FillReportRewrite,
  // not FillReportWrite. Cancelling the file dialog gives up the report.
  for (;;) {
    CloseReport(p);
    MsgBoxIdArg(owner, TextPtr("Could not write to"), TextPtr(p.reportName), 0x20002 | kDlgArgumentWide);
    if (!FileDialogRun(owner, p.reportName, "*.txt", TextPtr("Save report to a file"), kFileDlgSave)) return;
    p.reportHandle = DosCreateWide(p.reportName, 0);
    if (p.reportHandle < 0) {
      MsgBoxIdArg(owner, TextPtr("Could not create"), TextPtr(p.reportName), 0x20002 | kDlgArgumentWide);
      continue;
    }
    if (FillReportRewrite(p, c)) return;
  }
}

}  // namespace

void FillSectorsCommand(View* owner, DeviceObject* device, const char16_t* reportTemplate, int64_t proposedStart,
                        const FillProduct& product) {
  if (!device || !AskPendingChanges(*device, true, false) || !CheckWriteAllowed(device)) return;
  auto params = std::make_unique<FillParams>();
  FillParams& p = *params;
  p.device = device;
  p.owner = owner;
  p.product = product;
  p.startSector = p.endSector = proposedStart;
  if (reportTemplate && reportTemplate[0]) {
    WStrLCopy(p.templatePath, reportTemplate, kFillPathUnits - 1);
    p.report = true;
  }
  const uint32_t bs = std::max<uint32_t>(device->blockSize, 1);
  // The buffer is a whole number of blocks and at least one: a chunk of 65536 bytes with 512-byte
  // blocks gives 128 blocks. Its size is also the limit for a pattern file.
  const uint32_t sectors = std::max<uint32_t>(DevTransferChunkBytes(*device, bs) / bs, 1);
  p.buffer.assign(size_t(sectors) * bs, 0);
  FillSectorsDialog dialog;
  for (;;) {
    dialog.Bind(p);
    if (DialogExecute(owner, &dialog, nullptr, 0) != kCmdOk) return;
    if (p.patternLength == 0) {
      CloseReport(p);
      continue;
    }
    const int64_t size = p.sectorCount * bs;
    char16_t question[kLineUnits + 1], second[kLineUnits + 1], name[kLineUnits + 1];
    ArgRecord q;
    q.u64(uint64_t(size));
    FormatWide(question,
               "%IV will be filled with pattern.\\nAll data will be overwritten irrevocably.\\nAre you sure you wish to "
               "continue?",
               q, kLineUnits);
    DevDisplayName(device, nullptr, name, kLineUnits + 1, true, false);
    ArgRecord s;
    s.u64(uint64_t(p.startSector)).u64(uint64_t(p.startSector + p.sectorCount - 1)).ptr(name);
    FormatWide(second, "Sectors %~I~-~%~I~on disk~%W", s, kLineUnits);
    // WriteRangePrepare runs only after Yes. A No takes this branch as well, so WriteRangeFinish
    // has to accept a range that was not prepared.
    if (FillConfirmDialog(owner, question, second, size) != kCmdYes ||
        !WriteRangePrepare(nullptr, *device, p.startSector * bs, size)) {
      WriteRangeFinish(*device);
      CloseReport(p);
      continue;
    }
    if (p.kind == FillPatternKind::kHex) std::copy(p.hex, p.hex + p.hexLength, p.buffer.begin());
    FillRunContext c;
    c.device = device;
    c.startByte = p.startSector * bs;
    c.totalBytes = size;
    c.buffer = p.buffer.data();
    c.bufferSize = uint32_t(p.buffer.size());
    c.unitLength = FillBuildPattern(c.buffer, c.bufferSize, p.patternLength, bs, p.align);
    // The report is begun before the fill runs, so a report that cannot be written sends the user
    // back to the dialog before any sector is filled.
    if (p.report && !FillReportBegin(p, c, true)) {
      MsgBoxIdArg(owner, TextPtr("Could not write to"), TextPtr(p.reportName), 0x20002 | kDlgArgumentWide);
      WriteRangeFinish(*device);
      CloseReport(p);
      continue;
    }
    Progress* window = ProgressOpen(0, nullptr);
    ProgressSetAbortQuestion(window, 0);
    CopyUiProgress progress(window);
    c.progress = &progress;
    DevRunGuarded(*device, RunFill, &c, &window, kGuardAttachProgress);
    WriteRangeFinish(*device);
    if (p.report) FinishReport(owner, p, c);
    ProgressClose(window);
    return;
  }
}

}  // namespace zova
