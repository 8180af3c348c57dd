/*
 * Reads a device's partition list again when the device has changed since the last build. A reset
 * stamps two counters, of direct writes and of changes, into the list, and the next request
 * compares them, so a current list is left alone. A rebuild clears the model, may first search the
 * stored data without the pending changes, then detects the style and reads the layout.
 */
#include "partition/rebuild.h"

#include "partition/part_device.h"
#include "partition/part_types.h"
#include "partition/search.h"
#include "partition/table_read.h"

namespace zova {

bool PartReadDumpSetting = false;

namespace {

constexpr uint16_t kMaxHeads = 255;
constexpr uint16_t kCandidateHeads[] = {16, 32, 64, 128, 240};
constexpr int64_t kChsCylinders = 1023;
constexpr int64_t kChsSectors = 63;

bool IsStale(const PartitionList& list) {
  const PartDevice& d = *list.device;
  return list.buildStamp[0] != d.DirectWriteCount() || list.buildStamp[1] != d.ChangeSequence();
}

// A head count that would repeat another is set to 0. The third is the smallest listed one whose
// CHS range covers the device: with 512-byte sectors, 16 heads reach 527966208 bytes and 32 reach
// 1055932416, so 1000000000 bytes give 32.
void SetCandidateHeads(PartitionList& list) {
  PartitionModel& m = list.model;
  const uint16_t heads = list.device->Geometry().heads;
  m.candidateHeads[0] = kMaxHeads;
  m.candidateHeads[1] = heads == kMaxHeads ? 0 : heads;
  uint16_t third = kMaxHeads;
  for (uint16_t h : kCandidateHeads) {
    if (kChsCylinders * kChsSectors * h * m.sectorSize >= m.deviceSize) {
      third = h;
      break;
    }
  }
  m.candidateHeads[2] = third == kMaxHeads || third == heads ? 0 : third;
}

// The partitioning as stored, without the pending changes, is searched once
// so that its volumes stay known while the changes are not written.
void UnchangedDataPass(PartitionList& list, uint8_t& abort) {
  list.readingOnDisk = 1;
  PartDetectStyle(list, abort);
  if (!abort) PartListReadLayout(list, abort);
  if (!abort) PartSearchRun(list, kSearchBasic, false, abort);
  list.device->SearchProgressClose();
  list.readingOnDisk = 0;
  PartListReset(list);
}

void RebuildBody(PartitionList& list, uint8_t& abort) {
  PartListReset(list);
  // The reset has to come first: after a direct write it clears onDiskExamined, which is tested
  // here.
  if (!list.onDiskExamined && list.device->HasPendingChanges()) UnchangedDataPass(list, abort);
  PartDetectStyle(list, abort);
  if (!abort) {
    PartListReadLayout(list, abort);
  } else {
    PartCreateRoot(list.model, false);
  }
}

}  // namespace

PartitionList* DevEnsurePartList(PartDevice& device) {
  if (device.partitionList) return device.partitionList;
  return PartListCreate(device);
}

void PartListRebuild(PartitionList& list, bool lowerMode, uint8_t& abort) {
  const bool stale = IsStale(list);
  if (list.tablesRead && !stale) return;
  if (list.tablesRead && lowerMode && list.model.requestedMode > 1) list.model.requestedMode = 1;
  // If the guard is already on, it is left for whoever switched it on to end.
  const bool guardHere = !list.guardActive;
  if (guardHere) PartListReadGuard(list, true);
  list.device->RunGuarded([&] { RebuildBody(list, abort); });
  if (guardHere) PartListReadGuard(list, false);
}

void PartListReadGuard(PartitionList& list, bool on) {
  if (on) {
    list.guardActive = 1;
    list.searchChangeSet = PartReadDumpSetting ? kSearchDumpChangeSet : 0;
    return;
  }
  list.guardActive = 0;
  // Goes by what the guard set up, not by the setting, which may have changed since.
  if (list.searchChangeSet == kSearchDumpChangeSet) list.device->DiscardChangeSet(kSearchDumpChangeSet);
  list.searchChangeSet = 0;
}

void PartListReset(PartitionList& list) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  m.layoutConflict = m.damagedStructure = m.chainOverlap = 0;
  if (IsStale(list)) {
    // Pending changes leave the stored data as it was, so a new change sequence alone does not
    // clear this.
    if (list.buildStamp[0] != d.DirectWriteCount()) list.onDiskExamined = 0;
    list.buildStamp[0] = d.DirectWriteCount();
    list.buildStamp[1] = d.ChangeSequence();
  }
  list.tablesRead = 0;
  m.styleDetected = 0;
  m.style = kStyleUnknown;
  m.wholeDeviceWord = 0;
  m.wholeDeviceFs = kFsRaw;
  m.wholeDeviceKind = 0;
  SetCandidateHeads(list);
  m.mainExtended = -1;
  m.completedLevel = -1;
  m.records.clear();
  m.treeOrder.clear();
  m.treeHint = {};
  // The volumes outlive the records, with their copy states cleared; this is how those found by
  // UnchangedDataPass reach the new build.
  for (VolumeEntry& v : m.volumes) {
    v.match.primary = v.match.backup = kCopyAbsent;
    v.enumerated = 0;
  }
  m.gptHeaderDone[0] = m.gptHeaderDone[1] = 0;
}

}  // namespace zova
