/*
 * Turns the device runs of an item into text lines of a list file. SectorListExport has to come
 * first: it fills run.sectorList from the dialog, creates the file, points run.log at it and turns
 * list mode on. SectorListWriteItem then walks the current item's open reader under those options.
 * A line that fails to write is reported to the user and aborts the run, and the loop over the
 * runs stops on that flag.
 */
#include "recovery/recovery_sector_list.h"

#include "base/strings.h"
#include "recovery/recovery_actions.h"
#include "recovery/recovery_asker.h"
#include "base/default_dir.h"
#include "recovery/recovery_figures.h"
#include "recovery/recovery_front_hooks.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_report.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {
namespace {

constexpr char16_t kCommentMark[] = u"#";

// Sectors touched by a run: its first sector and how many it reaches into.
void InSectors(int64_t position, int64_t length, int64_t sectorSize, int64_t& first, int64_t& count) {
  // With 512-byte sectors, position 3684 and length 1000 start 100 bytes into sector 7; (100 +
  // 1000 + 511) / 512 = 3, so sectors 7 to 9 are touched.
  first = position / sectorSize;
  count = (position % sectorSize + length + sectorSize - 1) / sectorSize;
}

bool WriteLine(RecoveryRun& run, const std::u16string& text) {
  if (RecoveryLogWriteText(run.log, text + u"\r\n")) return true;
  RecoveryMessage(kMsgCouldNotWriteTo, run.log.listPath, RecoveryButtons::kOk);
  RecoveryAbort(run);
  return false;
}

// The pending path line, once per item.
bool PathLineOnce(RecoveryRun& run, bool& pending) {
  if (!pending) return true;
  // Cleared before the write, so that later runs of the item never repeat the path. The path line
  // returns nothing, so its failure shows only in run.aborted.
  pending = false;
  SectorListPathLine(run);
  return !run.aborted;
}

}  // namespace

bool SectorListExport(RecoveryRun& run) {
  RecoveryFrontHooks* ui = RecoveryFrontHooksInstalled();
  std::u16string path = DefaultDirPlace(kDefaultListName);
  // Reset once, ahead of the loop, so that the user's choices survive when a refused path brings
  // the dialog up again.
  run.sectorList = SectorListOptions{};
  run.sectorList.ranges.unit = int32_t(run.blockSize);
  for (;;) {
    if (!ui || !ui->SectorListDialog(path, run.sectorList)) return false;
    DefaultDirRemember(path.c_str());
    bool refused = false;
    const uint16_t handle = RecoverCreateListFile(run, path, refused);
    if (handle == kNoRecoveryFile) {
      if (refused) continue;
      return false;
    }
    // The fresh log state has no file, so the handle and path must be stored after this reset.
    run.log = RecoveryLogState{};
    run.log.logDirectories = run.log.logActions = true;
    run.log.utf8Output = true;
    run.log.listFile = handle;
    WStrLCopy(run.log.listPath, path.c_str(), kRecoveryPathUnits);
    run.listMode = true;
    return true;
  }
}

void SectorListPathLine(RecoveryRun& run) {
  LogCell cells[2];
  cells[0].text = TextPtr(kCommentMark);
  cells[0].column = 0;
  cells[1].column = 1;
  cells[1].text = kLogTextRelPath;
  cells[1].name = run.entry.name;
  RecoveryLogWriteLine(run, true, true, cells, 2);
}

bool SectorListWriteItem(RecoveryRun& run) {
  FileRef& file = *run.options->fileRef;
  if (!file.reader) return false;
  const SectorListOptions& o = run.sectorList;
  const bool ranged = !o.ranges.entries.empty();
  // With ranges loaded an item none of whose runs touches them leaves no
  // line at all.
  bool pending = o.paths;
  // Without ranges the path goes out before the size test, so empty files are listed too. An abort
  // still returns true, since false means that no reader is open.
  if (!ranged && !PathLineOnce(run, pending)) return true;
  if (run.copySize == 0) return true;
  const int64_t sectorSize = run.blockSize ? run.blockSize : 512;
  ReaderRun r;
  for (int32_t k = 0; !run.aborted && file.reader->FsReaderGetRun(file.handle, k, r); ++k) {
    // Handled before the tests below, which would skip an entry that holds only a gap. Sector
    // counts round up: 1500 bytes give 3.
    if (o.virtualRuns && r.gap > 0) {
      if (!PathLineOnce(run, pending)) break;
      const int64_t gap = o.bytes ? r.gap : (r.gap + sectorSize - 1) / sectorSize;
      if (!WriteLine(run, std::u16string(kCommentMark) + u"virtual " + RecoveryBytesText(gap, "%I"))) break;
    }
    if (r.length <= 0 || r.devPos < 0 || (r.inlineData && !o.inlineData)) continue;
    // Compared in bytes, before any conversion to sectors; a run that touches a range is listed
    // and counted whole.
    if (ranged && !SectorRangesOverlap(o.ranges, r.devPos, r.devPos + r.length)) continue;
    if (!PathLineOnce(run, pending)) break;
    int64_t first = r.devPos, count = r.length;
    if (!o.bytes) InSectors(r.devPos, r.length, sectorSize, first, count);
    ArgRecord a;
    a.u64(uint64_t(first)).u64(uint64_t(count));
    const std::u16string line = RecoveryFormatText("%I %I", a);
    if (!WriteLine(run, r.inlineData ? std::u16string(kCommentMark) + u"inline " + line : line)) break;
    if (!r.inlineData) run.totals.bytesRecovered += r.length;
  }
  return true;
}

}  // namespace zova
