/*
 * Lets the user choose both sides of a copy and its parameters, and keeps the result in the bound
 * record. The record holds offsets and sizes in bytes, while the fields show sectors or bytes as
 * the unit methods decide. A new choice clears or replaces the old side, fills the record through
 * SetDevice, SetObject or a file opener, and then refreshes the source, the destination and
 * finally the continue field, whose unit depends on the other two. Edits come back through
 * OnEvent, which takes no notice of them while showing_ is set. OK passes through validation
 * before the dialog can end.
 */
#include "copy/ui/copy_dialog.h"

#include <algorithm>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/strings.h"
#include "copy/copy_resolve.h"
#include "copy/split_image.h"
#include "copy/ui/sector_ranges_dialog.h"
#include "copy/ui/copy_ui.h"
#include "device/change_questions.h"
#include "device/display_name.h"
#include "device/device_settings.h"
#include "device/script.h"
#include "device/ui/params_dialog.h"
#include "partition/device_part.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_page.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/input_line.h"
#include "ui/message_box.h"
#include "ui/static_text.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 70;
constexpr int32_t kHeight = 22;
constexpr int32_t kNumberChars = 18;
constexpr int32_t kIntervalChars = 8;
constexpr int32_t kFieldColumn = 20;
constexpr char kFormatHuge[] = "%I";
constexpr char kFormatLong[] = "%l";
// Each title ends with a zero, and the literal's own final zero ends the list.
constexpr char kPageTitles[] = "Source and Destination\0Parameters\0";
constexpr char kImageMasks[] = "*.bin;*.ima;*.img";
constexpr char kInvalidInput[] = "Invalid input.";
constexpr char kCouldNotOpen[] = "Could not open";
constexpr char kContinueFileQuestion[] =
    "The destination file exists already.\nDo you wish to continue copying where it ends?";
// A tilde of the format is a non-breaking space; one in an argument would stay.
constexpr char kObjectOnDisk[] = "%W~on disk~%W";
constexpr char kCouldNotCreate[] = "Could not create";
constexpr char kCouldNotWriteTo[] = "Could not write to";
constexpr char kContinueSplitQuestion[] =
    "Parts of the split image exist already.\nDo you wish to continue copying where they end?";

// The input line takes its format as an integer that holds either a pointer to a format text or a
// code such as kInputFormatWide.
intptr_t Format(const char* format) { return reinterpret_cast<intptr_t>(format); }

// out is written even when the field's text is invalid, so callers must test the result before
// using it.
bool Value(InputLine* field, int64_t& out) {
  out = int64_t(field->GetValue64());
  return field->valid;
}

void Show(InputLine* field, int64_t value) { field->SetValue64(uint64_t(value)); }

// The product is formed in 64 bits, as disks are commonly larger than 4 GiB.
int64_t DeviceBytes(const DeviceObject& d) { return int64_t(d.geometry.bytesPerSector) * d.geometry.totalSectors; }

// A regular file of a volume, not a range of sectors or a folder.
bool IsVolumeFile(const FileRef& object) {
  return object.reader && object.handle && !AsSectorRange(object.handle) && !FileRefIsDirectory(object);
}

// Returns a pointer into path, not a copy. "T:\img\a.bin" gives "a.bin", a path without separator
// comes back whole, and one that ends in a separator gives an empty name.
const char16_t* FileNamePart(const char16_t* path) {
  const char16_t* last = path;
  for (const char16_t* c = path; *c; ++c)
    if (*c == u'\\' || *c == u'/' || *c == u':') last = c + 1;
  return last;
}

}  // namespace

CopySectorsDialog::CopySectorsDialog() : Dialog(MakeRect(0, 0, kWidth, kHeight), TextPtr("Copy Sectors"), 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  const int32_t w = kWidth - 2, h = kHeight - 2;
  Rect area;
  // The tab bar fills in area, which both pages then share, so it has to be made before them.
  pages = DlgAddTabBar(this, MakeRect(0, 0, w, h - 1), area, 0, TextPtr(kPageTitles));
  DialogPage* sides = DialogPageInit(DialogClientToOwn(this, area), this);
  DialogPage* params = DialogPageInit(DialogClientToOwn(this, area), this);
  BuildSidesPage(sides);
  BuildParametersPage(params);
  DialogAddPage(pages, sides);
  DialogAddPage(pages, params);
  DlgAddButton(this, MakeRect(0, h - 1, 10, h), TextPtr("&Menu"), 0, kCmdCopyMenu);
  DlgAddButtonDefault(this, MakeRect(w - 24, h - 1, w - 13, h), TextPtr("&OK"), kCmdOk);
  DlgAddButton(this, MakeRect(w - 12, h - 1, w, h), TextPtr("&Cancel"), 0, kCmdCancel);
}

void CopySectorsDialog::BuildSidesPage(Dialog* page) {
  const int32_t w = kWidth - 4;
  DlgAddStaticText(page, MakeRect(0, 0, 10, 1), TextPtr("Source"));
  DlgAddButton(page, MakeRect(0, 1, 14, 2), TextPtr("Device..."), 0, kCmdCopySourceDevice);
  DlgAddButton(page, MakeRect(15, 1, 30, 2), TextPtr("&Partition..."), 0, kCmdCopySourcePartition);
  DlgAddButton(page, MakeRect(31, 1, 42, 2), TextPtr("File..."), 0, kCmdCopySourceFile);
  editorButton = DlgAddButton(page, MakeRect(43, 1, 53, 2), TextPtr("Editor"), 0, kCmdCopySourceEditor);
  selectionButton = DlgAddButton(page, MakeRect(54, 1, w, 2), TextPtr("Selection"), 0, kCmdCopySourceSelection);
  // The control shows the member buffer; ShowSourceRange changes the text by writing the buffer
  // and redrawing.
  sourceName = DlgAddStaticTextW(page, MakeRect(0, 3, w, 4), sourceText_);
  const int32_t f = kFieldColumn, e = kFieldColumn + kNumberChars + 2;
  startLabel = DlgAddStaticText(page, MakeRect(0, 5, f - 1, 6), TextPtr("Start Sector:"));
  startField = DlgAddInputLine(page, MakeRect(f, 5, e, 6), sizeof(int64_t), Format(kFormatHuge), kNumberChars, 0);
  DlgAddButton(page, MakeRect(e + 1, 5, e + 8, 6), TextPtr("min"), 0, kCmdCopyMin);
  countLabel = DlgAddStaticText(page, MakeRect(0, 6, f - 1, 7), TextPtr("Number of Sectors:"));
  countField = DlgAddInputLine(page, MakeRect(f, 6, e, 7), sizeof(int64_t), Format(kFormatHuge), kNumberChars, 0);
  sizeText = DlgAddStaticTextW(page, MakeRect(e + 1, 6, w, 7), sizeText_);
  endLabel = DlgAddStaticText(page, MakeRect(0, 7, f - 1, 8), TextPtr("End Sector:"));
  endField = DlgAddInputLine(page, MakeRect(f, 7, e, 8), sizeof(int64_t), Format(kFormatHuge), kNumberChars, 0);
  DlgAddButton(page, MakeRect(e + 1, 7, e + 8, 8), TextPtr("max"), 0, kCmdCopyMax);
  DlgAddStaticText(page, MakeRect(0, 9, 14, 10), TextPtr("Destination"));
  DlgAddButton(page, MakeRect(0, 10, 14, 11), TextPtr("Device..."), 0, kCmdCopyDestDevice);
  DlgAddButton(page, MakeRect(15, 10, 30, 11), TextPtr("Partition..."), 0, kCmdCopyDestPartition);
  DlgAddButton(page, MakeRect(31, 10, 42, 11), TextPtr("File..."), 0, kCmdCopyDestFile);
  destName = DlgAddStaticTextW(page, MakeRect(0, 12, w, 13), destText_);
  destStartLabel = DlgAddStaticText(page, MakeRect(0, 14, f - 1, 15), TextPtr("Start Sector:"));
  destStartField =
      DlgAddInputLine(page, MakeRect(f, 14, e, 15), sizeof(int64_t), Format(kFormatHuge), kNumberChars, 0);
  // In the start row's place while the destination is a file.
  splitButton = DlgAddButton(page, MakeRect(0, 14, 14, 15), TextPtr("Split..."), 0, kCmdCopySplit);
}

void CopySectorsDialog::BuildParametersPage(Dialog* page) {
  const int32_t w = kWidth - 4;
  logBox = DlgAddCluster(page, MakeRect(0, 0, 14, 1), kClusterCheckBoxes, 1, TextPtr("Log File:\0"));
  // The field's data is a pointer to text, not the text, so GetData and SetData are handed the
  // address of a pointer. The length limit leaves room for the closing zero.
  logName = DlgAddInputLine(page, MakeRect(15, 0, w - 6, 1), sizeof(char16_t*), kInputFormatWide, kCopyPathUnits - 1,
                            0);
  DlgAddButton(page, MakeRect(w - 5, 0, w, 1), TextPtr("..."), 0, kCmdCopyLogBrowse);
  intervalField = DlgAddInputLine(page, MakeRect(0, 2, kIntervalChars + 2, 3), sizeof(int32_t), Format(kFormatLong),
                                  kIntervalChars, 0);
  DlgAddStaticText(page, MakeRect(kIntervalChars + 3, 2, w, 3),
                   TextPtr("Update log after copying the number of sectors"));
  // Bit 0 of the value is the first entry, using the log to continue; CopyDialogUpdateContinue
  // tests that bit.
  logUse = DlgAddCluster(page, MakeRect(0, 4, w, 6), kClusterCheckBoxes, 2,
                         TextPtr("use log to continue copying\0retry copying bad sectors from log\0"));
  parametersButton = DlgAddButton(page, MakeRect(0, 7, 14, 8), TextPtr("&Parameters"), 0, kCmdCopyParameters);
  DlgAddStaticText(page, MakeRect(15, 7, w, 8), TextPtr("Source device I/O parameters"));
  reverseBox = DlgAddCluster(page, MakeRect(0, 9, 20, 10), kClusterCheckBoxes, 1, TextPtr("Reverse copy\0"));
  continueField =
      DlgAddInputLine(page, MakeRect(0, 11, kNumberChars + 2, 12), sizeof(int64_t), Format(kFormatHuge), kNumberChars, 0);
  continueLabel = DlgAddStaticText(page, MakeRect(kNumberChars + 3, 11, w, 12), TextPtr("Continue from sector"));
}

// Bytes per unit of the three source fields. With no source device the destination's block size is
// used. The result is at least 1, so callers can divide by it.
uint32_t CopySectorsDialog::SourceUnit() const {
  const DeviceObject* d = record->srcdev ? record->srcdev : record->dstdev;
  return record->srcinsectors && d && d->blockSize > 1 ? d->blockSize : 1;
}

uint32_t CopySectorsDialog::DestUnit() const {
  return record->dstinsectors && record->dstdev ? record->dstdev->blockSize : 1;
}

// The lower limit of 1 protects the division in CopyDialogUpdateContinue from a block size of 0.
uint32_t CopySectorsDialog::ContinueUnit() const {
  const DeviceObject* d = record->srcdev ? record->srcdev : record->dstdev;
  return record->continsectors && d ? std::max<uint32_t>(d->blockSize, 1) : 1;
}

void CopySectorsDialog::ShowPage(int32_t page) { TabBarSelect(pages, page); }

void CopySectorsDialog::ShowSizeText() {
  int64_t count = 0;
  sizeText_[0] = 0;
  if (Value(countField, count)) {
    const int64_t unit = SourceUnit();
    ArgRecord args;
    // The count is compared with the limit divided by the unit before multiplying, so a huge entry
    // shows 0 instead of overflowing.
    args.u64(uint64_t(unit == 1 || count <= 0x7FFF000000000000 / unit ? count * unit : 0));
    FormatWide(sizeText_, "%IV", args, 63);
  }
  ControlRedraw(sizeText);
}

void CopySectorsDialog::ShowSourceRange() {
  CopyParams& p = *record;
  const DeviceObject* d = p.srcdev ? p.srcdev : p.dstdev;
  const int64_t bs = d ? d->blockSize : 1;
  // Sector display is given up when either value is not a whole number of sectors, because the
  // division below would lose the rest. With 512-byte sectors, offset 1024 and size 1000 are shown
  // in bytes.
  p.srcinsectors = p.srcinsectors && bs > 1 && IsMultiple(p.srcofs, bs) && IsMultiple(p.srcsize, bs);
  const int64_t unit = SourceUnit();
  // Setting a field can send a change notice. The flag makes OnEvent disregard it, so values
  // written here are not taken for typing.
  showing_ = true;
  Show(startField, p.srcofs / unit);
  Show(countField, p.srcsize / unit);
  // The end is inclusive: offset 1024 and size 4096 in 512-byte sectors show start 2, count 8 and
  // end 9. An empty range at 0 shows 0 rather than -1.
  Show(endField, p.srcsize == 0 && p.srcofs == 0 ? 0 : (p.srcofs + p.srcsize) / unit - 1);
  showing_ = false;
  const bool sectors = unit > 1;
  startLabel->SetText(TextPtr(sectors ? "Start Sector:" : "Start Byte:"), false);
  countLabel->SetText(TextPtr(sectors ? "Number of Sectors:" : "Size in Bytes:"), false);
  endLabel->SetText(TextPtr(sectors ? "End Sector:" : "End Byte:"), false);
  WStrLCopy(sourceText_, p.srctext, kCopyTextUnits - 1);
  ControlRedraw(sourceName);
  ShowSizeText();
}

void CopySectorsDialog::TakeRangeFields() {
  int64_t start = 0, count = 0;
  const int64_t unit = SourceUnit();
  // With either field invalid the record keeps its last good range.
  if (Value(startField, start) && Value(countField, count)) {
    record->srcofs = start * unit;
    record->srcsize = count * unit;
  }
  // After an edit the source no longer counts as a complete volume file, so CopyDefaultFileName
  // stops proposing that file's name.
  record->srcisfile = false;
  ShowSizeText();
  CopyDialogUpdateContinue(false);
}

void CopySectorsDialog::ShowDestination() {
  CopyParams& p = *record;
  WStrLCopy(destText_, p.dsttext, kCopyTextUnits - 1);
  ControlRedraw(destName);
  const bool used = p.dstofsused && p.dstdev;
  // The start row and the Split button occupy the same place, so exactly one of them is visible.
  ControlSetVisible(used, destStartField);
  ControlSetVisible(used, destStartLabel);
  ControlSetVisible(!used, splitButton);
  if (!used) return;
  const int64_t bs = p.dstdev->blockSize;
  // Must be settled before DestUnit is called below, since that reads the flag.
  p.dstinsectors = p.dstinsectors && IsMultiple(p.dstofs, bs);
  destStartLabel->SetText(TextPtr(p.dstinsectors ? "Start Sector:" : "Start Byte:"), false);
  showing_ = true;
  Show(destStartField, p.dstofs / int64_t(DestUnit()));
  showing_ = false;
}

void CopySectorsDialog::CopyDialogUpdateContinue(bool force) {
  CopyParams& p = *record;
  p.copyback = ControlGetValue(reverseBox) != 0;
  const bool sectors = (p.srcinsectors && p.srcdev) || (p.dstinsectors && p.dstdev);
  const bool unitChanged = sectors != p.continsectors;
  p.continsectors = sectors;
  continueLabel->SetText(TextPtr(sectors ? "Continue from sector" : "Continue from byte"), false);
  ControlSetEnabled(p.contused, continueField);
  // An offset typed by the user survives unless the caller forces a new one or the unit switches
  // between sectors and bytes. In both cases it is worked out afresh, not converted.
  if (!force && !unitChanged) return;
  int64_t offset = 0;
  // A reverse copy begins at the far end, limited to the destination's size unless that is a file.
  // A forward copy begins at 0, or where an existing file or split set ends if the user agreed to
  // continue and the log is not in use. A file of 6200 bytes, with dstofs 0 and a source of 10240,
  // gives 6200, shown as 12 in 512-byte sectors.
  if (p.copyback)
    offset = !p.dstfileptr && p.dsttotal > 0 ? std::min(p.srcsize, p.dsttotal) : p.srcsize;
  else if ((ControlGetValue(logUse) & 1) == 0 && p.dstfileptr && destFileContinues)
    offset = std::clamp<int64_t>(p.dsttotal - p.dstofs, 0, p.srcsize);
  else if ((ControlGetValue(logUse) & 1) == 0 && p.dstsplit && p.dstdev && destFileContinues)
    offset = std::clamp<int64_t>(SplitImagePresentBytes(p.dstdev->raidSet) - p.dstofs, 0, p.srcsize);
  showing_ = true;
  Show(continueField, offset / int64_t(ContinueUnit()));
  showing_ = false;
}

void CopySectorsDialog::ShowLogControls() {
  // A name in the record is what counts as having a log; the box merely mirrors it.
  const bool named = record->copylog[0] != 0;
  ControlSetValue(named ? 1 : 0, logBox);
  ControlSetEnabled(named && !logLoaded, logName);
  ControlSetEnabled(named, intervalField);
  ControlSetEnabled(named, logUse);
  // Without a complete loaded log the mask leaves just the first entry, using the log, open to
  // choice. The retry entry is not enabled here.
  if (!logLoaded || !record->logsummary.complete) ClusterSetEnabledItems(logUse, named ? 1 : 0);
}

void CopySectorsDialog::DropLog(bool clearBoxes) {
  CopyParams& p = *record;
  // The reverse box and the continue offset are reset only if ranges were loaded; without them the
  // user's own entries stay.
  if (p.logranges.count() > 0) {
    ControlSetValue(0, reverseBox);
    showing_ = true;
    Show(continueField, 0);
    showing_ = false;
  }
  CopyRangeListFree(p.logranges);
  p.copylogread = p.copylogbads = false;
  logLoaded = false;
  for (InputLine* f : {startField, countField, endField}) ControlSetEnabled(true, f);
  if (clearBoxes) ControlSetValue(0, logUse);
  ControlSetEnabled(true, logName);
}

void CopySectorsDialog::LogControlsUpdate() {
  // The old ranges are dropped and the old log is closed before copylog receives the new name from
  // the field.
  DropLog(true);
  CopyParamsCloseLog(*record);
  char16_t* target = record->copylog;
  logName->GetData(&target);
  ShowLogControls();
}

void CopySectorsDialog::OnValueChanged(const View* from) {
  if (from == logBox) {
    if (ControlGetValue(logBox) == 0) {
      record->copylog[0] = 0;
      char16_t* empty = record->copylog;
      logName->SetData(&empty);
      // Reads the emptied name back from the field, which clears the remaining log state as well.
      LogControlsUpdate();
    } else {
      // If the user cancels the file dialog, ShowLogControls unticks the box again, because the
      // record still has no name.
      BrowseLog();
    }
  } else if (from == logUse) {
    CopyDialogApplyLogChoice(false);
  } else if (from == reverseBox && (ControlGetValue(reverseBox) != 0) != record->copyback) {
    // copyback still holds the state handled last, so a notice without a real change does not
    // overwrite the continue offset.
    CopyDialogUpdateContinue(true);
  }
}

void CopySectorsDialog::OnTextChanged(const View* from) {
  int64_t start = 0, end = 0, count = 0;
  // All three fields are read before any is rewritten, so the cases below work from what the user
  // left there.
  const bool haveStart = Value(startField, start), haveEnd = Value(endField, end), haveCount = Value(countField, count);
  showing_ = true;
  if (from == startField || from == endField) {
    if (haveStart && haveEnd && start <= end) {
      Show(countField, end - start + 1);
    } else if (haveStart && haveEnd && from == startField) {
      // A start moved past the end pulls the end along and leaves one unit. An end before the
      // start is left alone with a count of 0, since the user may still be typing it.
      Show(endField, start);
      Show(countField, 1);
    } else {
      Show(countField, 0);
    }
  } else if (from == countField) {
    // Start 2 and count 8 give end 9. An empty or invalid count gives 0.
    Show(endField, haveStart && haveCount && count > 0 ? start + count - 1 : 0);
  }
  showing_ = false;
  if (from == startField || from == endField || from == countField) {
    // The notices of the fields set above were ignored, so the record has to be brought up to date
    // explicitly.
    TakeRangeFields();
  } else if (from == destStartField) {
    int64_t v = 0;
    if (Value(destStartField, v)) record->dstofs = v * int64_t(DestUnit());
  } else if (from == logName) {
    LogControlsUpdate();
  }
}

void CopySectorsDialog::OnEvent(UiEvent& event) {
  // record is tested because events can arrive before Bind has supplied one.
  if (event.kind == kEventCommand && record && !showing_) {
    const View* from = NoticeSender(event);
    // Change notices are handled but not consumed: OnCommand does not know their codes and returns
    // false, so they go on to the base class.
    if (event.code() == kCmdValueChanged) OnValueChanged(from);
    if (event.code() == kCmdTextChanged) OnTextChanged(from);
    if (OnCommand(event.code())) {
      UiEventClear(event, this);
      return;
    }
  }
  Dialog::OnEvent(event);
}

// True means the command belongs to this dialog, even when nothing was done because a choice was
// cancelled or a condition failed.
bool CopySectorsDialog::OnCommand(uint16_t command) {
  switch (command) {
    case kCmdCopySourceDevice: ChooseDevice(true); return true;
    case kCmdCopySourcePartition: ChoosePartition(true); return true;
    case kCmdCopySourceFile: ChooseSourceFile(); return true;
    case kCmdCopySourceEditor:
    case kCmdCopySourceSelection:
      if (record->callerobj) {
        // The old source is released first; SetObject then uses the caller's object in place,
        // without copying it.
        ClearSide(true);
        SetObject(true, command == kCmdCopySourceSelection, *record->callerobj);
      }
      return true;
    case kCmdCopyMin:
    case kCmdCopyMax: MinMax(command == kCmdCopyMax); return true;
    case kCmdCopyDestDevice:
      // Choosing a destination needs a valid source first.
      if (CopyDialogValidateSource()) ChooseDevice(false);
      return true;
    case kCmdCopyDestPartition:
      if (CopyDialogValidateSource()) ChoosePartition(false);
      return true;
    case kCmdCopyDestFile:
      if (CopyDialogValidateSource()) WriteToFile();
      return true;
    case kCmdCopySplit: SplitImageCreate(); return true;
    case kCmdCopyMenu: Menu(); return true;
    case kCmdCopyParamsLoad: LoadParamsDialog(); return true;
    case kCmdCopyParamsSave: SaveParamsDialog(); return true;
    case kCmdCopyExportMap:
    case kCmdCopyExportSorted:
    case kCmdCopyExportBad: Export(command); return true;
    case kCmdCopyLogStatistics: LogStatistics(); return true;
    case kCmdCopyLogBrowse: BrowseLog(); return true;
    case kCmdCopyParameters:
      if (record->srcdev) {
        DevParamsRequest request;
        request.device = record->srcdev;
        // The parameters dialog edits the record's copy, not the settings in the device's
        // descriptor.
        request.params = &record->srcioparams;
        DevParamsDialogRun(this, request);
      }
      return true;
    default: return false;
  }
}

void CopySectorsDialog::SourceChanged() {
  // The log, the reverse choice and the continue offset describe the old source and would be wrong
  // for a new one.
  DropLog(true);
  ControlSetValue(0, reverseBox);
  showing_ = true;
  Show(continueField, 0);
  showing_ = false;
  record->copyback = false;
}

void CopySectorsDialog::SetDevice(bool source, DeviceObject* device, bool whole) {
  CopyParams& p = *record;
  DeviceObject*& side = source ? p.srcdev : p.dstdev;
  // A device being replaced is closed unless it is the caller's, which this dialog does not own,
  // or is the very one being set.
  if (side && side != device && side != p.callerdev) CopyCloseDevice(side);
  const bool changed = side != device;
  side = device;
  if (source) {
    if (changed && device) {
      // The record runs the source with its own copy of the device's script.
      IoParamsFreeScript(p.srcioparams);
      IoParamsCopy(device->descriptor.ioParams, p.srcioparams, false);
      DevSetScript(nullptr, nullptr, &p.srcioparams, false, device->descriptor.ioParams.script);
    }
    ControlSetEnabled(device != nullptr, parametersButton);
  }
  char16_t* name = source ? p.srcdevname : p.dstdevname;
  if (!device) {
    name[0] = 0;
    if (source) {
      p.srctotal = p.srcofs = p.srcsize = 0;
    } else {
      p.dsttotal = p.dstofs = p.contofs = 0;
      p.dstinsectors = false;
    }
    return;
  }
  DevDisplayName(device, nullptr, name, kCopyNameUnits, true, false);
  // For a range or file on the device, only the device and its name are set here; SetObject fills
  // in the sizes, offsets and text.
  if (!whole) return;
  WStrLCopy(source ? p.srctext : p.dsttext, name, kCopyTextUnits - 1);
  if (source) {
    p.srctotal = DeviceBytes(*device);
    p.srcinsectors = true;
    p.srcofs = 0;
    p.srcsize = p.srctotal;
  } else {
    p.dsttotal = DeviceBytes(*device);
    p.dstinsectors = p.dstofsused = true;
    p.dstofs = p.contofs = 0;
    // A set dstfileptr marks the destination as a file, so it must be null for a device to be
    // recognised.
    p.dstfileptr = nullptr;
  }
}

void CopySectorsDialog::SetObject(bool source, bool keepSelection, FileRef& object) {
  CopyParams& p = *record;
  if (source) SourceChanged();
  SetDevice(source, object.device, false);
  FileRef* stored = &object;
  // The caller's object is referred to in place. Any other is moved into the record's buffer and
  // the argument emptied, so one owner remains to close it; the caller must not go on using what
  // it passed.
  if (&object != p.callerobj) {
    FileRef& buffer = source ? p.srcobjbuf : p.dstobjbuf;
    FileRefClose(buffer);
    buffer = object;
    object = FileRef{};
    stored = &buffer;
  }
  (source ? p.srcobj : p.dstobj) = stored;
  const int64_t size = FileRefGetSize(*stored, false);
  CopyResolved r;
  if (source) {
    p.srcisfile = IsVolumeFile(*stored);
    sourcePlainName[0] = 0;
    if (p.srcisfile) FileRefGetName(*stored, sourcePlainName, kCopyTextUnits - 1, false, false);
    p.srcobjofs = 0;
    p.srctotal = size;
    // The selection offsets belong to the caller's object and mean nothing for another one.
    const bool selection = keepSelection && stored == p.callerobj;
    p.srcofs = selection ? p.callerselofs : 0;
    p.srcsize = selection ? p.callersellen : size;
    // The caller's object is shown in bytes. Others are shown in sectors if their range resolves
    // on the device.
    p.srcinsectors = stored != p.callerobj && CopyObjectResolveRange(p, true, false, r);
  } else {
    p.dstobjofs = 0;
    p.dsttotal = size;
    p.dstofs = 0;
    p.dstinsectors = CopyObjectResolveRange(p, false, false, r);
    p.dstfileptr = nullptr;
  }
  p.dstofsused = true;
  char16_t name[kCopyTextUnits] = {};
  FileRefGetName(*stored, name, kCopyTextUnits - 1, true, false);
  ArgRecord args;
  // Uses the device name that SetDevice stored earlier in this method.
  args.ptr(name).ptr(source ? p.srcdevname : p.dstdevname);
  FormatWide(source ? p.srctext : p.dsttext, kObjectOnDisk, args, kCopyTextUnits - 1);
  if (source) ShowSourceRange();
  ShowDestination();
  CopyDialogUpdateContinue(true);
}

void CopySectorsDialog::ClearSide(bool source) {
  CopyParams& p = *record;
  if (source) {
    SourceChanged();
    // -1 stands for no open file, so the handle is reset at once and cannot be closed twice.
    if (p.srchandle >= 0) DosCloseHandle(uint16_t(p.srchandle));
    p.srchandle = -1;
    p.srcfileptr = nullptr;
    // The object goes before its device, since it refers to that device.
    CopyObjectRelease(p, p.srcobj);
    SetDevice(true, nullptr, false);
    p.srctext[0] = 0;
    p.srcisfile = false;
    sourcePlainName[0] = 0;
  } else {
    if (p.dsthandle >= 0) DosCloseHandle(uint16_t(p.dsthandle));
    p.dsthandle = -1;
    p.dstfileptr = nullptr;
    p.dstsplit = p.dstsplitsave = false;
    CopyObjectRelease(p, p.dstobj);
    SetDevice(false, nullptr, false);
    p.dsttext[0] = 0;
  }
}

void CopySectorsDialog::ChooseDevice(bool source) {
  if (!source && !CheckWriteAllowed(nullptr)) return;
  DeviceObject* device = CopyChooseDevice(this, !source);
  if (!device) return;
  // Comes after the choice, so cancelling the list leaves the present side untouched.
  ClearSide(source);
  SetDevice(source, device, true);
  if (source) ShowSourceRange();
  ShowDestination();
  CopyDialogUpdateContinue(true);
}

void CopySectorsDialog::ChoosePartition(bool source) {
  CopyParams& p = *record;
  // Starts from the side's own device, or else the caller's. In read-only mode the caller's device
  // is not offered as a destination.
  DeviceObject* device = source ? (p.srcdev ? p.srcdev : p.callerdev)
                                : (p.dstdev ? p.dstdev : DevSettings().readOnly ? nullptr : p.callerdev);
  if (!device) {
    // With no device to partition, the user picks one first. That choice stays in place, as the
    // whole device, if the partition dialog is then cancelled.
    ChooseDevice(source);
    device = source ? p.srcdev : p.dstdev;
    if (!device) return;
  }
  CopyResolved r;
  // A start of -1 tells that no range is preselected. The call below returns the user's choice in
  // the same two variables.
  int64_t start = -1, length = 0;
  if (CopyObjectResolveRange(p, source, false, r)) {
    start = r.start;
    length = source ? r.count * int64_t(device->blockSize) : p.dsttotal;
  }
  DeviceObjectPart part(*device);
  if (!PartSelectRange(start, part, nullptr, length)) return;
  const int64_t size = DeviceBytes(*device);
  if (start < 0 || length <= 0 || start + length > size) {
    MsgBoxId(this, TextPtr(kInvalidInput), kDlgOk | 0x2);
    // A range wholly outside the device is replaced by the whole device, and one partly outside is
    // clipped: start 8192 and length 4096 on 10240 bytes become length 2048.
    if (length <= 0 || start + length <= 0 || start >= size) {
      start = 0;
      length = size;
    }
    start = std::max<int64_t>(start, 0);
    length = std::min(length, size - start);
  }
  // The chosen range replaces an earlier file or range of the destination.
  auto releaseDestination = [&p] {
    if (p.dsthandle >= 0) DosCloseHandle(uint16_t(p.dsthandle));
    p.dsthandle = -1;
    p.dstfileptr = nullptr;
    CopyObjectRelease(p, p.dstobj);
  };
  if (start == 0 && length == size) {
    if (source) ClearSide(true);
    else releaseDestination();
    SetDevice(source, device, true);
    if (source) ShowSourceRange();
    ShowDestination();
    CopyDialogUpdateContinue(true);
    return;
  }
  // Built before anything is released, so a failure leaves the old side as it was.
  if (!SectorRangeObjectInit(*device, scratch, start, length)) return;
  if (source) {
    if (p.srchandle >= 0) DosCloseHandle(uint16_t(p.srchandle));
    p.srchandle = -1;
    p.srcfileptr = nullptr;
    CopyObjectRelease(p, p.srcobj);
  } else {
    releaseDestination();
  }
  // SetObject moves the range into the record and leaves scratch empty for the next use.
  SetObject(source, false, scratch);
}

bool CopySectorsDialog::OpenSourceFile(const char16_t* path) {
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle < 0) {
    MsgBoxIdArg(this, TextPtr(kCouldNotOpen), TextPtr(path), 0x20002);
    return false;
  }
  // The file is opened and measured before ClearSide, so a failure keeps the former source. A size
  // of zero or less is refused without a message.
  const int64_t size = DosFileSizeHandle(uint16_t(handle));
  if (size <= 0) {
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  CopyParams& p = *record;
  ClearSide(true);
  p.srcinsectors = false;
  p.srchandle = handle;
  p.srctotal = size;
  p.srcofs = 0;
  p.srcsize = size;
  WStrLCopy(p.srcfile, path, kCopyPathUnits - 1);
  p.srcfileptr = p.srcfile;
  WStrLCopy(p.srctext, path, kCopyTextUnits - 1);
  ShowSourceRange();
  // Comes before the continue field is updated, because a proposed destination can change that
  // field's unit.
  ProposeDestination();
  CopyDialogUpdateContinue(true);
  return true;
}

void CopySectorsDialog::ChooseSourceFile() {
  char16_t path[kCopyPathUnits] = {};
  WStrLCopy(path, record->srcfile, kCopyPathUnits - 1);
  if (FileDialogRun(this, path, kImageMasks, TextPtr("Open file"), 0)) OpenSourceFile(path);
}

void CopySectorsDialog::ProposeDestination() {
  CopyParams& p = *record;
  // Proposes the caller's device only if no destination is chosen, writing is permitted and the
  // device is not already the source.
  if (p.dstdev || p.dstfileptr || !p.callerdev || DevSettings().readOnly || p.srcdev == p.callerdev) return;
  SetDevice(false, p.callerdev, true);
  // The copy would start at the caller's sector: callerlba 63 with 512-byte sectors gives 32256.
  p.dstofs = p.callerlba * int64_t(p.callerdev->blockSize);
  ShowDestination();
}

bool CopySectorsDialog::OpenDestFile(const char16_t* path, bool askContinue) {
  CopyParams& p = *record;
  int handle = -1;
  // A missing file is not created here. Its handle stays -1 and the command creates it once the
  // copy is confirmed.
  if (IsFileWide(path, nullptr)) {
    handle = DosOpenExWide(path, kDosModeReadWrite, kDosActionOpenOrCreate, 0);
    if (handle < 0) {
      MsgBoxIdArg(this, TextPtr(kCouldNotOpen), TextPtr(path), 0x20002);
      return false;
    }
  }
  ClearSide(false);
  p.dsthandle = handle;
  WStrLCopy(p.dstfile, path, kCopyPathUnits - 1);
  p.dstfileptr = p.dstfile;
  p.dsttotal = handle >= 0 ? DosFileSizeHandle(uint16_t(handle)) : 0;
  WStrLCopy(p.dsttext, path, kCopyTextUnits - 1);
  p.dstofsused = p.dstinsectors = false;
  // A copy goes on where an existing file ends only when the user says so.
  destFileContinues =
      askContinue && p.dsttotal > 0 && MsgBoxId(this, TextPtr(kContinueFileQuestion), 0x311) == kCmdYes;
  ShowDestination();
  CopyDialogUpdateContinue(true);
  return true;
}

void CopySectorsDialog::WriteToFile() {
  CopyParams& p = *record;
  char16_t path[kCopyPathUnits] = {};
  if (p.dstfile[0]) {
    WStrLCopy(path, p.dstfile, kCopyPathUnits - 1);
    char16_t* slash = nullptr;
    for (char16_t* c = path; *c; ++c)
      if (*c == u'\\' || *c == u'/' || *c == u':') slash = c;
    // Keeps the folder of the last destination and drops its name: "T:\img\a.bin" becomes
    // "T:\img\". Without a separator nothing is kept.
    if (slash) slash[1] = 0; else path[0] = 0;
  }
  const int folder = int(std::char_traits<char16_t>::length(path));
  // The name is written behind the folder, so its limit shrinks by the folder's length.
  CopyDefaultFileName(p, sourcePlainName, path + folder, kCopyPathUnits - 1 - folder);
  if (FileDialogRun(this, path, kImageMasks, TextPtr("Write to File"), kFileDlgSave | kFileDlgNoOverwriteQuestion))
    OpenDestFile(path);
}

void CopyDefaultFileName(CopyParams& p, const char16_t* plainName, char16_t* name, int units) {
  CopyResolved r;
  // The first fitting name wins: the source file's own, then the volume file's if it is copied
  // whole, then one made from the device, first sector and count. Sector 63 and count 100 end in
  // "_lba63_100.bin". A source that does not resolve to sectors gets the fixed name.
  if (p.srcfileptr) {
    WStrLCopy(name, FileNamePart(p.srcfile), units);
  } else if (p.srcisfile && plainName[0] && p.srcofs == 0 && p.srcsize == p.srctotal) {
    WStrLCopy(name, plainName, units);
  } else if (CopyObjectResolveRange(p, true, false, r)) {
    char16_t device[64] = {};
    DevFormatName(p.srcdev, nullptr, device, 64, false, false, true);
    ArgRecord args;
    args.ptr(device).u64(uint64_t(r.lba)).u64(uint64_t(r.count));
    FormatWide(name, "%W_lba%I_%I.bin", args, units);
  } else {
    WStrLCopy(name, u"object.bin", units);
  }
}

void CopySectorsDialog::SplitImageCreate() {
  CopyParams& p = *record;
  if (!CheckWriteAllowed(nullptr)) return;
  const uint32_t b = p.srcdev ? std::max<uint32_t>(p.srcdev->blockSize, 1) : kDefaultSectorBytes;
  int64_t size = kSplitDefaultPartBytes;
  if (!ChooseSizeUnit(this, TextPtr("Create Splitted Image"), TextPtr("Split image into files of size:"), nullptr,
                      size, -1, b, 0))
    return;
  const SplitPlan plan = SplitImagePlan(p.srcsize, size, b);
  // No parts means the size cannot be used, for example when it exceeds the source or would need
  // more than 32767 parts. A source of 10240 bytes in parts of 4096 gives 3, the last holding
  // 2048.
  if (plan.parts == 0) {
    MsgBoxId(this, TextPtr(kInvalidInput), kDlgOk | 0x2);
    return;
  }
  char16_t base[kCopyPathUnits] = {};
  // A destination file already chosen lends its name to the set; otherwise the user is asked.
  if (p.dstfileptr && p.dstfile[0]) {
    WStrLCopy(base, p.dstfile, kCopyPathUnits - 1);
  } else if (!FileDialogRun(this, base, kImageMasks, TextPtr("Open Disk Image / Log File"), kFileDlgSave)) {
    return;
  }
  RaidSet set;
  if (!SplitSetBuild(set, base, p.srcsize, plan, b)) return;
  DeviceObject* device = DevOpen(set);
  if (!device) {
    // When opening fails the set still belongs to this method and must be released here.
    DevListRelease(set);
    return;
  }
  const std::u16string definition = SplitDefinitionName(base);
  // The device carries the name under which WriteSplitDefinition later saves the definition.
  WStrLCopy(device->raidSet.path, definition.c_str(), kDevPathUnits - 1);
  ClearSide(false);
  SetDevice(false, device, true);
  // Set after ClearSide, which resets both flags.
  p.dstsplit = p.dstsplitsave = true;
  // Part files of an earlier run are continued only when the user says so.
  destFileContinues = SplitImagePresentBytes(device->raidSet) > 0 &&
                      MsgBoxId(this, TextPtr(kContinueSplitQuestion), 0x311) == kCmdYes;
  ShowDestination();
  CopyDialogUpdateContinue(true);
}

bool CopySectorsDialog::WriteSplitDefinition() {
  CopyParams& p = *record;
  // Nothing to save counts as success, so callers can call this for any destination.
  if (!p.dstdev || !p.dstsplitsave) return true;
  TextArg message = 0;
  switch (SplitImageWriteDefinition(*p.dstdev)) {
    // Cleared after success, since an existing definition is not overwritten and a second attempt
    // would report an error.
    case SplitDefinitionResult::kWritten: p.dstsplitsave = false; return true;
    case SplitDefinitionResult::kNotSplit: return false;
    case SplitDefinitionResult::kCouldNotCreate: message = TextPtr(kCouldNotCreate); break;
    case SplitDefinitionResult::kCouldNotWrite: message = TextPtr(kCouldNotWriteTo); break;
  }
  MsgBoxIdArg(this, message, TextPtr(p.dstdev->raidSet.path), 0x20002 | kDlgArgumentWide);
  return false;
}

void CopySectorsDialog::MinMax(bool max) {
  CopyParams& p = *record;
  // A loaded log fixes the range, and an empty source has no last unit.
  if (logLoaded || p.srctotal == 0) return;
  showing_ = true;
  // The last unit holds the last byte: 10240 bytes in 512-byte sectors give 10239 / 512, which is
  // 19. The other end stays, and the count is worked out from both.
  if (max)
    Show(endField, (p.srctotal - 1) / int64_t(SourceUnit()));
  else
    Show(startField, 0);
  int64_t start = 0, end = 0;
  Show(countField, Value(startField, start) && Value(endField, end) && start <= end ? end - start + 1 : 0);
  showing_ = false;
  TakeRangeFields();
}

void CopySectorsDialog::BrowseLog() {
  char16_t path[kCopyPathUnits] = {};
  WStrLCopy(path, record->copylog, kCopyPathUnits - 1);
  if (!FileDialogRun(this, path, "*.log", TextPtr("Log File"), kFileDlgSave | kFileDlgNoOverwriteQuestion)) {
    // Cancelling must still refresh the controls, because the box may just have been ticked
    // without a name.
    ShowLogControls();
    return;
  }
  char16_t* text = path;
  // The name goes into the field first, as LogControlsUpdate takes it from there into the record.
  logName->SetData(&text);
  LogControlsUpdate();
}

bool CopySectorsDialog::CommandAllowed(uint16_t command) {
  // Refusing the command here keeps the dialog open until the entries are valid. Other commands
  // follow the base class.
  if (command == kCmdOk) return CopyDialogValidate(true, true);
  return Dialog::CommandAllowed(command);
}

}  // namespace zova
