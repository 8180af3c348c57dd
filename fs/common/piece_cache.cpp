/*
 * Keeps a recency list and a position index in step, with held_ as the sum of the listed sizes.
 * Every removal has to touch all three.
 */
#include "fs/common/piece_cache.h"

namespace zova {

PieceCache::Piece* PieceCache::Find(int64_t position, size_t size) {
  const auto found = index_.find(position);
  if (found == index_.end() || found->second->size != size) return nullptr;
  // Splicing moves the node without invalidating its iterator, so index_ needs no update.
  pieces_.splice(pieces_.begin(), pieces_, found->second);
  return &*found->second;
}

void PieceCache::Erase(int64_t position) {
  const auto found = index_.find(position);
  if (found == index_.end()) return;
  held_ -= found->second->size;
  pieces_.erase(found->second);
  index_.erase(found);
}

// The bytes must not lie inside a cached piece: erasing and evicting come before the copy.
PieceCache::Piece* PieceCache::Insert(int64_t position, const uint8_t* bytes, size_t size) {
  Erase(position);
  // Checked after Erase, so a refused piece still removes the old one.
  if (size == 0 || size > budget_) return nullptr;
  while (held_ + size > budget_ && !pieces_.empty()) {
    held_ -= pieces_.back().size;
    index_.erase(pieces_.back().position);
    pieces_.pop_back();
  }
  pieces_.push_front(Piece{position, size, std::vector<uint8_t>(bytes, bytes + size), 0, nullptr});
  index_[position] = pieces_.begin();
  held_ += size;
  return &pieces_.front();
}

void PieceCache::Clear() {
  pieces_.clear();
  index_.clear();
  held_ = 0;
}

}  // namespace zova
