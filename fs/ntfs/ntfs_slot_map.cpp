#include "fs/ntfs/ntfs_slot_map.h"

#include <algorithm>
#include <limits>

#include "base/format.h"
#include "base/message_ids.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_cluster_map.h"
#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/cluster_map.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr int64_t kFirstSlot = 1;
constexpr int64_t kPollStep = 64;
constexpr uint32_t kFoundClasses = kNtfsClassFoundInUse | kNtfsClassFoundFree;
constexpr int kReferenceSequenceShift = 48;

// The first slot of each run, after those already numbered; runs past the
// slots a table can index get none.
void NumberRuns(const std::vector<NtfsFoundRun>& runs, int64_t& next, std::vector<int32_t>& bases) {
  bases.clear();
  bases.reserve(runs.size());
  for (const NtfsFoundRun& run : runs) {
    const int64_t count = std::max(0, run.count);
    if (next + count > std::numeric_limits<int32_t>::max()) {
      bases.push_back(-1);
      continue;
    }
    bases.push_back(int32_t(next));
    next += count;
  }
}

int32_t SlotIn(const std::vector<int32_t>& bases, const std::vector<NtfsFoundRun>& runs, int64_t k, int64_t index) {
  if (k < 0 || size_t(k) >= bases.size() || bases[size_t(k)] < 0) return -1;
  if (index < 0 || index >= runs[size_t(k)].count) return -1;
  return int32_t(bases[size_t(k)] + index);
}

class SlotProgress {
 public:
  SlotProgress(Progress* progress, int64_t total) : progress_(progress), total_(std::max<int64_t>(total, 1)) {}
  // False when the user stopped the build.
  bool Tick(int64_t done) {
    if (ticks_++ % kPollStep != 0) return true;
    const int32_t percent = int32_t(std::clamp<int64_t>(done * 100 / total_, 0, 100));
    ArgRecord a;
    a.u32(uint32_t(done)).u32(uint32_t(percent));
    Views().ProgressText(progress_, kMsgReadingMft, &a, percent);
    return !Views().ProgressAbort(progress_, true);
  }

 private:
  Progress* progress_;
  int64_t total_;
  int64_t ticks_ = 0;
};

// Reads one found or rest record and enters it; false when aborted.
bool TakeAt(NtfsVolume& volume, ClusterMapBuild& build, IntervalList& list, const NtfsRecordRef& ref, int32_t slot,
            bool found, std::vector<uint8_t>& r) {
  FsStatus status = kFsOk;
  if (!NtfsReadRecordByRef(&volume.Reader(), ref, r, status, ReadOptions{}, 0)) return status != kFsAborted;
  const int64_t number = ref.number == kNtfsNoRecord ? -1 : int64_t(ref.number);
  NtfsSlotTakeRecord(volume, build, list, r, slot, number, found);
  return true;
}

bool WalkFoundSlots(NtfsVolume& volume, ClusterMapBuild& build, IntervalList& list, bool found) {
  NtfsReader& reader = volume.Reader();
  const int64_t size = reader.mftRecordSize;
  std::vector<uint8_t> r(static_cast<size_t>(size));
  SlotProgress progress(volume.progressWindow, build.slots);
  for (size_t k = 0; k < volume.foundRuns.size(); ++k) {
    const NtfsFoundRun& run = volume.foundRuns[k];
    const int32_t base = build.foundRecordBase[k];
    if (base < 0) continue;
    for (int64_t i = 0; i < run.count;) {
      if (!progress.Tick(base + i)) return false;
      bool held = false;
      const int64_t position = run.position + i * size;
      // The MFT's own records were entered under their numbers.
      const int64_t n = NtfsMftHeldStretch(reader, position, run.first, i, run.count - i, held);
      if (held) {
        i += n;
        continue;
      }
      for (int64_t j = 0; j < n; ++j, ++i) {
        const uint32_t number = run.first >= 0 ? uint32_t(run.first + i) : kNtfsNoRecord;
        if (!TakeAt(volume, build, list, {run.position + i * size, number}, int32_t(base + i), found, r)) return false;
      }
    }
  }
  return true;
}

// The rest runs whose records the walk took into the tree.
bool WalkRestSlots(NtfsVolume& volume, ClusterMapBuild& build, IntervalList& list, bool found) {
  const int64_t size = volume.Reader().mftRecordSize;
  std::vector<uint8_t> r(static_cast<size_t>(size));
  SlotProgress progress(volume.progressWindow, build.slots);
  const std::vector<uint8_t>& taken = volume.walk.restTaken;
  for (size_t k = 0; k < volume.restRuns.size() && k < taken.size(); ++k) {
    const int32_t base = build.restRecordBase[k];
    if (!taken[k] || base < 0) continue;
    const NtfsFoundRun& run = volume.restRuns[k];
    for (int64_t i = 0; i < run.count; ++i) {
      if (!progress.Tick(base + i)) return false;
      if (!TakeAt(volume, build, list, {run.position + i * size, kNtfsNoRecord}, int32_t(base + i), found, r))
        return false;
    }
  }
  return true;
}

bool AttrSelected(const ClusterMapBuild& build, std::span<const uint8_t> a, bool directory) {
  if (!NtfsAttrIsNonResident(a)) return false;
  const uint32_t type = NtfsAttrType(a);
  if (directory || type == kNtfsAttrIndexAllocation) return build.fsStructures;
  return build.altStreams || type == kNtfsAttrData;
}

// The item of the base record of an extension record: the base taken with
// the same sequence in the MFT, else one taken outside it under that
// number.
class BaseItems {
 public:
  BaseItems(const NtfsVolume& volume, ClusterMapBuild& build) : volume_(volume), build_(build) {
    std::sort(build.outside.begin(), build.outside.end());
  }

  int64_t Of(const NtfsExtensionSlot& e) const {
    const int64_t item = ItemAt(NtfsSlotOf(volume_, build_, kNtfsSourceMft, e.base), e.sequence);
    if (item > kNtfsSlotMapped) return item;
    const auto from = std::lower_bound(build_.outside.begin(), build_.outside.end(), NtfsNumberedSlot{e.base, 0});
    for (auto it = from; it != build_.outside.end() && it->number == e.base; ++it) {
      const int64_t found = ItemAt(it->slot, e.sequence);
      if (found > kNtfsSlotMapped) return found;
    }
    return 0;
  }

 private:
  int64_t ItemAt(int32_t slot, uint16_t sequence) const {
    if (slot < 0 || !build_.taken[size_t(slot)] || build_.sequences[size_t(slot)] != sequence) return 0;
    return build_.slotItems.At(slot);
  }

  const NtfsVolume& volume_;
  const ClusterMapBuild& build_;
};

// Nodes whose items the map can name: placed in the tree, not a signature
// result, not an alias of another node.
bool NodeMaps(const NtfsVolume& volume, int32_t n) {
  const VfsNode& node = volume.Node(n);
  if (node.parent == -1 || (volume.Flags(n) & kVfsDetached)) return false;
  return node.key1 != kVfsKindRawType && node.key1 != kVfsKindAlias;
}

class SlotNumbering {
 public:
  SlotNumbering(NtfsVolume& volume, ClusterMapBuild& build) : volume_(volume), build_(build) {}

  void Run() {
    NumberItems();
    for (int32_t n = 0; n < volume_.NodeCount(); ++n) {
      if (!NodeMaps(volume_, n)) continue;
      const int64_t gathered = ItemOfBracket(n);
      if (gathered > 0) {
        NameAll(n, gathered);
        continue;
      }
      const int64_t first = volume_.itemNumbers.At(n);
      // A node keyed by the file it gathers stands for no record of its
      // own: its record item does.
      if (n >= kVfsRootNode && !(volume_.Node(n).key2 & kNtfsGatheredKey))
        Name(volume_.Attr(n).code, volume_.Attr(n).value, ClusterMapNodeState(volume_, n), first, false);
      const VfsEntryList& entries = volume_.Row(n).entries;
      if (!entries.Exists()) continue;
      for (int32_t e = 0; e < entries.Count(); ++e) {
        const VfsListEntry& entry = entries.At(e);
        Name(int32_t(entry.word), entry.value, ClusterMapEntryState(volume_, n, e), first + 1 + e,
             (entry.word & kNtfsEntryStream) != 0);
      }
    }
    const BaseItems bases(volume_, build_);
    for (const NtfsExtensionSlot& e : build_.extensions) {
      if (build_.slotItems.At(e.slot) > kNtfsSlotMapped) continue;
      const int64_t item = bases.Of(e);
      if (item > kNtfsSlotMapped) build_.slotItems.Set(e.slot, item);
    }
  }

 private:
  // Node n is A[n], its entries A[n] + 1 + e.
  void NumberItems() {
    ItemNumberTable& numbers = volume_.itemNumbers;
    numbers.Clear();
    int64_t number = kNtfsFirstItemNumber;
    for (int32_t n = 0; n < volume_.NodeCount(); ++n) {
      numbers.Set(n, number);
      const VfsEntryList& entries = volume_.Row(n).entries;
      number += 1 + (entries.Exists() ? entries.Count() : 0);
    }
  }

  // The item number the folder "[name]" n stands for: the folder whose
  // record it gathers, found by the record's key, or the file's entry in
  // the listing of the folder that holds n; 0 when n gathers no named
  // record.
  int64_t ItemOfBracket(int32_t n) {
    const VfsNode& node = volume_.Node(n);
    if (n <= kVfsRootNode || !(node.key2 & kNtfsGatheredKey) || node.name == 0) return 0;
    const VfsEntryList& entries = volume_.Row(n).entries;
    if (!entries.Exists()) return 0;
    for (int32_t e = 0; e < entries.Count(); ++e) {
      const VfsListEntry& item = entries.At(e);
      if (!(item.name & kNtfsItemInBracket)) continue;
      if (item.name & kNtfsItemFolderInBracket) return FolderOfKey(n);
      return FileEntryOf(n, item);
    }
    return 0;
  }

  int64_t FolderOfKey(int32_t n) {
    const VfsNode& node = volume_.Node(n);
    const int32_t found = VfsFindByKeyDefault(volume_, node.key1, node.key2 & ~kNtfsGatheredKey);
    const int32_t folder = volume_.InRange(found) ? VfsResolveAlias(volume_, found) : -1;
    return volume_.InRange(folder) && folder != n && NodeMaps(volume_, folder) ? volume_.itemNumbers.At(folder) : 0;
  }

  // The file's own entry beside n: the first one of the record item's
  // source and index that is not one of its streams.
  int64_t FileEntryOf(int32_t n, const VfsListEntry& item) {
    const int32_t holder = volume_.Node(n).parent;
    const int32_t parent = volume_.InRange(holder) ? VfsResolveAlias(volume_, holder) : -1;
    if (!volume_.InRange(parent) || parent == n || !NodeMaps(volume_, parent)) return 0;
    const VfsEntryList& entries = volume_.Row(parent).entries;
    if (!entries.Exists()) return 0;
    const int32_t code = VfsCodeOf(int32_t(item.word));
    for (int32_t e = 0; e < entries.Count(); ++e) {
      const VfsListEntry& entry = entries.At(e);
      if (VfsCodeOf(int32_t(entry.word)) == code && entry.value == item.value && !(entry.word & kNtfsEntryStream))
        return volume_.itemNumbers.At(parent) + 1 + e;
    }
    return 0;
  }

  // The node n and all its entries under one item number; a slot that
  // names a real item already keeps it.
  void NameAll(int32_t n, int64_t number) {
    auto named = [&](int32_t word, int32_t index, uint32_t state) {
      const int32_t code = VfsCodeOf(word);
      if (code >= kVfsCodeNamedEntry) return;
      const int32_t slot = NtfsSlotOf(volume_, build_, code, index);
      if (slot < 0 || build_.slotItems.At(slot) > kNtfsSlotMapped) return;
      Name(word, index, state, number, false);
    };
    named(volume_.Attr(n).code, volume_.Attr(n).value, ClusterMapNodeState(volume_, n));
    const VfsEntryList& entries = volume_.Row(n).entries;
    for (int32_t e = 0; e < entries.Count(); ++e)
      named(int32_t(entries.At(e).word), entries.At(e).value, ClusterMapEntryState(volume_, n, e));
  }

  void Name(int32_t word, int32_t index, uint32_t state, int64_t number, bool stream) {
    const int32_t code = VfsCodeOf(word);
    // Placeholders, index-only and named entries stand for no record.
    if (code >= kVfsCodeNamedEntry || !(state & build_.classMask)) return;
    const int32_t slot = NtfsSlotOf(volume_, build_, code, index);
    if (slot < 0) return;
    // A file's streams leave its record to the file.
    if (stream && build_.slotItems.At(slot) > kNtfsSlotMapped) return;
    build_.slotItems.Set(slot, number);
  }

  NtfsVolume& volume_;
  ClusterMapBuild& build_;
};

}  // namespace

int32_t NtfsSlotOf(const NtfsVolume& volume, const ClusterMapBuild& build, int32_t source, int64_t index) {
  if (source == kNtfsSourceMft) {
    const int64_t slot = index + kFirstSlot;
    return index >= 0 && index < volume.Reader().mftRecordCount && slot < build.slots ? int32_t(slot) : -1;
  }
  if (source >= kNtfsSourceRestFirst)
    return SlotIn(build.restRecordBase, volume.restRuns, int64_t(source) - kNtfsSourceRestFirst, index);
  return SlotIn(build.foundRecordBase, volume.foundRuns, int64_t(source) - kNtfsSourceFoundFirst, index);
}

bool NtfsPrepareClusterMapTables(const NtfsVolume& volume, ClusterMapBuild& build) {
  const int64_t records = std::max<int64_t>(0, volume.Reader().mftRecordCount);
  int64_t next = kFirstSlot + std::min<int64_t>(records, std::numeric_limits<int32_t>::max() - kFirstSlot);
  NumberRuns(volume.foundRuns, next, build.foundRecordBase);
  NumberRuns(volume.restRuns, next, build.restRecordBase);
  build.slots = int32_t(next);
  build.slotItems.Clear();
  build.extensions.clear();
  build.outside.clear();
  if (build.slots <= kFirstSlot) return false;
  build.slotItems.Set(build.slots - 1, 0);
  build.sequences.assign(size_t(build.slots), 0);
  build.taken.assign(size_t(build.slots), 0);
  return true;
}

void NtfsSlotTakeRecord(const NtfsVolume& volume, ClusterMapBuild& build, IntervalList& list,
                        std::span<uint8_t> record, int32_t slot, int64_t number, bool found) {
  if (slot < kFirstSlot || slot >= build.slots || record.size() < kNtfsFileHeaderBytes) return;
  if (NtfsRecordSignature(record) != kNtfsSigFile ||
      LoadLe32(record.data() + kNtfsFileBytesAllocated) != volume.Reader().mftRecordSize)
    return;
  const bool inUse = NtfsRecordIsInUse(record);
  const uint32_t recordClass =
      found ? (inUse ? kNtfsClassFoundInUse : kNtfsClassFoundFree) : (inUse ? kNtfsClassMftInUse : kNtfsClassMftFree);
  if (!(build.classMask & recordClass)) return;
  const uint64_t baseRef = NtfsRecordBaseRef(record);
  const uint64_t base = baseRef & kNtfsRecordNumberMask;
  if (base == 0) {
    build.sequences[size_t(slot)] = NtfsReferenceSequence(record);
    build.taken[size_t(slot)] = 1;
    if (number < 0) number = NtfsRecordOwnNumber(record);
    // Extension records find a base outside the MFT by its number.
    if (slot > volume.Reader().mftRecordCount && number >= 0 && number <= std::numeric_limits<int32_t>::max())
      build.outside.push_back({int32_t(number), slot});
  } else if (base <= uint64_t(std::numeric_limits<int32_t>::max())) {
    build.extensions.push_back({slot, int32_t(base), uint16_t(baseRef >> kReferenceSequenceShift)});
  }
  const bool directory = NtfsRecordFlags(record) & kNtfsRecordDirectory;
  int64_t runs = 0;
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
    if (!a.empty() && AttrSelected(build, a, directory)) runs += NtfsAddRunsToClusterMap(list, a, slot);
  if (runs == 0) return;
  build.slotItems.Set(slot, kNtfsSlotMapped);
  build.runs += runs;
}

bool NtfsSlotMapWalk(NtfsVolume& volume, ClusterMapBuild& build, IntervalList& list) {
  NtfsReader& reader = volume.Reader();
  const NtfsMapBuildResult mft = NtfsMapMftRecords(reader, volume.progressWindow, [&](std::span<uint8_t> r, int64_t n) {
    const int64_t before = build.runs;
    NtfsSlotTakeRecord(volume, build, list, r, NtfsSlotOf(volume, build, kNtfsSourceMft, n), n, false);
    return build.runs - before;
  });
  if (mft.aborted) return false;
  if (reader.mftRecordSize == 0) return true;
  // Records from outside an MFT that has records are found ones.
  const bool found = reader.mftRecordCount > 0;
  if (found && !(build.classMask & kFoundClasses)) return true;
  return WalkFoundSlots(volume, build, list, found) && WalkRestSlots(volume, build, list, found);
}

void NtfsMapSlotsToItems(NtfsVolume& volume, ClusterMapBuild& build) {
  SlotNumbering(volume, build).Run();
  volume.keyMap = std::move(build.slotItems);
  volume.keyMapLimit = build.slots - 1;
}

}  // namespace zova
