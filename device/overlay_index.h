#pragma once
// The ordered index of overlay entries: entry numbers by ascending start
// sector. Keys sit in sorted chunks of contiguous memory with one array of
// the chunks' first keys above them, so that a search touches few cache
// lines; inserting and erasing move at most one chunk's worth of slots.
// Once room was reserved, nothing allocates.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zova {

class OverlayIndex {
 public:
  static constexpr int32_t kNone = -1;

  OverlayIndex() = default;
  OverlayIndex(OverlayIndex&&) = default;
  OverlayIndex& operator=(OverlayIndex&&) = default;

  // Room for entry numbers below count; false (nothing changed) when memory
  // ran out.
  bool Reserve(int32_t count);
  void Clear();

  // The key must not be in the index yet; id must be below the reserved room.
  void Insert(int32_t id, uint64_t key);
  void Erase(int32_t id);

  // The entry with the greatest key <= key, or kNone.
  int32_t Floor(uint64_t key) const;
  // The entry with the smallest key >= key, or kNone.
  int32_t LowerBound(uint64_t key) const;
  int32_t First() const;
  int32_t Next(int32_t id) const;
  uint64_t Key(int32_t id) const { return keys_[size_t(id)]; }
  int32_t Size() const { return size_; }

  // Order, chunk fill and first keys hold (for tests).
  bool Valid() const;

 private:
  // Small: a cache that evicts in read order erases at the front of a
  // chunk, moving the rest of it every time.
  static constexpr int32_t kChunk = 64;
  struct Chunk {
    int32_t count = 0;
    uint64_t keys[kChunk];
    int32_t ids[kChunk];
  };
  struct Place {
    int32_t chunk;
    int32_t slot;
  };

  // The chunk whose first key is the greatest <= key; -1 before the first.
  int32_t ChunkFor(uint64_t key) const;
  Place Locate(int32_t id) const;
  int32_t At(int32_t chunk, int32_t slot) const;
  Chunk* TakeSpare();
  void Split(int32_t chunk);
  void RemoveChunk(int32_t chunk);
  void MergeIfSmall(int32_t left);
  size_t ChunksNeeded(int32_t entries) const;

  std::vector<std::unique_ptr<Chunk>> pool_;  // owns every chunk
  std::vector<Chunk*> chunks_;                // in key order, none empty
  std::vector<uint64_t> firstKeys_;
  std::vector<Chunk*> spare_;
  std::vector<uint64_t> keys_;  // by entry number
  int32_t size_ = 0;
};

}  // namespace zova
