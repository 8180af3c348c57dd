/*
 * Saves the sectors of the current partition tables to a dump file and loads such a file back as
 * pending edits. PartSaveToFile asks PartTableExtent and GptBackupExtent where each table lies,
 * reads those bytes into the table change set, and hands the captured runs to the dump writer.
 * PartLoadSaved goes the other way, into the list's edit change set. The RAID dump is passed on to
 * a hook that must be registered first.
 */
#include "partition/saved_partitioning.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "device/apply_changes.h"
#include "device/change_levels.h"
#include "device/device.h"
#include "device/dump_load.h"
#include "device/dump_write.h"
#include "device/io_flags.h"
#include "partition/edit_ask.h"
#include "partition/part_device.h"
#include "partition/rebuild.h"

namespace zova {
namespace {

constexpr char kSaveTitle[] = "Save Partitioning to File";
constexpr char kLoadTitle[] = "Open saved disk partitioning";
constexpr char kRaidTitle[] = "Dump to Virtual RAID";
constexpr char kBufferFull[] = "Buffer is full.";
constexpr char kReadError[] = "Error reading sector %~I.";
constexpr char kNotSaved[] = "The partitioning was not saved: a partition table could not be read.";

PartRaidDumpHook g_raidDump = nullptr;

struct Extent {
  int64_t start = 0;
  int64_t length = 0;
};

// Reads one extent into the overlay's table set; false (reported) when
// any of it could not be captured.
bool CaptureExtent(PartitionList& list, const Extent& e) {
  // No buffer is passed: the read is made for what it leaves in the change set. The length is
  // narrowed to 32 bits, so both functions that compute extents reject longer ones.
  const DevStatus s = list.device->ReadBytes(e.start, nullptr, uint32_t(e.length), kIoReportOverlayFull,
                                             list.tableChangeSet, nullptr);
  if (s == kDevOk) return true;
  if (s == kDevErrOverlayFull || s == kDevErrDoubleAccess)
    PartAskText(kBufferFull, kPartError);
  else
    PartNoticeSector(kReadError, e.start / std::max<int64_t>(list.model.sectorSize, 1));
  return false;
}

// The captured runs of the table set that lie inside the extents, so that
// a table read once but no longer listed is not saved.
std::vector<ChangeListItem> RunsInside(DeviceObject& device, const std::vector<Extent>& extents) {
  // Extents are in bytes, runs in device blocks. The start is rounded down and the end up, so a
  // partly covered block is kept whole: bytes 512 to 1023 with 4096-byte blocks give block 0,
  // count 1.
  const int64_t block = std::max<int64_t>(device.blockSize, 1);
  std::vector<ChangeListItem> out;
  for (const ChangeListItem& item : ChangeListCollect(device, true, kTableChangeSet, kTableChangeSet, false, nullptr))
    for (const Extent& e : extents) {
      const int64_t first = std::max<int64_t>(int64_t(item.start), e.start / block);
      const int64_t end = std::min<int64_t>(int64_t(item.start) + item.count, (e.start + e.length + block - 1) / block);
      if (first >= end) continue;
      ChangeListItem piece = item;
      piece.start = uint64_t(first);
      piece.count = uint32_t(end - first);
      out.push_back(piece);
    }
  // The merge below compares each run with the last one kept, so it needs them ordered by start.
  std::sort(out.begin(), out.end(), [](const ChangeListItem& a, const ChangeListItem& b) { return a.start < b.start; });
  // Two tables in one sector (an MBR and a protective GPT's) save it once.
  std::vector<ChangeListItem> merged;
  for (const ChangeListItem& item : out) {
    // Runs that merely touch are joined too: 0 to 2 and 3 to 5 become one run of six blocks.
    // Taking the larger end matters when the later run lies inside the earlier one.
    if (!merged.empty() && merged.back().start + merged.back().count >= item.start) {
      const uint64_t end = std::max(merged.back().start + merged.back().count, item.start + item.count);
      merged.back().count = uint32_t(end - merged.back().start);
      continue;
    }
    merged.push_back(item);
  }
  return merged;
}

// A GPT record stands for both headers; the edits rewrite the backup and
// its array (which lies just before it) too, so a rollback needs them.
bool GptBackupExtent(const PartitionModel& m, int32_t index, Extent& e) {
  const PartitionRecord& r = m.records[size_t(index)];
  if (r.kind != kKindGpt) return false;
  const int64_t ss = m.sectorSize;
  // Rounds the array up to whole sectors and divides by the sector size, so PartTableExtent must
  // have accepted the record first. With 128 entries of 128 bytes and 512-byte sectors the array
  // takes 32 sectors; a backup header at sector 999999 then gives an extent of 33 sectors from
  // 999967.
  const int64_t arraySectors = (int64_t(r.table.entryCount) * r.table.entrySize + ss - 1) / ss;
  const int64_t header = r.table.headerLba[1];
  // The backup and its array must lie after the primary header and within the disk, otherwise only
  // the primary is saved.
  if (header <= r.table.headerLba[0] || header - arraySectors <= r.table.headerLba[0] || header >= m.sectorCount)
    return false;
  e.start = (header - arraySectors) * ss;
  e.length = (arraySectors + 1) * ss;
  return e.length <= int64_t(std::numeric_limits<uint32_t>::max());
}

}  // namespace

bool PartEditIsCurrent(PartDevice& device) {
  const DeviceObject* d = device.Object();
  return d && DevIsCurrentLevel(*d, kEditChangeSet);
}

// Gives the byte range of the table a record stands for. On failure start is -1 and length 0. The
// root is accepted even if it is not listed, and an extended partition only if its table could be
// read.
bool PartTableExtent(const PartitionModel& m, int32_t index, int64_t& start, int64_t& length) {
  start = -1;
  length = 0;
  if (index < 0 || index >= m.RecordCount() || m.sectorSize == 0) return false;
  const PartitionRecord& r = m.records[size_t(index)];
  const bool table = r.kind == kKindMainExtended ? !r.table.unreadable : r.rowClass == kRowTable;
  if (!table || (index != 0 && !PartIsListed(r))) return false;
  int64_t first = r.start;
  int64_t end = r.start + m.sectorSize;
  if (r.kind == kKindGpt) {
    int64_t arrayStart = 0;
    const int64_t arrayBytes = int64_t(r.table.entryCount) * r.table.entrySize;
    // The array's position is multiplied with an overflow check, so an extreme value is refused
    // instead of wrapping to a false offset.
    if (__builtin_mul_overflow(r.table.entryArrayLba, int64_t(m.sectorSize), &arrayStart) || arrayStart < 0)
      return false;
    // Header and array are covered by one range, with any gap between them: a header at byte 512
    // and a 16384-byte array at sector 2 give 512 to 17408, a length of 16896.
    first = std::min(first, arrayStart);
    end = std::max(end, arrayStart + arrayBytes);
  } else if (r.kind == kKindAppleMap) {
    end = std::max(end, r.table.mapEnd);
  }
  // The extent is saved with a 32-bit length.
  if (first < 0 || end - first > int64_t(std::numeric_limits<uint32_t>::max())) return false;
  start = first;
  length = end - first;
  return true;
}

bool PartSaveToFile(PartitionList& list) {
  DeviceObject* device = list.device->Object();
  if (!device) return false;
  std::vector<Extent> extents;
  bool complete = true;
  // The loop goes on after a failed capture, so each failure is reported, but a single one is
  // enough to refuse the whole save.
  for (int32_t i = 0; i < list.model.RecordCount(); ++i) {
    Extent e[2];
    if (!PartTableExtent(list.model, i, e[0].start, e[0].length)) continue;
    const int n = GptBackupExtent(list.model, i, e[1]) ? 2 : 1;
    for (int k = 0; k < n; ++k) {
      if (CaptureExtent(list, e[k]))
        extents.push_back(e[k]);
      else
        complete = false;
    }
  }
  if (!complete) {
    PartAskText(kNotSaved, kPartError);
    return false;
  }
  const bool allSets = PartReadDumpSetting;
  // With the setting on, all change sets from the edits to the last partition set are written
  // unfiltered. Otherwise only the table set is written, cut down to the extents collected above.
  const int32_t minSet = allSets ? kEditChangeSet : kTableChangeSet;
  const int32_t maxSet = allSets ? kLastPartitionChangeSet : kTableChangeSet;
  std::vector<ChangeListItem> runs;
  if (!allSets) {
    runs = RunsInside(*device, extents);
    if (runs.empty()) return false;
  }
  DumpPathRequest request;
  request.title = kSaveTitle;
  request.defaultName = DumpDefaultName(true, false, maxSet, minSet);
  char16_t path[kDumpPathUnits] = {};
  if (!DumpAskPath(request, path)) return false;
  return DumpChangesToFile(*device, path, maxSet, minSet, false, true, allSets ? nullptr : &runs);
}

bool PartLoadSaved(PartitionList& list) {
  DeviceObject* device = list.device->Object();
  // Refused while changes are pending, so a loaded partitioning is not mixed with earlier edits.
  if (!device || HasPendingChanges(*device)) return false;
  DumpPathRequest request;
  request.title = kLoadTitle;
  request.save = false;
  char16_t path[kDumpPathUnits] = {};
  if (!DumpAskPath(request, path)) return false;
  return LoadSavedDump(*device, path, list.editChangeSet);
}

void SetPartRaidDumpHook(PartRaidDumpHook hook) { g_raidDump = hook; }

bool PartDumpToVirtualRaid(PartitionList& list) {
  DeviceObject* device = list.device->Object();
  // Without a device or a registered hook the result is false and nothing is called.
  return device && g_raidDump &&
         g_raidDump(*device, TextPtr(kRaidTitle), kLastPartitionChangeSet, kEditChangeSet, false);
}

}  // namespace zova
