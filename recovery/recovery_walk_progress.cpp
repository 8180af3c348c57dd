/*
 * Computes how far a run has come and turns it into the texts and bar positions of the progress
 * display. RecoverItemDone moves the totals on and stores the number to show, which the copy, walk
 * and enter texts then put first. The percentages compare these totals with the counts taken
 * beforehand, and a negative value means that none can be given. RecoverEnterDirectory also makes
 * the directory when empty ones are wanted.
 */
#include <string>

#include "recovery/recovery_copy.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_progress.h"
#include "recovery/recovery_walk.h"

namespace zova {
namespace {

constexpr int64_t kItemWeight = 1024;  // bytes a file or directory weighs in the overall percent
constexpr int64_t kZeroBytesShare = 20;
constexpr size_t kShownPathTail = 48;
constexpr size_t kCountPathTail = 80;

// Keeps the end of a path, where the current folder stands: of 50 units with n at 48, the first 2
// are dropped.
std::u16string Tail(const std::u16string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

void ShownNumber(const RecoveryRun& run, ArgRecord& args) {
  args.i32(run.shownNumber);
  args.bytes(&run.shownMark, 1);
}

// An empty file has a total of 0 and shows as 100 percent.
int32_t Percent(int64_t part, int64_t total) { return total <= 0 ? 100 : int32_t(part * 100 / total); }

}  // namespace

// Files and directories weigh in beside the bytes, so that many small items move the bar too. With
// 10 files of 10240 bytes in all the total is 20480; after 5 files and 5120 bytes the result is
// 50.
int32_t RecoverOverallPercent(const RecoveryRun& run, int64_t size, int64_t position) {
  const RecoveryPrecount& p = run.precount;
  const RecoveryRunTotals& t = run.totals;
  if (!p.valid && !p.countIncomplete) return -1;
  const int64_t doneBytes = t.bytesDone + position;
  // The run has outgrown its count, and a percentage could pass 100.
  if (doneBytes > p.totalBytes || t.filesDone > p.files || t.directoriesDone > p.directories) return -1;
  const int64_t done = doneBytes + kItemWeight * t.filesDone + kItemWeight * t.directoriesDone;
  const int64_t total = p.totalBytes + kItemWeight * p.files + kItemWeight * p.directories;
  // When no bytes were counted but a file of at least a twentieth of the total is being copied,
  // the weights say nothing useful. For 100 empty files the total is 102400, so a size of 5120
  // already gives -1.
  if (total <= 0 || (p.totalBytes <= 0 && kZeroBytesShare * size >= total)) return -1;
  return int32_t(done * 100 / total);
}

// Needs run.entrySize set for the item, and counts failed items as well. Without a percentage the
// number of items done is shown instead: 3 files and 2 directories give 5 with a colon.
void RecoverItemDone(RecoveryRun& run) {
  ++run.totals.filesDone;
  run.totals.bytesDone += run.entrySize;
  const int32_t overall = RecoverOverallPercent(run, 0, 0);
  if (overall < 0) {
    run.shownNumber = run.totals.filesDone + run.totals.directoriesDone;
    run.shownMark = ':';
  } else {
    run.shownNumber = overall;
    run.shownMark = '%';
  }
}

void RecoverCopyProgress(RecoveryRun& run, bool written, int64_t size, int64_t position) {
  if (!run.progress) return;
  const int32_t filePercent = Percent(position, size);
  const int32_t overall = RecoverOverallPercent(run, size, position);
  // The record takes pointers into these strings, so they must live until SetText has run.
  const std::u16string source = Tail(run.wide.rel, kShownPathTail);
  const std::u16string destination = run.wide.root.empty() ? u"" : Tail(run.wide.Directory(), kShownPathTail);
  const std::u16string output = run.wide.root.empty() || !written ? u"" : run.outputName;
  ArgRecord args;
  ShownNumber(run, args);
  args.ptr(source.c_str()).ptr(run.entry.name).i32(filePercent).ptr(destination.c_str()).ptr(output.c_str());
  run.progress->SetText(kMsgCopyProgress, args, overall < 0 ? filePercent : overall);
}

void RecoverWalkProgress(RecoveryRun& run, bool showName) {
  if (!run.progress) return;
  ArgRecord args;
  if (!run.counting) {
    ShownNumber(run, args);
    args.ptr(run.wide.rel.c_str());
    run.progress->SetText(kMsgWalkReading, args, RecoverOverallPercent(run, 0, 0));
    return;
  }
  std::u16string path = run.wide.rel;
  // While counting, rel names the parent folder, so the item's name is added for display.
  if (showName) {
    path += run.entry.name;
    if (run.entry.attributes & 0x10) path += u'\\';
  }
  path = Tail(path, kCountPathTail);
  const RecoveryCountState& c = run.count;
  const int64_t quick = int64_t(c.quick.files) + c.quick.directories;
  // Excluded items are included, as they have been passed by the count too. With 200 items from
  // the quick count and 50 passed the bar stands at 25; once more are passed than it promised, the
  // bar is dropped.
  const int64_t counted = int64_t(run.precount.files) + run.precount.directories + run.options->excluded.dirs +
                          run.options->excluded.files;
  const int32_t bar = quick > 0 && quick >= counted ? int32_t(counted * 100 / quick) : -1;
  args.i32(run.precount.files).u64(uint64_t(run.precount.totalBytes)).ptr(path.c_str());
  run.progress->SetText(kMsgScanning, args, bar);
}

bool RecoverEnterDirectory(RecoveryRun& run, bool& created) {
  created = false;
  // Without a destination, in list mode or for a nameless entry there is nothing to make, and this
  // counts as success with created false.
  if (run.narrow.root.empty() || run.listMode || run.entry.name[0] == 0) return true;
  if (run.progress) {
    ArgRecord args;
    ShownNumber(run, args);
    args.ptr(run.wide.rel.c_str()).ptr(run.wide.root.c_str()).ptr(run.entry.name);
    run.progress->SetText(kMsgEnterProgress, args, RecoverOverallPercent(run, 0, 0));
  }
  // An abort also returns true; false is left for a directory that could not be made.
  if (RecoverPollAbort(run) || !run.options->dirsWithoutFiles) return true;
  return RecoverMakeDirectories(run, created);
}

}  // namespace zova
