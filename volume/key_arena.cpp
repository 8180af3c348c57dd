/*
 * Copies records into the last chunk and opens a new chunk when the record does not fit whole, so
 * no record spans two.
 */
#include "volume/key_arena.h"

#include <cstring>
#include <new>

namespace zova {

uint32_t KeyArena::Add(const void* record, int32_t size) {
  if (size <= 0 || size > kMaxRecordBytes) return 0;
  const uint32_t words = uint32_t(size + int32_t(sizeof(uint64_t)) - 1) / uint32_t(sizeof(uint64_t));
  if (chunks_.empty() || used_ + words > kChunkWords) {
    if (chunks_.size() >= kMaxChunks) return 0;
    std::unique_ptr<uint64_t[]> chunk(new (std::nothrow) uint64_t[kChunkWords]);
    if (!chunk) return 0;
    chunks_.push_back(std::move(chunk));
    used_ = 0;
  }
  uint64_t* at = chunks_.back().get() + used_;
  at[words - 1] = 0;  // the padding
  std::memcpy(at, record, size_t(size));
  // The added 1 keeps 0 free for failure: the first record gets place 1, the first of the second
  // chunk 131073.
  const uint32_t place = uint32_t(chunks_.size() - 1) * kChunkWords + used_ + 1;
  used_ += words;
  return place;
}

void KeyArena::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  used_ = 0;
}

}  // namespace zova
