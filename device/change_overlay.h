#pragma once
// The per-device sector cache and change overlay. One table of runs ordered
// by sector holds both what was read from the device (plain runs, kept in
// 4096-byte blocks with a least-recently-used ring) and what the user wrote
// but did not apply yet (changes, with the device contents they replace and
// a chain of versions for undo and redo). A read sees both through one
// lookup. Nothing here touches a device: changes reach it only through the
// write path, after the user confirmed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/overlay_index.h"
#include "device/status.h"

namespace zova {

constexpr uint32_t kCacheBlockBytes = 4096;
constexpr uint32_t kMaxRunsPerBlock = 16;
constexpr int64_t kMaxCacheRuns = 134217728;
constexpr int64_t kMaxOverlayEntries = 268435456;
constexpr int32_t kFirstNewSetId = 65536;
// The set of plain virtual writes.
constexpr int32_t kDefaultChangeSet = 256;

// Status flags of a run.
constexpr uint16_t kRunFlagged = 0x1;    // lookups that do not accept such runs skip it
constexpr uint16_t kRunStatusAll = 0x2;  // the status holds for every sector, else only the last

// Store flags.
constexpr uint32_t kStoreOverwrite = 0x1;   // device data replaces a change that is not flagged
constexpr uint32_t kStoreUpdateOnly = 0x2;  // sectors no run holds are skipped
constexpr uint32_t kStoreConfirm = 0x4;     // read back after a write: confirms equal changes
constexpr uint32_t kStoreFirstOnly = 0x8;   // stop after the first run touched

struct EntryVersion {
  uint8_t* data = nullptr;
  int32_t changeNumber = 0;
  int32_t setId = 0;
};

// One run of consecutive sectors; count 0 marks a free entry.
struct OverlayEntry {
  uint64_t start = 0;
  uint32_t count = 0;
  uint16_t statusFlags = 0;
  DevStatus status = 0;
  int32_t setId = 0;  // 0: a plain cached run
  uint8_t keep = 0;
  int32_t block = -1;  // plain runs only
  uint32_t blockOffset = 0;
  uint8_t* base = nullptr;  // changes only: the device contents before; null when never read
  uint64_t stamp = 0;
  // Version k >= 1 is versions[k - 1]; 0 is the base. The chain is 1..chainLength;
  // one more record beyond it may keep the visible contents.
  EntryVersion* versions = nullptr;
  int32_t versionCapacity = 0;
  int32_t storedVersions = 0;
  int32_t chainLength = 0;
  int32_t visible = 0;  // what the device is known to hold
  int32_t current = 0;  // what reads return and applying writes

  uint64_t end() const { return start + count; }
  bool IsChange() const { return setId != 0; }
  bool Unconfirmed() const { return visible != current; }
};

// Entries in fixed pages: an entry never moves, so references stay valid
// while slots are added, and reaching one costs two loads.
class EntryPages {
 public:
  static constexpr size_t kPerPage = 256;

  size_t size() const { return size_; }
  OverlayEntry& operator[](size_t i) { return pages_[i / kPerPage][i % kPerPage]; }
  const OverlayEntry& operator[](size_t i) const { return pages_[i / kPerPage][i % kPerPage]; }
  // Throws std::bad_alloc when a new page cannot be had.
  void emplace_back() {
    if (size_ == pages_.size() * kPerPage) pages_.push_back(std::make_unique<OverlayEntry[]>(kPerPage));
    (*this)[size_++] = OverlayEntry{};
  }
  void clear() {
    pages_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<OverlayEntry[]>> pages_;
  size_t size_ = 0;
};

struct CacheBlock {
  int32_t capacity = 0;  // sectors
  int32_t runCount = 0;
  int32_t runs[kMaxRunsPerBlock] = {};  // entry numbers in offset order
  uint8_t* data = nullptr;
  int32_t older = -1, newer = -1;  // ring links
};

struct ChangeLevel {
  int32_t changeNumber = 0;
  uint64_t start = 0;  // the sectors the level touched
  uint32_t count = 0;
  int32_t setId = 0;
  uint16_t tag = 0;
};

struct ChangeListItem {
  uint64_t start = 0;
  uint32_t count = 0;
  uint8_t unconfirmed = 0;
  uint8_t noVisibleData = 0;
  uint8_t noCurrentData = 0;
};

struct OverlayLookupRequest {
  uint64_t start = 0;
  uint32_t count = 0;
  int32_t setId = 0;  // the run found becomes a change of this set
  bool keep = false;
  bool acceptFlagged = false;
  bool acceptNoData = false;
  bool acceptStatus = true;
  bool visible = false;  // the visible version, else the current one
};

struct OverlayHit {
  int32_t entry = -1;  // -1: not held
  uint32_t count = 0;  // held: sectors usable from start; else sectors to read
  uint32_t offset = 0;  // sectors from the entry's start
  bool createFailed = false;
};

struct OverlayStore {
  uint64_t start = 0;
  uint32_t count = 0;
  int32_t setId = 0;
  uint32_t flags = 0;  // kStore*
  DevStatus status = 0;
  uint16_t statusFlags = 0;
  const uint8_t* data = nullptr;
  bool keep = false;
};

struct OverlayWrite {
  uint64_t start = 0;      // first sector
  uint32_t count = 0;      // sectors the bytes span
  uint32_t byteOffset = 0;  // into the first sector
  const uint8_t* data = nullptr;
  uint32_t byteCount = 0;
  uint16_t tag = 0;
  int32_t setId = kDefaultChangeSet;
};

struct OverlayWriteResult {
  bool createFailed = false;  // the capacity or the entry table ran out
  uint32_t sectorsDone = 0;
};

struct OverlayCounters {
  int32_t changedEntries = 0;
  uint32_t changedSectors = 0;
  int32_t capacity = 0;  // sectors
  uint32_t minSet = 0, maxSet = 0;
  int32_t unconfirmedEntries = 0;
};

class ChangeOverlay {
 public:
  ChangeOverlay() = default;
  ~ChangeOverlay() { OverlayFree(); }
  ChangeOverlay(const ChangeOverlay&) = delete;
  ChangeOverlay& operator=(const ChangeOverlay&) = delete;

  // cacheSectors: the cache size in sectors, already bounded by the device;
  // capacitySectors: how many sectors changes may hold.
  void OverlayInit(uint32_t sectorSize, uint64_t cacheSectors, int32_t capacitySectors);
  void OverlayFree();
  // Ends the history, drops every change and forgets every cached run; the
  // block buffers stay. True when any run was held.
  bool OverlayClear();

  // A held run at start, or the length of the run to read from the device.
  OverlayHit OverlayLookup(const OverlayLookupRequest& request);
  // Copies bytes of the run (buffer null: none) and returns the status the
  // read must report.
  DevStatus OverlayCopy(int32_t entry, uint32_t byteOffset, void* buffer, bool visible, uint32_t byteCount);
  // Sectors just read from the device; with a set id they become changes of
  // it that keep their contents.
  bool OverlayStoreRead(uint64_t start, uint32_t count, int32_t setId, uint32_t storeFlags, DevStatus status,
                        uint16_t statusFlags, const void* data);
  bool OverlayStoreRange(const OverlayStore& store, int32_t* firstEntry);
  // Drops the sectors from every run; changes lose them from every version.
  bool OverlayRemoveRange(uint64_t start, uint32_t count);

  // Changes.
  bool OverlayWriteBytes(const OverlayWrite& write, OverlayWriteResult* result);
  bool OverlayEditBytes(int32_t entry, uint32_t byteOffset, const uint8_t* data, uint16_t tag, int32_t setId,
                        uint32_t length);
  bool OverlayFits(uint64_t sectors) const;
  int32_t OverlayNewSetId() { return nextSetId_++; }
  bool OverlayHasUnconfirmed() const { return counters_.unconfirmedEntries > 0; }
  bool OverlaySetsUnconfirmed(int32_t minSet, int32_t maxSet) const;
  bool OverlayRangeUnconfirmed(uint64_t start, uint32_t count) const;
  int32_t OverlayLevelAt() const;
  std::vector<ChangeListItem> OverlayListChanges(int32_t* unconfirmedCount, int32_t maxSet, int32_t minSet,
                                                 bool includeUnconfirmed) const;
  bool OverlayStepTo(int32_t target);
  bool OverlayStepOne(bool undo);
  // The change number one undo or redo step goes to.
  int32_t StepOneTarget(bool undo) const;
  int64_t OverlayStepPosition(int32_t target) const;
  void OverlayOpenLevel(bool open);
  bool OverlayCancelOpenLevel();
  bool OverlayResetHistory();
  void OverlayDiscardSets(int32_t minSet, int32_t maxSet, bool keepBaseInCache);

  // Levels, for the undo and redo commands.
  bool HasUndoLevels() const { return !levels_.empty(); }
  int32_t CurrentLevelNumber() const { return current_ >= 0 ? levels_[size_t(current_)].changeNumber : 0; }
  bool IsCurrentLevel(int32_t setId) const;
  bool IsNextLevel(int32_t setId) const;
  // Undo: the change number below the run of consecutive levels that share
  // the current level's set; redo: the last number of the next such run.
  int32_t LevelNeighbour(bool undo, int32_t* setId) const;
  const std::vector<ChangeLevel>& Levels() const { return levels_; }

  // Held change sets.
  bool HeldByUser() const { return heldByUser_; }
  void SetHeldByUser(bool held) { heldByUser_ = held; }
  int32_t HeldSetId() const { return heldSetId_; }
  void OverlayHoldStart(int32_t setId, bool open);
  void OverlayHoldEnd(int32_t setId, bool close);
  bool OverlayHoldCancel(int32_t setId);

  // Inspection.
  uint32_t SectorsPerBlock() const { return sectorsPerBlock_; }
  int32_t BlockCount() const { return int32_t(blocks_.size()); }
  const OverlayCounters& Counters() const { return counters_; }
  uint64_t AccessSequence() const { return accessSeq_; }
  const OverlayEntry& Entry(int32_t entry) const { return entries_[size_t(entry)]; }
  // The entry holding the sector, or -1.
  int32_t EntryAt(uint64_t sector) const;
  // The index, the block lists, the ring and the counters agree (for tests).
  bool CheckInvariants() const;

 private:
  // Entries and the index.
  bool EnsureRoom(int32_t entries);
  int32_t NewEntry(uint64_t start, uint32_t count);
  void FreeEntry(int32_t e);
  int32_t Containing(uint64_t sector) const;
  int32_t NextEntry(int32_t e) const { return index_.Next(e); }

  // Blocks and the ring.
  int32_t Lru() const { return head_ < 0 ? -1 : blocks_[size_t(head_)].newer; }
  void Touch(int32_t b);
  void Unlink(int32_t b);
  void LinkNewerThanHead(int32_t b);
  void BlockEmptied(int32_t b);
  int32_t TakeBlock(int32_t protect);
  uint32_t BlockUsed(int32_t b) const;
  void BlockAddRun(int32_t b, int32_t e);
  void BlockRemoveRun(int32_t b, int32_t e);
  void BlockReplaceRun(int32_t b, int32_t oldEntry, int32_t newEntry);
  int32_t NewPlainRun(uint64_t start, uint32_t count, const uint8_t* data, DevStatus status, uint16_t flags,
                      int32_t exclude);
  uint8_t* RunData(const OverlayEntry& e) const;

  // Versions and change data.
  uint8_t* VersionData(const OverlayEntry& e, int32_t v) const;
  size_t Bytes(uint64_t sectors) const { return size_t(sectors) * sectorSize_; }
  void FreeChangeData(OverlayEntry& e);
  void CountChange(const OverlayEntry& e, int sign);
  void SetCurrent(OverlayEntry& e, int32_t v);
  void SetVisible(OverlayEntry& e, int32_t v);
  bool ReserveVersions(OverlayEntry& e, int32_t records);

  // Splitting, converting and removing.
  int32_t Split(int32_t e, uint32_t offset, uint32_t count);
  int32_t SplitPlain(int32_t e, uint32_t offset, uint32_t count);
  int32_t SplitChange(int32_t e, uint32_t offset, uint32_t count);
  void DistributeStatus(OverlayEntry& piece, const OverlayEntry& whole) const;
  int32_t ConvertToChange(int32_t e, uint32_t offset, uint32_t count, int32_t setId, bool keep, const uint8_t* base,
                          bool dropCached);
  void RemoveRun(int32_t e);

  // Storing.
  bool FillGap(const OverlayStore& s, uint64_t from, uint64_t to);
  bool StorePlainRuns(uint64_t from, uint64_t to, const uint8_t* data, DevStatus status, uint16_t flags,
                      uint64_t statusEnd);
  bool StoreInto(const OverlayStore& s, int32_t e, uint64_t from, uint64_t to);
  bool StoreIntoChange(const OverlayStore& s, int32_t e, uint64_t from, uint64_t to);
  void PieceStatus(const OverlayStore& s, uint64_t pieceEnd, DevStatus* status, uint16_t* flags) const;
  bool Usable(const OverlayEntry& e, uint64_t start, const OverlayLookupRequest& r, uint64_t* usableEnd) const;

  // History.
  void EntryConfirm(OverlayEntry& e);
  void EntryRevert(int32_t e, bool keepInCache);
  void CutRedoVersions(OverlayEntry& e);
  void OverlayDropRedo();
  bool StepLevel(const ChangeLevel& level, bool undo);
  int32_t EditChangeNumber(const OverlayEntry& e, int32_t setId, uint16_t tag) const;
  void RecordLevel(int32_t changeNumber, const OverlayEntry& e, int32_t setId, uint16_t tag);
  bool PushVersion(OverlayEntry& e, int32_t changeNumber, int32_t setId);
  bool MakeVisibleTheBase(OverlayEntry& e);
  void ClearLevels();

  uint32_t sectorSize_ = 0;
  uint32_t sectorsPerBlock_ = 1;
  uint32_t maxRunsPerBlock_ = 1;
  uint64_t accessSeq_ = 0;

  std::vector<CacheBlock> blocks_;
  int32_t head_ = -1;
  int32_t blocksInRing_ = 0;

  EntryPages entries_;
  std::vector<int32_t> free_;
  OverlayIndex index_;
  OverlayCounters counters_;

  bool heldByUser_ = false;
  int32_t heldSetId_ = 0;
  int32_t nextSetId_ = kFirstNewSetId;
  bool openLevel_ = false;
  int32_t openNumber_ = 0;  // the change number for the next edit
  std::vector<ChangeLevel> levels_;
  int32_t current_ = -1;
  bool lastStepUndo_ = false;
};

}  // namespace zova
