#include "fs/ext/ext_blockmap.h"

#include <algorithm>
#include <vector>

#include "base/endian.h"
#include "fs/ext/ext_runs.h"

namespace zova {
namespace {

constexpr uint32_t kPointerBytes = 4;

class Pointers {
 public:
  explicit Pointers(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size() / kPointerBytes; }
  uint32_t operator[](size_t i) const { return LoadLe32(bytes_.data() + i * kPointerBytes); }

 private:
  std::span<const uint8_t> bytes_;
};

size_t LastNonZero(const Pointers& p) {
  for (size_t i = p.size(); i-- > 1;)
    if (p[i] != 0) return i;
  return 0;
}

// Pairs of equal non-zero entries among p[0..last]: each entry counts once
// per earlier entry equal to it.
uint64_t RepeatedPairs(const Pointers& p, size_t last) {
  std::vector<uint32_t> values;
  values.reserve(last + 1);
  for (size_t i = 0; i <= last; ++i)
    if (p[i] != 0) values.push_back(p[i]);
  std::sort(values.begin(), values.end());
  uint64_t pairs = 0, run = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    run = values[i] == values[i - 1] ? run + 1 : 0;
    pairs += run;
  }
  return pairs;
}

}  // namespace

bool ExtCheckBlockPointers(uint64_t ownBlock, std::span<const uint8_t> pointers, int level, int64_t largestBlock,
                           bool& empty) {
  empty = false;
  const Pointers p(pointers);
  const size_t n = p.size();
  if (n == 0) {
    empty = true;
    return true;
  }
  // Data written right after its indirect block.
  if (p[0] == ownBlock + 1) return true;
  const size_t last = LastNonZero(p);
  // Out-of-range and self-naming entries are tolerated up to a share of the
  // entries in use, a smaller one where they would lead to further tables.
  const uint64_t badLimit = level > 0 ? last / 4 : last / 2;
  const uint64_t repeatLimit = level > 0 ? last / 2 : last / 4;
  const auto outOfRange = [&](uint32_t v) { return int64_t(v) > largestBlock; };
  uint64_t sequential = 0, bad = 0;
  for (size_t i = 1; i < n; ++i) {
    if (p[i] == uint64_t(p[i - 1]) + 1) {
      ++sequential;
      if (sequential >= n / 2 || (level == 0 && sequential >= n / 4)) return true;
    }
    if (outOfRange(p[i]) && ++bad >= badLimit) return false;
  }
  if (last == 0) {
    // A lone first pointer is one block of the file when it could be one.
    empty = p[0] <= 1 || p[0] == ownBlock || outOfRange(p[0]);
    return true;
  }
  // Holes (0) are a sparse file's; block 1 and the block itself never hold data.
  for (size_t i = 0; i <= last; ++i)
    if ((p[i] == 1 || p[i] == ownBlock) && ++bad >= badLimit) return false;
  const uint64_t repeats = RepeatedPairs(p, last);
  return repeats == 0 || bad + repeats < repeatLimit;
}

bool ExtWalkIndirectBlock(ExtTreeWalk& walk, uint64_t block, int level, int64_t fileBlock) {
  if (block <= 1) {
    walk.Fail(kFsNotMapped);
    return false;
  }
  std::vector<uint8_t> buffer;
  if (!walk.ReadTreeBlock(block, buffer)) return false;
  bool empty = false;
  if (!ExtCheckBlockPointers(block, buffer, level, walk.largestBlock, empty)) {
    walk.Fail(kFsNotMapped);
    return false;
  }
  if (empty) return true;
  const Pointers p(buffer);
  int64_t span = 1;
  for (int i = 0; i < level; ++i) span *= int64_t(p.size());
  for (size_t i = 0; i < p.size(); ++i, fileBlock += span) {
    if (ExtentListEnd(walk.list) >= walk.blockLimit) break;
    const uint32_t target = p[i];
    if (target == 0) continue;
    if (target == block) {
      walk.MarkDamaged();
    } else if (level > 0) {
      ExtWalkIndirectBlock(walk, target, level - 1, fileBlock);
    } else if (!ExtAddBlockRun(walk.list, kFsOk, false, fileBlock, target, 1)) {
      walk.MarkDamaged();
    }
  }
  return true;
}

}  // namespace zova
