/*
 * Keeps entry numbers in key order on two levels: a search of firstKeys_ picks the chunk and a
 * search inside it picks the slot. keys_ leads from an entry number back to its key, which is how
 * Erase and Next find a place without storing positions. Reserve has to come before Insert, which
 * takes its chunks from spare_. Chunks that fall out of use go back there, while pool_ owns them
 * throughout.
 */
#include "device/overlay_index.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zova {
namespace {

// The last slot whose key is <= key, given that keys[0] is. Without branches
// on the keys: the search is on every read path and mispredicts otherwise.
int32_t FloorSlot(const uint64_t* keys, int32_t n, uint64_t key) {
  // base[0] <= key holds throughout, and the answer stays within the n slots from base. With keys
  // 10, 20, 30, 40, 50 and key 35, base moves to 30, then stays there as 40 is refused twice: slot
  // 2.
  const uint64_t* base = keys;
  while (n > 1) {
    const int32_t half = n / 2;
    base = base[half] <= key ? base + half : base;
    n -= half;
  }
  return int32_t(base - keys);
}

}  // namespace

// Every two neighbouring chunks hold more than half a chunk together (a
// merge keeps it so), which bounds the chunks any number of entries needs.
size_t OverlayIndex::ChunksNeeded(int32_t entries) const { return 4 * size_t(entries) / kChunk + 2; }

bool OverlayIndex::Reserve(int32_t count) {
  if (count < 0) return false;
  try {
    if (size_t(count) > keys_.size()) keys_.resize(size_t(count));
    // 100 entries ask for 4 * 100 / 64 + 2 = 8 chunks.
    const size_t needed = ChunksNeeded(count);
    // All room is taken before any chunk is added, so the pushes below and the later inserts into
    // these vectors do not reallocate.
    pool_.reserve(needed);
    chunks_.reserve(needed);
    firstKeys_.reserve(needed);
    spare_.reserve(needed);
    while (pool_.size() < needed) {
      pool_.push_back(std::make_unique<Chunk>());
      spare_.push_back(pool_.back().get());
    }
  } catch (const std::bad_alloc&) {
    return false;  // what was added is only more room
  }
  return true;
}

void OverlayIndex::Clear() {
  // keys_ is left alone: without chunks nothing leads to the old keys.
  for (Chunk* c : chunks_) {
    c->count = 0;
    spare_.push_back(c);
  }
  chunks_.clear();
  firstKeys_.clear();
  size_ = 0;
}

OverlayIndex::Chunk* OverlayIndex::TakeSpare() {
  // spare_ must not be empty, which holds while the entries stay within the reserved count.
  Chunk* c = spare_.back();
  spare_.pop_back();
  c->count = 0;
  return c;
}

int32_t OverlayIndex::ChunkFor(uint64_t key) const {
  // With first keys 10, 50 and 90, key 50 gives chunk 1, key 49 chunk 0 and key 5 gives -1.
  return int32_t(std::upper_bound(firstKeys_.begin(), firstKeys_.end(), key) - firstKeys_.begin()) - 1;
}

int32_t OverlayIndex::At(int32_t chunk, int32_t slot) const {
  // A slot just past a chunk's end means the first slot of the next chunk; past the last chunk
  // there is no entry.
  while (chunk < int32_t(chunks_.size()) && slot >= chunks_[size_t(chunk)]->count) {
    slot = 0;
    ++chunk;
  }
  return chunk < int32_t(chunks_.size()) ? chunks_[size_t(chunk)]->ids[slot] : kNone;
}

OverlayIndex::Place OverlayIndex::Locate(int32_t id) const {
  // id must be in the index: only then is the chunk number not negative and the slot an exact
  // match.
  const uint64_t key = keys_[size_t(id)];
  const int32_t c = ChunkFor(key);
  const Chunk& chunk = *chunks_[size_t(c)];
  return {c, int32_t(std::lower_bound(chunk.keys, chunk.keys + chunk.count, key) - chunk.keys)};
}

void OverlayIndex::Split(int32_t c) {
  Chunk* left = chunks_[size_t(c)];
  Chunk* right = TakeSpare();
  // A full chunk of 64 becomes 32 and 32. Either half together with any non-empty neighbour
  // exceeds 32, so the fill rule still holds. The lower half stays in place and keeps its first
  // key.
  const int32_t half = left->count / 2;
  right->count = left->count - half;
  std::memcpy(right->keys, left->keys + half, size_t(right->count) * sizeof(uint64_t));
  std::memcpy(right->ids, left->ids + half, size_t(right->count) * sizeof(int32_t));
  left->count = half;
  chunks_.insert(chunks_.begin() + c + 1, right);
  firstKeys_.insert(firstKeys_.begin() + c + 1, right->keys[0]);
}

void OverlayIndex::Insert(int32_t id, uint64_t key) {
  keys_[size_t(id)] = key;
  ++size_;
  if (chunks_.empty()) {
    Chunk* c = TakeSpare();
    c->keys[0] = key;
    c->ids[0] = id;
    c->count = 1;
    chunks_.push_back(c);
    firstKeys_.push_back(key);
    return;
  }
  // A key below all others has no chunk of its own and goes to the front of the first.
  int32_t c = std::max(ChunkFor(key), 0);
  if (chunks_[size_t(c)]->count == kChunk) {
    Split(c);
    if (key >= firstKeys_[size_t(c + 1)]) ++c;
  }
  Chunk& chunk = *chunks_[size_t(c)];
  const int32_t slot = int32_t(std::lower_bound(chunk.keys, chunk.keys + chunk.count, key) - chunk.keys);
  std::memmove(chunk.keys + slot + 1, chunk.keys + slot, size_t(chunk.count - slot) * sizeof(uint64_t));
  std::memmove(chunk.ids + slot + 1, chunk.ids + slot, size_t(chunk.count - slot) * sizeof(int32_t));
  chunk.keys[slot] = key;
  chunk.ids[slot] = id;
  ++chunk.count;
  // Happens only when the new key is the smallest of the whole index.
  if (slot == 0) firstKeys_[size_t(c)] = key;
}

void OverlayIndex::RemoveChunk(int32_t c) {
  spare_.push_back(chunks_[size_t(c)]);
  chunks_.erase(chunks_.begin() + c);
  firstKeys_.erase(firstKeys_.begin() + c);
}

void OverlayIndex::MergeIfSmall(int32_t left) {
  // Positions without a right neighbour are ignored, so Erase need not test for the ends.
  if (left < 0 || left + 1 >= int32_t(chunks_.size())) return;
  Chunk& a = *chunks_[size_t(left)];
  const Chunk& b = *chunks_[size_t(left + 1)];
  // Merging stops at half a chunk, which leaves room for inserts before the next split: 20 and 12
  // entries merge, 20 and 13 do not.
  if (a.count + b.count > kChunk / 2) return;
  std::memcpy(a.keys + a.count, b.keys, size_t(b.count) * sizeof(uint64_t));
  std::memcpy(a.ids + a.count, b.ids, size_t(b.count) * sizeof(int32_t));
  a.count += b.count;
  RemoveChunk(left + 1);
}

void OverlayIndex::Erase(int32_t id) {
  const Place p = Locate(id);
  Chunk& chunk = *chunks_[size_t(p.chunk)];
  std::memmove(chunk.keys + p.slot, chunk.keys + p.slot + 1, size_t(chunk.count - p.slot - 1) * sizeof(uint64_t));
  std::memmove(chunk.ids + p.slot, chunk.ids + p.slot + 1, size_t(chunk.count - p.slot - 1) * sizeof(int32_t));
  --chunk.count;
  --size_;
  // The chunks on both sides of the emptied one become neighbours, and that new pair must meet the
  // fill rule as well.
  if (chunk.count == 0) {
    RemoveChunk(p.chunk);
    MergeIfSmall(p.chunk - 1);
    return;
  }
  if (p.slot == 0) firstKeys_[size_t(p.chunk)] = chunk.keys[0];
  // The right pair goes first: merging it leaves p.chunk valid, while merging the left pair would
  // shift the chunk numbers.
  MergeIfSmall(p.chunk);
  MergeIfSmall(p.chunk - 1);
}

int32_t OverlayIndex::Floor(uint64_t key) const {
  const int32_t c = ChunkFor(key);
  if (c < 0) return kNone;
  const Chunk& chunk = *chunks_[size_t(c)];
  return chunk.ids[FloorSlot(chunk.keys, chunk.count, key)];
}

int32_t OverlayIndex::LowerBound(uint64_t key) const {
  const int32_t c = std::max(ChunkFor(key), 0);
  if (chunks_.empty()) return kNone;
  const Chunk& chunk = *chunks_[size_t(c)];
  // With chunks 10, 20 and 50, 60, key 30 lands past the end of the first chunk, and At moves on
  // to 50.
  return At(c, int32_t(std::lower_bound(chunk.keys, chunk.keys + chunk.count, key) - chunk.keys));
}

int32_t OverlayIndex::First() const { return chunks_.empty() ? kNone : chunks_[0]->ids[0]; }

int32_t OverlayIndex::Next(int32_t id) const {
  const Place p = Locate(id);
  return At(p.chunk, p.slot + 1);
}

bool OverlayIndex::Valid() const {
  if (chunks_.size() != firstKeys_.size()) return false;
  int32_t total = 0;
  bool first = true;
  uint64_t last = 0;
  for (size_t c = 0; c < chunks_.size(); ++c) {
    const Chunk& chunk = *chunks_[c];
    if (chunk.count <= 0 || chunk.count > kChunk || firstKeys_[c] != chunk.keys[0]) return false;
    if (c + 1 < chunks_.size() && chunk.count + chunks_[c + 1]->count <= kChunk / 2) return false;
    for (int32_t s = 0; s < chunk.count; ++s) {
      // Keys must rise strictly, across chunk borders too. The flag is needed because 0 is a valid
      // first key.
      if ((!first && chunk.keys[s] <= last) || keys_[size_t(chunk.ids[s])] != chunk.keys[s]) return false;
      first = false;
      last = chunk.keys[s];
    }
    total += chunk.count;
  }
  return total == size_;
}

}  // namespace zova
