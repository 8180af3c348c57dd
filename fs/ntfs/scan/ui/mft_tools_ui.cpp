/*
 * Puts file dialogs, questions and messages around the engine's run saving, $DATA rebuilding and
 * dumping. The fragments window calls the tools directly, while RunMftToolUi offers the same three
 * through a request. They work on the caller's data, tell the user about failures themselves and
 * return nothing. Saving and loading share one remembered path.
 */
#include "fs/ntfs/scan/ui/mft_tools_ui.h"

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/strings.h"
#include "fs/ntfs/scan/ntfs_mft_dump.h"
#include "fs/ntfs/scan/ntfs_mft_runs_file.h"
#include "ui/file_dialog.h"
#include "ui/input_box.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kSaveFlag = 1;
constexpr uint32_t kFileErrorFlags = 0x20002;
constexpr uint32_t kRebuildQuestion = kDlgOk | kDlgCancel | kDlgFocusDefault | 1;
constexpr uint32_t kNotice = kDlgOk | 1;
constexpr uint32_t kErrorNotice = 2;

// The expert tools' texts are not translated.
const char kDataAttrTitle[] = "Create MFT $DATA attribute";
const char kInvalidOffset[] = "Invalid offset. MFT run %l+%l skipped.";
const char kIntersection[] = "MFT Run Intersection %l+%l will be fixed.";
const char kConfirmAlways[] = "Confirm always";
const char kSparseGap[] = "MFT run gap %l+%l. The records are left unmapped (a sparse run).";
const char kTruncated[] = "MFT run gap %l+%l. Run list is truncated at %l.";
const char kCouldNotDump[] = "Could not dump data.";
const char kLeftOut[] = "%l MFT fragments were left out: they overlap dumped ones or have another record size.";

// Empty until a save succeeds or a load stores its path; both dialogs then propose the default
// name.
char16_t g_runsPath[kMftRunsPathUnits] = {};

}  // namespace

// Hands out the buffer itself, since LoadRuns also writes to it. A writer must stay within
// kMftRunsPathUnits, terminator included.
char16_t* MftRunsPath() { return g_runsPath; }

// The path is UTF-16, so the wide-argument flag has to go with it.
void MftFileMessage(View* owner, uint16_t message, const char16_t* path) {
  MsgBoxIdArg(owner, message, TextPtr(path), kFileErrorFlags | kDlgArgumentWide);
}

void MftToolSaveRuns(View* owner, DeviceObject* device, const MftFragTable& table, const NtfsVolCandidate& c) {
  char16_t path[kMftRunsPathUnits] = {};
  WStrLCopy(path, g_runsPath[0] ? g_runsPath : kMftRunsDefaultName, kMftRunsPathUnits - 1);
  if (!FileDialogRun(owner, path, "*.ini", kMsgSaveMftRuns, kSaveFlag)) return;
  switch (MftRunsSaveFile(path, device, table, c, NtfsVolSize(c), c.start)) {
    // Only a finished save is remembered; after a cancelled or failed one the next dialog proposes
    // the former path.
    case MftRunsFileResult::kDone: WStrLCopy(g_runsPath, path, kMftRunsPathUnits - 1); return;
    case MftRunsFileResult::kNotCreated: MftFileMessage(owner, kMsgCouldNotCreate, path); return;
    default: MftFileMessage(owner, kMsgCouldNotWriteTo, path); return;
  }
}

void MftToolRebuildDataAttr(View* owner, const NtfsVolCandidate& c, const MftFragTable& table,
                            const FragIndexList& list) {
  // Called back during the rebuild for each doubtful run. Both texts take the first record and
  // then the count, so one argument record serves either.
  const MftRebuildAsk ask = [owner](MftRebuildQuestion q, int64_t first, int64_t count) {
    ArgRecord a;
    a.i32(int32_t(first)).i32(int32_t(count));
    int32_t ticked = 0;
    const char* text = q == MftRebuildQuestion::kInvalidOffset ? kInvalidOffset : kIntersection;
    // Any result but OK cancels the whole rebuild, not just this run. A ticked box turns the OK
    // into kOkAlways.
    if (MsgBoxCheck(owner, TextPtr(text), &a, kRebuildQuestion, TextPtr(kConfirmAlways), 1, 0, &ticked) != kCmdOk)
      return MftRebuildAnswer::kCancel;
    return (ticked & 1) ? MftRebuildAnswer::kOkAlways : MftRebuildAnswer::kOk;
  };
  const MftRebuildOutcome o = MftRebuildDataRuns(c, table, list, c.start, ask);
  // Cancelling ends here, before a file name is asked for, so nothing is written.
  if (o.cancelled) return;
  // Gaps and a truncated list are reported before the file dialog, so the user can still decline
  // to save such an attribute.
  for (const MftRebuildGap& g : o.gaps)
    MsgBoxIdFmt(owner, TextPtr(kSparseGap), ArgRecord().i32(int32_t(g.first)).i32(int32_t(g.count)), kNotice);
  if (o.truncated)
    MsgBoxIdFmt(owner, TextPtr(kTruncated),
                ArgRecord().i32(int32_t(o.truncatedFirst)).i32(int32_t(o.truncatedCount)).i32(int32_t(o.truncatedAt)),
                kNotice);
  char16_t path[kMftRunsPathUnits] = {};
  WStrLCopy(path, kMftDataAttrDefaultName, kMftRunsPathUnits - 1);
  if (!FileDialogRun(owner, path, "*.dat", TextPtr(kDataAttrTitle), kSaveFlag)) return;
  if (MftSaveDataAttr(path, o.attr) != MftAttrSaveResult::kSaved) MftFileMessage(owner, kMsgCouldNotWriteTo, path);
}

// Passes the list on in the order it has; the window sorts it before calling.
void MftToolDump(View* owner, DeviceObject* device, const MftFragTable& table, const FragIndexList& list, bool pseudo,
                 bool byNumbers) {
  const MftDumpOutcome o = MftDumpToVirtualRaid(device, table, list, pseudo, byNumbers, nullptr);
  if (o.result == MftDumpResult::kFailed) MsgBoxId(owner, TextPtr(kCouldNotDump), kErrorNotice);
  if (o.result == MftDumpResult::kDefinitionsFailed) MftFileMessage(owner, kMsgCouldNotWriteTo, o.failedPath.c_str());
  // The count of left-out fragments is also shown after a failed dump; only kNothing suppresses
  // it.
  if (o.result != MftDumpResult::kNothing && o.skipped > 0)
    MsgBoxIdFmt(owner, TextPtr(kLeftOut), ArgRecord().i32(o.skipped), kNotice);
}

// A request that lacks something its tool needs is dropped without a message. Rebuilding needs no
// device, and saving needs no index list.
void RunMftToolUi(View* owner, const MftToolRequest& r) {
  if (!r.table) return;
  switch (r.tool) {
    case MftTool::kSaveRuns:
      if (r.candidate && r.device) MftToolSaveRuns(owner, r.device, *r.table, *r.candidate);
      return;
    case MftTool::kDataAttr:
      if (r.candidate && r.list) MftToolRebuildDataAttr(owner, *r.candidate, *r.table, *r.list);
      return;
    case MftTool::kDump:
      if (r.device && r.list) MftToolDump(owner, r.device, *r.table, *r.list, r.pseudo, r.byNumbers);
      return;
  }
}

}  // namespace zova
