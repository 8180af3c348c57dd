/*
 * Brings a volume that was read from a device into the partition model as a volume entry tied to a
 * record. PartMergeVolume does the work: it looks for a matching entry and record, may have the
 * module check an unknown volume, appends what is lacking, merges the states and sees to the name.
 * PartAddVolume enters it with the volume made current, PartAddVolumeAt with a place under a
 * container. Records and entries are handed on as indices, where -1 means none, because the lists
 * can grow on the way.
 */
#include "partition/volume_merge.h"

#include <cstring>

#include "base/format.h"
#include "base/mem.h"
#include "partition/fs_module.h"
#include "partition/insert.h"
#include "partition/part_device.h"
#include "partition/part_types.h"
#include "partition/volume_match.h"

namespace zova {
namespace {

bool AnyValid(CopyState a, CopyState b) { return CopyStateValid(a) || CopyStateValid(b); }

bool ShowsEntry(const PartitionModel& m, int32_t record, int32_t entry) {
  return record >= 0 && PartVolumeIndexOf(m, record) == entry;
}

// Step 5: the record that matches the volume, by the hint or a search.
int32_t FindRecord(PartitionModel& m, int32_t hint, const VolumeMatch& match, bool withParams, int32_t& entry) {
  int32_t x = -1;
  // The merge call is the test, so a hit has already changed the record. A reading with parameters
  // but no entry yet gets -1 below and is tried again once the entry exists.
  if (hint >= 0 && PartMergeMatch(m, hint, withParams, match, kKindOther)) {
    x = hint;
  } else {
    x = PartFindByKind(m, kKindOther, match, withParams);
  }
  if (x < 0) return -1;
  if (!PartHasVolume(m.records[x])) return -1;
  if (entry >= 0) {
    if (m.records[x].volume.volumeIndex < 0) m.records[x].volume.volumeIndex = entry;
  } else if (withParams) {
    return -1;
  }
  return x;
}

int32_t AppendEntry(PartitionModel& m, const MergeRequest& q) {
  // Room is asked for before the parameters are allocated, and either failure leaves the list
  // without a new entry.
  if (!PartGrow(m.volumes)) return -1;
  VolumeEntry e;
  e.match = q.match;
  e.callerWord1 = q.callerWord1;
  e.callerWord2 = q.callerWord2;
  // The entry gets a zeroed block of its own, filled by the module or, where there is none, byte
  // for byte.
  if (q.params && q.paramsSize) {
    e.params = MemAllocZero(q.paramsSize);
    if (!e.params) return -1;
    e.paramsSize = q.paramsSize;
    if (PartFsModule* module = FsModuleByType(q.match.fsType)) {
      module->CopyParams(e.params, q.params, q.paramsSize);
    } else {
      std::memcpy(e.params, q.params, q.paramsSize);
    }
  }
  e.verified1 = q.v1;
  e.verified2 = q.v2;
  e.kind = kKindOther;
  m.volumes.push_back(e);
  return int32_t(m.volumes.size()) - 1;
}

// Step 14: the record takes what the volume reading shows better.
void UpdateRecord(PartitionModel& m, int32_t x, const VolumeMatch& match, int32_t entry) {
  PartitionRecord& r = m.records[x];
  VolumeMatch& rm = r.volume.match;
  rm.fsType = match.fsType;
  rm.sectorSize = match.sectorSize;
  // Tested before the states are raised, as it compares with the old ones. An unlisted or empty
  // record takes the volume's size; a listed one keeps its own and is marked when too small, as
  // with 800 for a volume of 1000.
  if (CopyStateBetter(match.primary, rm.primary) ||
      (CopyStateBetter(match.backup, rm.primary) && CopyStateBetter(match.backup, rm.backup))) {
    rm.size = match.size;
    const bool listed = PartIsListed(r);
    if (r.size == 0 || !listed) r.size = match.size;
    if (listed && r.size < match.size) PartMarkEntryError(m, x, false, true, false);
  }
  PartitionRecord& s = m.records[x];
  if (CopyStateBetter(match.primary, s.volume.match.primary)) s.volume.match.primary = match.primary;
  if (CopyStateBetter(match.backup, s.volume.match.backup)) {
    s.volume.match.backup = match.backup;
    s.volume.match.copyPosition = match.copyPosition;
  }
  if (s.volume.volumeIndex < 0) s.volume.volumeIndex = entry;
}

void CopyTableEntry(VolumeEntry& e, const PartitionRecord& r) {
  e.kind = r.kind;
  e.source = r.entry.source;
  // Cleared first, so that a source other than the three below leaves no bytes of an earlier
  // entry.
  e.raw = PartRawEntry{};
  if (r.entry.source == kSourceMbr) {
    e.raw.mbr = r.entry.raw.mbr;
  } else if (r.entry.source == kSourceGpt || r.entry.source == kSourceApple) {
    e.raw = r.entry.raw;
  }
}

void Name(PartDevice& device, PartitionList& list, int32_t x, int32_t c, const MergeRequest& q, const void* params,
          uint8_t& abort) {
  PartitionModel& m = list.model;
  const bool useCopy = CopyStateBetter(q.match.backup, q.match.primary);
  PartVolumePart& v = m.records[x].volume;
  int32_t& length = useCopy ? v.copyNameLength : v.nameLength;
  // A length of 1 or more is a name already set; with 0 or less the label is tried again at the
  // next merge.
  if (length >= 1 || abort) return;
  if (c >= 0 && q.v1 == kCopyAbsent && q.v2 == kCopyAbsent && m.volumes[c].params) params = m.volumes[c].params;
  PartFsModule* module = FsModuleByType(q.match.fsType);
  if (!module) return;
  char16_t label[kNameUnits + 1] = {};
  bool own = false;
  int n = module->GetVolumeLabel(device, params, list.alternateChangeSet, abort, own, label, kNameUnits);
  PartVolumePart& w = m.records[x].volume;  // the module may have added records
  char16_t* slot = useCopy ? w.copyName : w.name;
  int32_t& len = useCopy ? w.copyNameLength : w.nameLength;
  if (n > kNameUnits) n = kNameUnits;
  if (n >= 0) {
    std::memcpy(slot, label, sizeof(char16_t) * size_t(n));
    slot[n] = 0;
    if (own) w.labelFromModule = 1;
  }
  len = n;
  // Containers keep the 0 or negative length. Other volumes get a made-up name whose number counts
  // from 1, so entry index 2 gives 3.
  if (n >= 1 || module->isContainer) return;
  ArgRecord args;
  args.i32(c + 1);
  len = FormatWide(slot, n == 0 ? "$Noname %02l" : "$Volume %02l", args, kNameUnits);
}

}  // namespace

int32_t PartMergeVolume(PartDevice& device, const MergeRequest& request, uint8_t& abort) {
  PartitionList* list = device.partitionList ? device.partitionList : PartListCreate(device);
  if (!list) return -1;
  PartitionModel& m = list->model;
  MergeRequest q = request;
  const VolumeMatch& match = q.match;
  int32_t r = q.recordHint;
  int32_t c = q.volumeHint;
  const void* p = q.params;
  // The record hint counts only with parameters and without a volume hint; otherwise the search
  // decides.
  if (r >= m.RecordCount() || !p || c >= 0 || (r >= 0 && !PartHasVolume(m.records[r]))) r = -1;
  if (c < 0) {
    const int32_t rv = PartVolumeIndexOf(m, r);
    // The hinted record's own entry is tried first, so it wins over an earlier entry that would
    // match too.
    c = rv >= 0 && VolumeEntryMatchAt(m, rv, match, q.v1, q.v2, p) ? rv : VolumeEntryFind(m, match, q.v1, q.v2, p);
  }
  int32_t x = -1;
  if (c >= 0) {
    x = ShowsEntry(m, r, c) ? r : PartRecordOfVolume(m, c);
    if (!p) p = m.volumes[c].params;
  }
  if (x < 0) x = FindRecord(m, r, match, q.params != nullptr, c);
  if (c < 0 && x >= 0 && !p) {
    c = m.records[x].volume.volumeIndex;
    if (c >= 0) p = m.volumes[c].params;
  }
  bool verified = false;
  // Only a volume without an entry is checked, and not when it is to be made current. The module
  // looks at the device when the first state is absent, or when only the second is strict;
  // otherwise a record hint with a valid state is enough.
  if (!q.makeCurrent && c < 0) {
    if (q.v1 == kCopyAbsent || (!CopyStateStrict(q.v1) && CopyStateStrict(q.v2))) {
      if (abort) return -1;
      if (PartFsModule* module = FsModuleByType(match.fsType)) {
        PartMergeSink sink;
        verified = module->VerifyParamsOnDevice(device, const_cast<void*>(p), VolumeAdder(&sink), abort,
                                                list->alternateChangeSet, q.v1, q.v2);
        if (!AnyValid(q.v1, q.v2)) verified = false;
      }
    } else {
      verified = r >= 0 && AnyValid(q.v1, q.v2);
    }
  }
  // Searched again after the check, so that an entry that matches by now is used and not doubled.
  if (c < 0 && verified) {
    c = VolumeEntryFindByParams(m, match, p, q.v1, q.v2);
    if (c >= 0) x = PartRecordOfVolume(m, c);
  }
  // A hinted record keeps its claim: when the match lies in another record, both finds are dropped
  // and the volume gets a new entry.
  if (!q.makeCurrent && r >= 0 && x >= 0 && x != r) c = x = -1;
  // verified is set only for a volume that had no entry, so a known one ends here too.
  if (q.onlyWhenVerified && !verified) return -1;
  if (c < 0) {
    q.params = p;
    c = AppendEntry(m, q);
    if (c < 0) return -1;
  }
  VolumeEntryMergeStates(m.volumes[c], match, q.v1, q.v2);
  bool searched = false;
  // With c now set, a record refused above for want of an entry can be found and tied.
  if (x < 0) x = FindRecord(m, r, match, q.params != nullptr, c);
  if (x < 0) {
    searched = true;
    // The hinted record is used even though the reading did not match it. It keeps its values,
    // since UpdateRecord is skipped for it as for a newly added one.
    x = r >= 0 ? r : PartAddFound(m, kKindOther, match, c, q.params != nullptr);
  }
  if (x >= 0 && !searched) UpdateRecord(m, x, match, c);
  // With changes pending, the record may differ from the table on disk, so its entry is then
  // copied only during a reading of the disk.
  if (c >= 0 && (list->readingOnDisk || !device.HasPendingChanges())) {
    VolumeEntry& e = m.volumes[c];
    if (x >= 0 && PartIsListed(m.records[x])) {
      CopyTableEntry(e, m.records[x]);
    } else {
      e.kind = kKindOther;
      e.source = kSourceNone;
    }
  }
  if (q.makeCurrent) {
    m.currentVolumeSet = 1;
    m.currentVolume = c;
    m.volumes[c].current = 1;
  }
  // The volume entry stays, and may already be current, even when there is no record to return.
  if (x < 0) return -1;
  Name(device, *list, x, c, q, p, abort);
  return x;
}

int32_t PartAddVolume(PartDevice& device, const VolumeMatch& m, uintptr_t callerWord1, int32_t callerWord2,
                      CopyState v1, CopyState v2, const void* params, uint32_t paramsSize) {
  MergeRequest q;
  q.match = m;
  q.callerWord1 = callerWord1;
  q.callerWord2 = callerWord2;
  q.v1 = v1;
  q.v2 = v2;
  q.params = params;
  q.paramsSize = paramsSize;
  q.makeCurrent = true;
  uint8_t abort = 0;
  return PartMergeVolume(device, q, abort);
}

namespace {

// A new record under the parent at the slot, merged with the volume.
int32_t AddInnerVolume(PartDevice& device, int32_t parent, int32_t slot, const VolumeMatch& m, MergeRequest& q,
                       uint8_t& abort) {
  const int32_t index =
      PartInsertEntry(device.partitionList->model, parent, slot, false, 0, 0, m.fsType, m.start, m.size);
  if (index < 0) return -1;
  q.recordHint = index;
  // The inserted record is the answer even if the merge settles on another one or gives -1.
  PartMergeVolume(device, q, abort);
  return index;
}

}  // namespace

int32_t PartAddVolumeAt(PartDevice& device, const FoundVolume& volume, uint8_t& abort) {
  PartitionList* list = device.partitionList;
  if (!list) return -1;
  PartitionModel& model = list->model;
  const int32_t parent = volume.parent;
  const int32_t slot = volume.slot;
  const VolumeMatch& m = volume.match;
  const CopyState v1 = volume.v1;
  const CopyState v2 = volume.v2;
  const void* params = volume.params.empty() ? nullptr : volume.params.data();
  MergeRequest q;
  q.match = m;
  q.callerWord2 = volume.callerWord2;
  q.v1 = v1;
  q.v2 = v2;
  q.params = params;
  q.paramsSize = uint32_t(volume.params.size());
  // Without a usable place the volume goes the general way, the only branch that heeds
  // onlyWhenVerified.
  if (parent < 0 || slot < 0 || parent >= model.RecordCount()) {
    q.onlyWhenVerified = volume.onlyWhenVerified;
    return PartMergeVolume(device, q, abort);
  }
  if (!PartIsListed(model.records[parent])) {
    // Without parameters nothing is inserted under an unlisted container; the answer is a matching
    // record or -1.
    if (!params) return PartFindByKind(model, kKindOther, m, false);
    const int32_t c = VolumeEntryFind(model, m, v1, v2, params);
    const int32_t y = PartRecordOfVolume(model, c);
    // A volume of a container that no table lists (an image of the
    // container alone) is new: it gets its record under the container.
    if (c < 0 || y < 0) return AddInnerVolume(device, parent, slot, m, q, abort);
    VolumeEntry& e = model.volumes[c];
    VolumeEntryMergeStates(e, m, v1, v2);
    VolumeMatch& ym = model.records[y].volume.match;
    // Only absent states are filled from the entry, and the copy position comes along with the
    // backup state.
    if (ym.primary == kCopyAbsent) ym.primary = e.match.primary;
    if (ym.backup == kCopyAbsent) {
      ym.backup = e.match.backup;
      ym.copyPosition = e.match.copyPosition;
    }
    return y;
  }
  return AddInnerVolume(device, parent, slot, m, q, abort);
}

// The buffer needs maxUnits + 1 units: a name of 20 with maxUnits 11 gives 11 units and a 0 in
// out[11]. A known volume without a name gives 0, an unknown one -1.
int PartLocateName(PartDevice& device, const VolumeMatch& m, const void* params, int maxUnits, char16_t* out) {
  const PartitionList* list = device.partitionList;
  if (!list) return -1;
  const PartitionModel& model = list->model;
  const int32_t c = VolumeEntryFindByParams(model, m, params, kCopyAbsent, kCopyAbsent);
  const int32_t x = PartRecordOfVolume(model, c);
  if (c < 0 || x < 0) return -1;
  const PartVolumePart& v = model.records[x].volume;
  const bool copy = CopyStateBetter(m.backup, m.primary);
  const char16_t* name = copy ? v.copyName : v.name;
  int n = copy ? v.copyNameLength : v.nameLength;
  if (n < 0) n = 0;
  if (n > maxUnits) n = maxUnits;
  std::memcpy(out, name, sizeof(char16_t) * size_t(n));
  out[n] = 0;
  return n;
}

bool PartResetSelection(PartDevice& device) {
  if (!device.partitionList) return false;
  device.partitionList->model.currentVolume = -1;
  device.partitionList->model.currentVolumeSet = 1;
  return true;
}

void PartDetectLetters(PartitionList& list, bool force) {
  PartDevice& d = *list.device;
  if (d.IsComposite()) return;
  // Only force has the device detect its letters anew, and only then are letters already set
  // replaced.
  if (force && !d.DetectLetters()) return;
  if (!d.Descriptor().isPhysicalDevice || list.model.style == kStyleNone) return;
  for (PartitionRecord& r : list.model.records) {
    if (!PartHasVolume(r) || (r.volume.driveLetter && !force)) continue;
    r.volume.driveLetter = d.VolumeLetterFor(r.start);
  }
}

}  // namespace zova
