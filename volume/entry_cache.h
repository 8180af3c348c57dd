#pragma once
// The entry cache of a volume: the most recently used entry records, keyed
// by item id, in a fixed number of slots with least-recently-used
// replacement. Panels reach records only through it. It refuses to read
// while the volume is busy (unless forced) and refuses nested reads, so a
// read that reaches the panels again cannot recurse.
//
// A caller keeps the slot a record was last delivered from as its hint; a
// hit costs one comparison, replacement is O(1) through a circular list.
#include <cstdint>
#include <functional>
#include <vector>

#include "volume/vfs_entry_record.h"

namespace zova {

class VfsTree;

// The empty key of a slot whose record was forgotten.
constexpr VfsItemId kItemCacheEmptyKey{0, -1};
constexpr int32_t kItemCacheDefaultSlots = 2048;
// Slots beyond what this many bytes hold are not made, whatever the setting.
constexpr int64_t kItemCacheMaxBytes = int64_t(64) << 20;

class ItemCache {
 public:
  // The slot count comes from "filecachesize=" (values of 2 or less ignored).
  ItemCache(VfsTree* owner, int32_t recordSize);
  ItemCache(const ItemCache&) = delete;
  ItemCache& operator=(const ItemCache&) = delete;

  int32_t SlotCount() const { return slotCount_; }
  int32_t Used() const { return used_; }

  void ItemCacheClear();
  // Copies size bytes (at most the record size) of the key's record into out:
  // size, or 0 when nothing was delivered. force reads even while reads are
  // suspended; complete refuses partial records (force and complete together
  // also ask the volume for a complete read).
  int32_t ItemCacheFetch(VfsItemId key, int32_t& hint, intptr_t extra, void* out, int32_t size, bool force,
                         bool complete);
  // As ItemCacheFetch, handing out the cached record itself (valid until its
  // slot is reused), or null.
  const VfsEntryRecord* ItemCacheFetchRecord(VfsItemId key, int32_t& hint, intptr_t extra, bool force,
                                             bool complete);
  // A cached record of the key (at the hint) must be read again before use.
  void ItemCacheMarkStale(VfsItemId key, int32_t& hint);
  // Most recent first, skipping slots being read and forgotten ones; a true
  // answer forgets the record.
  void ItemCacheForEach(const std::function<bool(const VfsEntryRecord& record, int32_t slot)>& visit);

  // Above 0, reads are refused unless forced (busy mode, suspended refresh).
  int32_t suspendCount = 0;
  // A read was refused or lost since the last refresh.
  bool refused = false;

 private:
  enum class Output : uint8_t { Copy, Record, None };
  struct SlotState {
    uint8_t stale;
    uint8_t busy;
  };
  static constexpr int32_t kSlotHeader = 8;

  int32_t Fetch(VfsItemId key, int32_t& hint, intptr_t extra, Output output, void* out, int32_t size,
                bool force, bool complete, const VfsEntryRecord** record);
  int32_t ChooseSlot(int32_t hit);
  bool ReadInto(int32_t slot, VfsItemId key, intptr_t extra, bool force, bool complete);
  void MakeMostRecent(int32_t slot);
  void InsertMostRecent(int32_t slot);
  SlotState& State(int32_t slot) { return *reinterpret_cast<SlotState*>(&slots_[size_t(slot) * stride_]); }
  VfsEntryRecord* RecordAt(int32_t slot) {
    return reinterpret_cast<VfsEntryRecord*>(&slots_[size_t(slot) * stride_ + kSlotHeader]);
  }

  VfsTree* owner_;
  int32_t recordSize_;
  size_t stride_;
  int32_t slotCount_;
  // Slot s (1 ... count) at s x stride; slot 0 holds nothing.
  std::vector<uint64_t> slotWords_;
  uint8_t* slots_ = nullptr;
  std::vector<int32_t> older_;
  std::vector<int32_t> newer_;
  int32_t mostRecent_ = 0;
  int32_t used_ = 0;
  bool inFetch_ = false;
};

// Forgets the cached records of a node: with all, also those of its entries.
void VfsForgetRecords(VfsTree& tree, int32_t node, bool all);

}  // namespace zova
