#pragma once
// A segmented array: fixed-size elements in a table of equal blocks, so that
// inserting in the middle moves at most one block's elements (a full block is
// split in halves) and growing never copies the whole list. Each block may
// keep one side record: a copy of the entry record of one of its elements.
// Each element may also carry a side key: a few opaque bytes that travel
// with it (the sorted insertion keeps every row's sort key there, so that
// comparing rows reads no records). Compacting drops both.
#include <cstdint>
#include <memory>
#include <vector>

#include "volume/key_arena.h"

namespace zova {

struct SegPos {
  int32_t block = 0;
  int32_t index = 0;  // within the block
};

struct SegSearchResult {
  SegPos pos;  // the lower bound
  const uint8_t* element = nullptr;  // the element there when its key is equal
};

constexpr int32_t kSegArrayDefaultBlockElements = 512;
constexpr int32_t kSegArrayMaxKeyBytes = KeyArena::kMaxRecordBytes;
// Reservations beyond this many bytes of elements are refused.
constexpr int64_t kSegArrayMaxReserveBytes = int64_t(1) << 30;

class SegArray {
 public:
  SegArray() = default;
  SegArray(SegArray&&) = default;
  SegArray& operator=(SegArray&&) = default;
  SegArray(const SegArray&) = delete;
  SegArray& operator=(const SegArray&) = delete;

  // No blocks, 512 elements per block, element size 0.
  void SegArrayInit();
  // Frees every block and side record; element size and block size stay.
  void SegArrayFree();
  void SetElementSize(int32_t size) { elementSize_ = size; }

  // Room for the expected count in blocks of a power-of-two size (the block
  // size changes only while the array is empty); twice the blocks when
  // doubled. False when the count is negative or too large, or memory ran
  // out.
  bool SegArrayReserve(int64_t expected, bool doubled);
  // Before the position; side (sideSize bytes) becomes the block's side
  // record when it has none. False for a position outside the array.
  bool SegArrayInsert(SegPos pos, const void* element, const void* side, int32_t sideSize);
  bool SegArrayAppend(const void* element, const void* side, int32_t sideSize);
  // As SegArrayInsert without a side record; the element carries a copy of
  // the key (keySize bytes, at most kSegArrayMaxKeyBytes) as its side key,
  // unless there is no room for it.
  bool SegArrayInsertKeyed(SegPos pos, const void* element, const void* key, int32_t keySize);
  // Fills every block but the last in use and drops the side records and
  // side keys.
  void SegArrayCompact();
  // All elements in order (or reversed) in one block.
  std::vector<uint8_t> SegArrayFlatten(bool reverse) const;
  // Flat index i, valid for a compacted array; null out of range.
  uint8_t* SegArrayAt(int32_t index) const;
  // Bisection by the first 32 bits (keySize 4) or the first two (8), signed.
  SegSearchResult SegArraySearch(const void* key, int32_t keySize) const;
  // The first element starting with the pattern (linear); -1 when none.
  int32_t SegArrayFindBytes(const void* pattern, int32_t length) const;

  uint8_t* ElementAt(SegPos p) const {
    return blocks_[size_t(p.block)].buffer.get() + size_t(p.index) * size_t(elementSize_);
  }
  // The side record held for the element at p, or null.
  const uint8_t* SideRecordAt(SegPos p) const;
  bool HasSideRecord(int32_t block) const { return blocks_[size_t(block)].side != nullptr; }
  // Makes a copy of record the side record of its block, for the element at p.
  void SetSideRecord(SegPos p, const void* record, int32_t size);
  // The side key of the element at p (8-byte aligned; its own format tells
  // its size), or null.
  const uint8_t* SideKeyAt(SegPos p) const;
  // Gives the element at p a copy of the key; false (and no key) when there
  // is no room for it.
  bool SetSideKey(SegPos p, const void* key, int32_t size);
  // Starts fetching the side keys that the next `levels` steps of a
  // bisection of [first, last) in the block probe: in a big array each
  // probed key misses the cache, and fetching them together costs one wait
  // where probing costs one each.
  void PrefetchSideKeys(int32_t block, int32_t first, int32_t last, int32_t levels) const;
  SegPos End() const;
  SegPos Last() const;
  // The position after p, normalised onto the next block's start.
  SegPos Next(SegPos p) const;
  bool AtEnd(SegPos p) const { return p.block >= blocksInUse_; }

  int32_t Count() const { return count_; }
  int32_t ElementSize() const { return elementSize_; }
  int32_t ElementsPerBlock() const { return perBlock_; }
  int32_t BlocksInUse() const { return blocksInUse_; }
  int32_t BlocksAllocated() const { return int32_t(blocks_.size()); }
  int32_t BlockUsed(int32_t b) const { return blocks_[size_t(b)].used; }
  bool Fragmented() const { return fragmented_; }
  int32_t SideRecordCount() const { return sideCount_; }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t used = 0;
    int32_t sidePos = -1;
    std::unique_ptr<uint8_t[]> side;
    int32_t sideBytes = 0;
    // Per element: the place of its side key, 0 for none; made when the
    // block's first key comes.
    std::unique_ptr<uint32_t[]> keys;
  };

  bool AddBlock(int64_t limit, const char* limitText);
  // Brings the next spare block into use at position b (blocks behind move).
  void UseSpareAt(int32_t b);
  SegPos PrepareSlot(SegPos p);
  // Inserts without side data; the element's position, {-1, 0} on failure.
  SegPos InsertElement(SegPos p, const void* element);
  void DropSide(Block& block);
  void DropKeys();

  std::vector<Block> blocks_;
  int32_t count_ = 0;
  int32_t blocksInUse_ = 0;
  int32_t perBlock_ = kSegArrayDefaultBlockElements;
  int32_t elementSize_ = 0;
  bool fragmented_ = false;
  int32_t sideCount_ = 0;
  KeyArena keys_;
};

}  // namespace zova
