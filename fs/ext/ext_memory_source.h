#pragma once
// Test support: a block source over bytes in memory that counts its reads.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fs/ext/ext_block_source.h"

namespace zova::test {

class ExtMemorySource : public ExtBlockSource {
 public:
  // The volume starts at byte start of bytes and runs to their end.
  explicit ExtMemorySource(std::span<const uint8_t> bytes, uint64_t start = 0) : bytes_(bytes), start_(start) {}

  FsStatus ReadBlock(uint64_t block, std::span<uint8_t> out) override {
    ++reads;
    std::fill(out.begin(), out.end(), 0);
    const uint64_t volume = ReachableBytes();
    if (out.empty() || block > volume / out.size()) return kFsIoError;
    const uint64_t at = block * out.size();
    const uint64_t n = std::min<uint64_t>(out.size(), volume - at);
    std::memcpy(out.data(), bytes_.data() + start_ + at, n);
    return n == out.size() ? kFsOk : kFsIoError;
  }
  uint64_t ReachableBytes() const override { return bytes_.size() > start_ ? bytes_.size() - start_ : 0; }

  int reads = 0;

 private:
  std::span<const uint8_t> bytes_;
  uint64_t start_;
};

}  // namespace zova::test
