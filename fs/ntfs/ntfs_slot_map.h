#pragma once
// The cluster map of the assembled virtual FS, built from the records the
// walk took rather than from the tree's items: every record slot (the
// MFT's records, then each found fragment's, then each rest fragment's)
// enters the runs of its attributes owned by the slot's number, and the
// view's key map turns a slot into the item of the tree that stands for
// its record. So a record that no item opens still keeps its clusters: an
// extension record is owned by its base record's item, and one whose base
// record is lost keeps its clusters under no item rather than showing
// them free.
#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "volume/file_categories.h"
#include "volume/fs_view.h"
#include "volume/interval_list.h"

namespace zova {

class NtfsVolume;

// Record classes of a build, as the map's categories name them.
constexpr uint32_t kNtfsClassMftInUse = kCategoryNormal;
constexpr uint32_t kNtfsClassMftFree = kCategoryRemoved;
constexpr uint32_t kNtfsClassFoundInUse = kCategoryFound;
constexpr uint32_t kNtfsClassFoundFree = kCategoryFoundRemoved;

// A slot map entry: the slot's runs are in the list, no item known yet.
constexpr int64_t kNtfsSlotMapped = 1;
// Item numbers start above the marks of a slot.
constexpr int64_t kNtfsFirstItemNumber = 2;

// An extension record taken, and the base record it belongs to.
struct NtfsExtensionSlot {
  int32_t slot = 0;
  int32_t base = 0;
  uint16_t sequence = 0;
};

// A base record taken outside the MFT, under its number.
struct NtfsNumberedSlot {
  int32_t number = 0;
  int32_t slot = 0;
  friend auto operator<=>(const NtfsNumberedSlot&, const NtfsNumberedSlot&) = default;
};

// The state of one build. Slot 0 stands for nothing (owner 0 means a free
// cluster): MFT record n is slot n + 1.
struct ClusterMapBuild {
  uint32_t classMask = 0;  // kNtfsClass* bits
  bool fsStructures = true;
  bool altStreams = true;
  // The first slot of each found run and of each rest run.
  std::vector<int32_t> foundRecordBase;
  std::vector<int32_t> restRecordBase;
  int32_t slots = 0;  // slot numbers are below this
  ItemNumberTable slotItems;  // per slot: 0, kNtfsSlotMapped or an item number
  // Per slot of a base record taken: its reference sequence, and whether
  // one was taken there.
  std::vector<uint16_t> sequences;
  std::vector<uint8_t> taken;
  std::vector<NtfsExtensionSlot> extensions;
  std::vector<NtfsNumberedSlot> outside;
  int64_t runs = 0;  // entered into the list
};

// The slot of record index `index` of a RecordSource; -1 when the build
// numbered no such slot.
int32_t NtfsSlotOf(const NtfsVolume& volume, const ClusterMapBuild& build, int32_t source, int64_t index);

// Numbers the slots of the MFT, the found runs and the rest runs; false
// when there is none.
bool NtfsPrepareClusterMapTables(const NtfsVolume& volume, ClusterMapBuild& build);

// One record read for a slot (number -1: unknown, the header's own then):
// the runs of the attributes the options and the record's class select go
// into the list, owned by the slot.
void NtfsSlotTakeRecord(const NtfsVolume& volume, ClusterMapBuild& build, IntervalList& list,
                        std::span<uint8_t> record, int32_t slot, int64_t number, bool found);

// Reads every slot's record (the MFT's records that check, the found
// records the MFT does not hold, the rest records the walk took) into the
// list; false when the user stopped it, what was entered kept.
bool NtfsSlotMapWalk(NtfsVolume& volume, ClusterMapBuild& build, IntervalList& list);

// The view's item numbering and its key map from the build's slots: each
// item of the tree whose record has a slot names it, an extension record's
// slot takes its base record's item. The build's slot map moves into the
// view.
void NtfsMapSlotsToItems(NtfsVolume& volume, ClusterMapBuild& build);

}  // namespace zova
