/*
 * Drives a partition search from the window's request down to the probes. PartListSearch builds
 * the list if its tables are unread, then PartSearchGuarded runs PartSearchRun under the device
 * and read guards, and RunLevels picks the passes for the level. The passes share a SearchRun,
 * which holds the probe buffer and a reference to the abort flag. The model's completedLevel and
 * highestLevelRun carry the outcome from one run to the next, so a later request can skip or reuse
 * work.
 */
#include "partition/search.h"

#include <algorithm>

#include "base/format.h"
#include "partition/display_rows.h"
#include "partition/part_device.h"
#include "partition/part_types.h"
#include "partition/probe.h"
#include "partition/rebuild.h"
#include "partition/search_run.h"
#include "partition/volume_merge.h"

namespace zova {

namespace {

constexpr uint32_t kBufferUnitBytes = 512;

// Every volume known from elsewhere that no record shows yet.
void AddVolumeEntries(SearchRun& run) {
  // The current volume gets its record even after an abort. Others need an unaborted run and
  // either the extended mode or a kind other than kKindOther.
  PartitionModel& m = run.list.model;
  for (int32_t i = 0; i < int32_t(m.volumes.size()); ++i) {
    const bool current = i == m.currentVolume;
    if (current || (!run.abort && (m.requestedMode >= kSearchExtended || m.volumes[i].kind != kKindOther)))
      AddVolumeEntryRecord(run, i);
  }
}

void PromoteFoundVolumes(PartitionList& list) {
  PartDevice& d = *list.device;
  const bool logicalDrive = !d.IsComposite() && d.Descriptor().isLogicalVolume;
  // Where a table was recognised its entries stand and nothing is promoted, except on a logical
  // drive.
  if (list.model.style != kStyleNone && !logicalDrive) return;
  for (int32_t i = 0; i < list.model.RecordCount(); ++i)
    if (!list.model.records[i].entry.isTableEntry) PromoteFoundVolume(list, i, false);
}

void RunLevels(SearchRun& run, int32_t level, bool gapScan) {
  PartitionList& list = run.list;
  PartitionModel& m = list.model;
  // The device start is probed once for as long as a completed level is on record; a table is
  // looked for there only when the list already has a style.
  if (m.completedLevel < level)
    ProbeAt(list, 0, run.buffer.data(), run.abort, m.style == kStyleNone ? kProbeBoot : kProbeBoot | kProbeTable, 0);
  if (level >= kSearchBasic) SearchRecordsPass(run, true);
  // This holds after a deeper run was aborted: with completedLevel 1 and highestLevelRun 2, a new
  // level 1 request takes over what the level 2 run found.
  if (m.completedLevel < m.highestLevelRun && m.highestLevelRun > 0 && level <= kSearchBasic) ReuseDeeperResults(run);
  if (m.requestedMode >= kSearchExtended) {
    if (level >= kSearchBasic && !run.abort) {
      // The gap scan widens a level-2 search and ends at the first confirmed
      // volume it adds: on a list not yet searched at level 2 it cannot stand
      // in for that search, which would then count as done without it.
      run.broad = level >= kSearchExtended && (!gapScan || m.completedLevel < kSearchExtended);
      SearchRecordsRounds(run);
    }
    if (gapScan && !run.abort) ExpandingGapScan(run);
  } else if (level >= kSearchBasic && !run.abort) {
    SearchRecordsPass(run, false);
  }
  if (level >= kSearchBasic) AddVolumeEntries(run);
}

}  // namespace

void SearchProgressUpdate(PartitionList& list, int64_t position) {
  const uint32_t ss = list.model.sectorSize;
  // Positions are bytes and the display wants sectors; a sector size of zero shows 0 instead of
  // dividing by it.
  list.device->SearchProgressShow(int32_t(list.model.volumes.size()), ss ? position / ss : 0);
}

int FormatSearchProgress(char* out, int capacity, int32_t volumeEntries, int64_t lba) {
  ArgRecord args;
  args.i32(volumeEntries).u64(uint64_t(lba));
  return FormatNarrow(out, "Partition searching...~ #%l~ LBA: %~I", args, capacity);
}

void PartSearchRun(PartitionList& list, int32_t level, bool gapScan, uint8_t& abort) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  // Any completed level includes the device start, so level 0 has nothing to add.
  if (level == kSearchNone && m.completedLevel >= 0) return;
  if (PartDeviceIsCd(d) || m.sectorSize == 0) return;
  SearchRun run{list, abort, {}, false, {}};
  const uint32_t chunk = std::max(d.TransferChunkBytes(kBufferUnitBytes), std::max(m.sectorSize, kProbeSectorBytes));
  // The size is at least one probe sector before it is rounded down to whole ones, so the buffer
  // can't come out empty.
  run.buffer.assign(chunk - chunk % kProbeSectorBytes, 0);
  abort = 0;
  d.SearchProgressOpen();
  SearchProgressUpdate(list, 0);
  RunLevels(run, level, gapScan);
  run.buffer.clear();
  PromoteFoundVolumes(list);
  PartDetectLetters(list, false);
  // An aborted run leaves completedLevel alone but still raises highestLevelRun below; the
  // difference tells the next run that deeper results exist.
  if (!abort && m.completedLevel <= level) m.completedLevel = level;
  m.highestLevelRun = std::max(m.highestLevelRun, level);
  if (!abort && (!d.HasPendingChanges() || list.readingOnDisk)) list.onDiskExamined = 1;
}

void PartSearchGuarded(PartitionList& list, int32_t level, bool gapScan, uint8_t& abort) {
  PartDevice& d = *list.device;
  // A caller that already holds the read guard keeps it: it is switched off here only if it was
  // switched on here.
  const bool guardHere = !list.guardActive;
  if (guardHere) PartListReadGuard(list, true);
  // The run clears its own flag at the start, so it gets a local one; the caller's abort is only
  // ever raised from it, not reset.
  uint8_t aborted = 0;
  d.RunGuarded([&] { PartSearchRun(list, level, gapScan, aborted); });
  if (guardHere) PartListReadGuard(list, false);
  d.SearchProgressClose();
  if (aborted) abort = 1;
}

void PartListSearch(PartitionList& list, int32_t level, bool gapScan, uint8_t& abort) {
  PartitionModel& m = list.model;
  abort = 0;
  if (!list.tablesRead) PartListRebuild(list, false, abort);
  if (list.tablesRead && !abort) {
    PartSearchGuarded(list, level, gapScan, abort);
    // After an abort the mode drops to basic if no level 2 run is on record. A level 2 run that
    // was itself aborted has set highestLevelRun to 2 and keeps the mode.
    if (abort && m.requestedMode >= kSearchExtended && m.completedLevel < kSearchExtended &&
        m.highestLevelRun < kSearchExtended)
      m.requestedMode = kSearchBasic;
  }
  // The rows are rebuilt after an abort too, since records found before it are already in the
  // model.
  PartBuildDisplayRows(m);
}

}  // namespace zova
