#pragma once
// Append-only storage for small byte records of varying size (sort keys),
// 8-byte aligned, in chunks that never move, so that a record's address
// stays valid until the arena is cleared. A record is named by a 32-bit
// place; 0 names none.
#include <cstdint>
#include <memory>
#include <vector>

namespace zova {

class KeyArena {
 public:
  static constexpr int32_t kMaxRecordBytes = 2048;

  // The place of a copy of the record; 0 when it is empty or too big, or
  // memory ran out.
  uint32_t Add(const void* record, int32_t size);
  // Valid for a place this arena gave since it was last cleared.
  const uint8_t* At(uint32_t place) const {
    const uint32_t word = place - 1;
    return reinterpret_cast<const uint8_t*>(chunks_[word / kChunkWords].get() + word % kChunkWords);
  }
  void Clear();
  int64_t Bytes() const { return int64_t(chunks_.size()) * kChunkWords * int64_t(sizeof(uint64_t)); }

 private:
  static constexpr uint32_t kChunkWords = 1 << 17;  // 1 MiB
  // Places are word numbers plus 1 in 32 bits.
  static constexpr size_t kMaxChunks = (UINT32_MAX - 1) / kChunkWords;

  std::vector<std::unique_ptr<uint64_t[]>> chunks_;
  uint32_t used_ = 0;  // words of the last chunk
};

}  // namespace zova
