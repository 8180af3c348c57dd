/*
 * Takes a sector copy from the dialog through confirmation and run to the statistics report. One
 * CopyParams record lives for the whole command: the dialog fills it, PrepareDestination opens the
 * target named in it, the engine counts its results into it, and the report reads them back. The
 * loop returns to the dialog when a check, a confirmation or the preparation fails, and after a
 * run with a log that the user started by hand. Each pass first clears the counters, closes the
 * log and ends the write range of a destination device.
 */
#include "copy/ui/copy_command.h"

#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/strings.h"
#include "copy/copy_engine.h"
#include "copy/copy_resolve.h"
#include "copy/ui/copy_dialog.h"
#include "copy/ui/copy_ui.h"
#include "device/apply_changes.h"
#include "device/change_questions.h"
#include "device/ui/run_guarded_window.h"
#include "ui/dialog_run.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr int kRowUnits = 63;
constexpr int kLineUnits = 255;
constexpr uint32_t kKindWarning = 1;
constexpr uint32_t kKindInfo = 4;

// The rows of the statistics report, made while the run's device and the
// log's ranges are still at hand; shown after they are released.
struct StatisticsReport {
  // items[0] is the header. The n-th static text item belongs to texts[n]; headings have no entry
  // in texts, so the two indexes differ.
  std::vector<ItemRecord> items;
  std::vector<std::u16string> texts;

  // Prints the amount twice, in units and in bytes: 10240 bytes with a unit of 512 give 20 and
  // 10240. The item gets no pointer to its text yet, since short strings are stored inside the
  // vector's elements and would move with them; Show links them once the list is final.
  void Row(const char* label, int64_t bytes, int64_t unit) {
    char16_t text[kRowUnits + 1];
    ArgRecord args;
    args.u64(uint64_t(unit > 1 ? FloorDiv(bytes, unit) : bytes)).u64(uint64_t(bytes));
    FormatWide(text, "%~I (%IV)", args, kRowUnits);
    texts.emplace_back(text);
    ItemRecord item;
    item.type = kItemStaticText;
    item.text = TextPtr(label);
    item.flags = kItemFlagCheckBoxes;
    item.width = 40;
    items.push_back(item);
  }
  void Heading(const char* text) {
    ItemRecord item;
    item.type = kItemLabel;
    item.text = TextPtr(text);
    items.push_back(item);
  }
  void Show(View* owner) {
    // Starts behind the header. Headings are passed over without advancing t, which keeps each row
    // with its own text.
    for (size_t i = 1, t = 0; i < items.size(); ++i)
      if (items[i].type == kItemStaticText) items[i].texts = TextPtr(texts[t++].c_str());
    ItemDialogRunEx(owner, kDlgOk, items.data(), int32_t(items.size()), nullptr, 0);
  }
};

StatisticsReport MakeStatisticsReport(const CopyParams& p, bool logUsed, bool resolved) {
  // Rows count in sectors when the source range resolved on a device with a usable block size.
  // Otherwise the unit is 1 and both numbers are bytes.
  const int64_t unit = resolved && p.srcdev && p.srcdev->blockSize >= 2 ? p.srcdev->blockSize : 1;
  StatisticsReport r;
  r.items.resize(1);
  r.texts.reserve(12);
  r.items[0].type = kItemHeader;
  r.items[0].text = TextPtr("Copy Sectors");
  const bool trouble = p.statbad || p.statskipped || p.statwriteerr;
  r.items[0].flags = kDlgOk | (trouble ? kKindWarning : kKindInfo);
  if (!logUsed) {
    r.Row("Source size:", p.srcsize, unit);
    r.Row("Successfully read:", p.statgood, unit);
    r.Row("Read errors:", p.statbad, unit);
    r.Row("Skipped:", p.statskipped, unit);
    r.Row("Write errors:", p.statwriteerr, unit);
    // Only good and bad bytes are taken off, so skipped ones are not deducted here. 10240 bytes
    // with 8192 read and 512 bad leave 1536.
    r.Row("Left:", p.srcsize - p.statgood - p.statbad, unit);
  } else {
    const int64_t good = p.statgood + p.logranges.copiedTotal;
    // When the bad sectors of the log are retried, this run counts them anew in statbad; adding
    // the log's errorTotal as well would count them twice.
    const int64_t bad = p.statbad + (p.copylogbads ? 0 : p.logranges.errorTotal);
    r.Heading("Recent");
    r.Row("Successfully read:", p.statgood, unit);
    r.Row("Read errors:", p.statbad, unit);
    r.Row("Skipped:", p.statskipped, unit);
    r.Row("Write errors:", p.statwriteerr, unit);
    r.Heading("Total");
    r.Row("Source size:", p.srcsize, unit);
    r.Row("Successfully read:", good, unit);
    r.Row("Read errors:", bad, unit);
    r.Row("Left:", p.srcsize - good - bad, unit);
  }
  return r;
}

// Without a selection the source becomes the whole sector around position: 1300 on a device with
// 512-byte sectors gives callerlba 2, srcofs 1024 and srcsize 512. Without a device the range is
// taken in bytes as it comes, even below 2.
void Defaults(CopyParams& p, DeviceObject* callerdev, int64_t position, int64_t length) {
  const int64_t bs = callerdev ? callerdev->blockSize : 0;
  p.callerlba = bs ? FloorDiv(position, bs) : 0;
  if (length < 2 && callerdev) {
    p.srcofs = p.callerlba * bs;
    p.srcsize = bs;
    p.callerinbytes = false;
  } else {
    p.srcofs = position;
    p.srcsize = length;
    p.callerinbytes = true;
  }
}

// The first confirmation line, or null when there is nothing to copy.
const char* FirstLine(const CopyParams& p, char16_t* extra) {
  extra[0] = 0;
  // An object is tested before the device because an object's device is set in srcdev too. Its
  // range stands in the returned format itself and is filled in by Confirm; extra carries a range
  // only for a source file.
  if (p.srcobj) return p.srcofs != 0 || p.srcsize != p.srctotal ? "Do you wish to write bytes\n%~I~- %~I of the source"
                                                                   : "Do you wish to write the source";
  if (p.srcdev) return "Do you wish to write the source";
  if (!p.srcfileptr) return nullptr;
  if (p.srcofs != 0 || p.srcsize != p.srctotal) {
    ArgRecord args;
    // The second number is the last byte copied, not the one after it: offset 1024 with size 512
    // reads 1024 to 1535.
    args.u64(uint64_t(p.srcofs)).u64(uint64_t(p.srcofs + p.srcsize - 1));
    FormatWide(extra, "\\nBytes %~I~- %~I", args, kLineUnits);
  }
  return "Do you wish to write the source file";
}

bool Confirm(View* owner, CopyParams& p, bool logUsed) {
  char16_t extra[kLineUnits + 1];
  const char* first = FirstLine(p, extra);
  if (!first) return false;
  char16_t question[kLineUnits * 2 + 2];
  ArgRecord args;
  args.u64(uint64_t(p.srcofs)).u64(uint64_t(p.srcofs + p.srcsize - 1));
  const int n = FormatWide(question, first, args, kLineUnits);
  // The buffer is sized for two texts of kLineUnits each, so the extra line still fits behind a
  // first line of full length.
  WStrLCopy(question + n, extra, kLineUnits);
  // A continue offset counts as a continuation even without a log.
  const bool continuation = logUsed || p.contofs != 0;
  if (p.dstfileptr)
    return CopyConfirmDialog(owner, TextPtr(question), TextPtr(continuation ? "to the file (continuation)?" : "to the file?"),
                             0, 0x303 | kDlgMessageWide, p.srctext, p.dsttext) == kCmdYes;
  // Passing srcsize here adds the check box that must confirm overwriting; the file branch passes
  // 0 and gets no box.
  return CopyConfirmDialog(owner, TextPtr(question),
                           TextPtr(continuation ? "to the destination (it will be overwritten, continuation)?"
                                                : "to the destination (it will be overwritten)?"),
                           p.srcsize, 0x311 | kDlgMessageWide, p.srctext, p.dsttext) == kCmdYes;
}

// The destination made ready; false sends the user back to the dialog.
bool PrepareDestination(View* owner, CopyParams& p) {
  if (p.dstdev) {
    // Its pending edits are written or dropped by the user, never silently.
    if (!AskPendingChanges(*p.dstdev, true, false)) return false;
    // The finish is needed on failure as well, because Run, which calls it after a copy, is not
    // reached.
    if (!WriteRangePrepare(nullptr, *p.dstdev, p.dstofs, p.srcsize)) {
      WriteRangeFinish(*p.dstdev);
      return false;
    }
    return true;
  }
  // A negative handle means the file did not exist when it was chosen. It is created here, after
  // the confirmation, so a cancelled copy leaves no empty file behind.
  if (p.dsthandle < 0) {
    p.dsthandle = DosOpenExWide(p.dstfile, kDosModeReadWrite, kDosActionOpenOrCreate, 0);
    if (p.dsthandle < 0) {
      MsgBoxIdArg(owner, TextPtr("Could not create"), TextPtr(p.dstfile), 0x20002 | kDlgArgumentWide);
      return false;
    }
  } else if (p.dstofs + p.srcsize < p.dsttotal) {
    // A longer existing file is cut to the end of the copied range: 10000 bytes with dstofs 0 and
    // srcsize 4096 become 4096.
    DosSetFileSize(uint16_t(p.dsthandle), p.dstofs + p.srcsize);
  }
  return true;
}

// Adapts the engine to the guard's callback form. The outcome is read from the record's counters,
// so the engine's result is dropped.
int32_t RunGuardedCopy(DeviceObject&, void* context) {
  CopySectorsRun(*static_cast<CopyParams*>(context));
  return 1;
}

void Run(CopyParams& p) {
  Progress* window = ProgressOpen(0, nullptr);
  if (p.srcdev || p.dstdev)
    ProgressSetAbortMode(window, nullptr, TextPtr("Choose the action"), TextPtr("Action"), true);
  else
    ProgressSetAbortQuestion(window, 0);
  CopyUiProgress progress(window);
  // The progress object lives on this stack frame while the record lives on, so the pointer has to
  // be cleared again before returning.
  p.progress = &progress;
  if (p.srcdev)
    DevRunGuarded(*p.srcdev, RunGuardedCopy, &p, &window, kGuardAttachProgress);
  else
    CopySectorsRun(p);
  p.progress = nullptr;
  ProgressClose(window);
  if (p.dstdev) WriteRangeFinish(*p.dstdev);
}

}  // namespace

int32_t CopyConfirmDialog(View* owner, TextArg question, TextArg second, int64_t size, uint32_t flags,
                          const char16_t* srctext, const char16_t* dsttext) {
  // A cluster's entries are narrow texts, ended by an empty one.
  char confirm[kLineUnits + 1] = {};
  ArgRecord args;
  args.u64(uint64_t(size));
  // The limit leaves two zeros at the end of the zeroed buffer: one ends the text, the other is
  // the empty entry that ends the cluster's list.
  FormatNarrow(confirm, "&Confirm overwriting %IV", args, kLineUnits - 1);
  // Six is the most that can be filled: the header, four labels and the cluster.
  ItemRecord items[6];
  int count = 0;
  items[count].type = kItemHeader;
  items[count].flags = (flags | kDlgMessageBoxLayout | (size ? kDlgClusterEnablesDefault : 0)) & ~kDlgMessageWide;
  ++count;
  const bool wide = flags & kDlgMessageWide;
  for (TextArg line : {question, TextPtr(srctext), second, TextPtr(dsttext)}) {
    if (!line) continue;
    items[count].type = kItemLabel;
    items[count].text = line;
    // The question follows the caller's flag, the second line is narrow, and the two side texts
    // are wide.
    items[count].textWide = line != second ? (line == question ? wide : true) : false;
    ++count;
  }
  // Starts unticked, so the user has to tick the box on purpose.
  int32_t checked = 0;
  if (size) {
    items[count].type = kItemCluster;
    items[count].text = kItemNoLabel;
    items[count].texts = TextPtr(confirm);
    items[count].entryCount = 1;
    items[count].flags = kItemFlagCheckBoxes;
    items[count].dataSize = sizeof checked;
    ++count;
  }
  return ItemDialogRunEx(owner, flags, items, count, size ? &checked : nullptr, size ? sizeof checked : 0);
}

bool CopySectorsCommand(View* owner, FileRef* callerobj, int64_t callerselofs, int64_t callersellen,
                        DeviceObject* callerdev, int64_t position, int64_t length, const char* presetfile) {
  auto params = std::make_unique<CopyParams>();
  CopyParams& p = *params;
  p.callerdev = callerdev;
  p.callerobj = callerobj;
  p.callerselofs = callerselofs;
  p.callersellen = callersellen;
  p.presetfile = presetfile;
  p.owner = owner;
  DefaultIoParams(p.srcioparams);
  Defaults(p, callerdev, position, length);
  bool accepted = false;
  CopySectorsDialog dialog;
  for (;;) {
    CopyStatsClear(p);
    CopyParamsCloseLog(p);
    if (p.dstdev) WriteRangeFinish(*p.dstdev);
    dialog.Bind(p);
    // The file named at start-up is loaded once; it may start the copy.
    const bool preset = dialog.LoadPreset(p.presetfile);
    p.presetfile = nullptr;
    const int32_t end = preset ? kCmdYes : DialogExecute(owner, &dialog, nullptr, 0);
    if (end != kCmdOk && end != kCmdYes) break;
    const bool automatic = end == kCmdYes;
    if (automatic) p.callerinbytes = false;
    // Stays true when a later pass is cancelled, because the dialog was accepted once.
    accepted = true;
    // A device or object cannot grow, so the source is cut to the room left: dsttotal 10240 and
    // dstofs 8192 turn a srcsize of 4096 into 2048.
    if (!p.dstfileptr && p.dstofs + p.srcsize > p.dsttotal) p.srcsize = p.dsttotal - p.dstofs;
    CopyResolved r;
    const bool resolved = CopyObjectResolveRange(p, true, true, r);
    bool logUsed = CopyLogInUse(p);
    // Retrying bad sectors requires a log that covers the whole source. With 6000 bytes copied and
    // 1000 bad out of 10000 the choice is dropped.
    if (p.copylogbads && p.logranges.copiedTotal + p.logranges.errorTotal < p.srcsize) p.copylogbads = false;
    if (!logUsed) CopyRangeListFree(p.logranges);
    if (!p.dstfileptr && !CopyObjectResolveRange(p, false, true, r)) continue;
    if (!automatic && !Confirm(owner, p, logUsed)) continue;
    if (!PrepareDestination(owner, p)) continue;
    Run(p);
    // Must come before CopyParamsRelease, since the rows need the source's block size and the
    // log's ranges.
    StatisticsReport report = MakeStatisticsReport(p, logUsed, resolved);
    if (logUsed && !automatic) {
      report.Show(owner);
      continue;
    }
    CopyParamsRelease(p);
    report.Show(owner);
    IoParamsFreeScript(p.srcioparams);
    return accepted;
  }
  CopyParamsRelease(p);
  IoParamsFreeScript(p.srcioparams);
  return accepted;
}

}  // namespace zova
