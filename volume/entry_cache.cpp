#include "volume/entry_cache.h"

#include <algorithm>
#include <cstring>

#include "volume/vfs_node_text.h"
#include "volume/vfs_tree.h"
#include "volume/volume_settings.h"

namespace zova {

namespace {

constexpr int32_t kMinSettingSlots = 3;  // "filecachesize=" of 2 or less is ignored
constexpr size_t kRecordAlign = 8;

int32_t SlotsFromSettings(size_t stride) {
  int64_t slots = VolSettings().fileCacheSize;
  if (slots < kMinSettingSlots) slots = kItemCacheDefaultSlots;
  return int32_t(std::min<int64_t>(slots, kItemCacheMaxBytes / int64_t(stride) - 1));
}

// Marks the fetch as reading for as long as it is in scope.
class ReadingGuard {
 public:
  explicit ReadingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~ReadingGuard() { flag_ = false; }
  ReadingGuard(const ReadingGuard&) = delete;
  ReadingGuard& operator=(const ReadingGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

ItemCache::ItemCache(VfsTree* owner, int32_t recordSize)
    : owner_(owner),
      recordSize_(std::max<int32_t>(recordSize, int32_t(sizeof(VfsEntryRecord)))),
      stride_(kSlotHeader + (size_t(recordSize_) + kRecordAlign - 1) / kRecordAlign * kRecordAlign),
      slotCount_(SlotsFromSettings(stride_)),
      slotWords_((size_t(slotCount_) + 1) * stride_ / sizeof(uint64_t)),
      slots_(reinterpret_cast<uint8_t*>(slotWords_.data())),
      older_(size_t(slotCount_) + 1),
      newer_(size_t(slotCount_) + 1) {}

void ItemCache::ItemCacheClear() {
  // A read under way finds its slot no longer busy and abandons it.
  for (int32_t s = 1; s <= used_; ++s) State(s).busy = 0;
  mostRecent_ = 0;
  used_ = 0;
}

void ItemCache::InsertMostRecent(int32_t slot) {
  if (mostRecent_ == 0) {
    older_[size_t(slot)] = newer_[size_t(slot)] = slot;
  } else {
    const int32_t oldest = newer_[size_t(mostRecent_)];
    older_[size_t(slot)] = mostRecent_;
    newer_[size_t(slot)] = oldest;
    older_[size_t(oldest)] = slot;
    newer_[size_t(mostRecent_)] = slot;
  }
  mostRecent_ = slot;
}

void ItemCache::MakeMostRecent(int32_t slot) {
  if (slot == mostRecent_) return;
  if (slot != newer_[size_t(mostRecent_)]) {
    newer_[size_t(older_[size_t(slot)])] = newer_[size_t(slot)];
    older_[size_t(newer_[size_t(slot)])] = older_[size_t(slot)];
    InsertMostRecent(slot);
    return;
  }
  mostRecent_ = slot;  // the oldest follows the most recent in the circle
}

int32_t ItemCache::ChooseSlot(int32_t hit) {
  if (hit != 0) return hit;
  if (used_ == slotCount_) {
    const int32_t oldest = newer_[size_t(mostRecent_)];
    mostRecent_ = oldest;
    return State(oldest).busy ? 0 : oldest;
  }
  InsertMostRecent(++used_);
  return used_;
}

// Reads the key's record into the slot; false when the slot was invalidated
// meanwhile or the record is to be withheld (partial where complete was
// asked).
bool ItemCache::ReadInto(int32_t slot, VfsItemId key, intptr_t extra, bool force, bool complete) {
  ReadingGuard reading(inFetch_);
  State(slot).busy = 1;
  VfsEntryRecord* record = RecordAt(slot);
  // A volume that leaves a field unset gives zero, not the slot's last item.
  std::memset(static_cast<void*>(record), 0, size_t(recordSize_));
  record->id = key;
  const bool strict = force && complete;
  VfsReadResult read;
  read.status = kFsDamaged;
  if (!VfsIsBusy(*owner_)) {
    try {
      read = owner_->VfsReadEntry(key, *record, strict ? kVfsReadComplete : kVfsReadQuick, extra);
    } catch (...) {
      read = VfsReadResult{false, kFsDamaged, false};
    }
  }
  if (!State(slot).busy) {
    refused = true;
    return false;
  }
  State(slot).busy = 0;
  const bool partial = !read.ok || read.partial || read.status == kFsAborted || (!strict && read.status != kFsOk);
  if (!read.ok) VfsDefaultItemEntry(*owner_, key, record, recordSize_);
  record->id = key;
  record->partial = partial ? 1 : 0;
  State(slot).stale = 0;
  return !(partial && strict);
}

int32_t ItemCache::Fetch(VfsItemId key, int32_t& hint, intptr_t extra, Output output, void* out, int32_t size,
                         bool force, bool complete, const VfsEntryRecord** record) {
  size = std::clamp(size, 0, recordSize_);
  const bool readRefused = (suspendCount > 0 && !force) || inFetch_;
  int32_t hit = 0;
  if (hint >= 1 && hint <= used_ && RecordAt(hint)->id == key && !State(hint).busy) {
    MakeMostRecent(hint);
    if (output == Output::None) {
      State(hint).stale = 1;
      return 0;
    }
    hit = hint;
    if (!State(hit).stale && (!RecordAt(hit)->partial || !complete)) hint = hit;
    else hit = -hit;  // a miss on the same slot
  }
  if (hit <= 0) {
    if (output == Output::None) return 0;
    if (readRefused) {
      refused = true;
      return 0;
    }
    const int32_t slot = ChooseSlot(-hit);
    if (slot == 0) {
      refused = true;
      return 0;
    }
    if (!ReadInto(slot, key, extra, force, complete)) return 0;
    hint = hit = slot;
  }
  if (output == Output::Record) {
    *record = RecordAt(hit);
  } else {
    std::memcpy(out, RecordAt(hit), size_t(size));
  }
  return size;
}

int32_t ItemCache::ItemCacheFetch(VfsItemId key, int32_t& hint, intptr_t extra, void* out, int32_t size, bool force,
                                  bool complete) {
  return Fetch(key, hint, extra, Output::Copy, out, size, force, complete, nullptr);
}

const VfsEntryRecord* ItemCache::ItemCacheFetchRecord(VfsItemId key, int32_t& hint, intptr_t extra, bool force,
                                                      bool complete) {
  const VfsEntryRecord* record = nullptr;
  Fetch(key, hint, extra, Output::Record, nullptr, recordSize_, force, complete, &record);
  return record;
}

void ItemCache::ItemCacheMarkStale(VfsItemId key, int32_t& hint) {
  Fetch(key, hint, 0, Output::None, nullptr, 0, false, false, nullptr);
}

void ItemCache::ItemCacheForEach(const std::function<bool(const VfsEntryRecord& record, int32_t slot)>& visit) {
  int32_t slot = mostRecent_;
  for (int32_t i = 0; i < used_; ++i, slot = older_[size_t(slot)]) {
    VfsEntryRecord* record = RecordAt(slot);
    if (State(slot).busy || record->id == kItemCacheEmptyKey) continue;
    if (visit(*record, slot)) record->id = kItemCacheEmptyKey;
  }
}

void VfsForgetRecords(VfsTree& tree, int32_t node, bool all) {
  tree.Cache().ItemCacheForEach([&](const VfsEntryRecord& record, int32_t) {
    return record.id.node == node && (all || VfsItemIsNode(record.id));
  });
}

}  // namespace zova
