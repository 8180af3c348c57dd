/*
 * Stores fixed-size elements in a row of equal blocks, so an insert moves the bytes of one block
 * instead of the whole array. The first blocksInUse_ entries of blocks_ hold elements, and those
 * behind them are empty spares. Inserts run through InsertElement and PrepareSlot, which takes a
 * spare or splits a full block and then sets fragmented_. SegArrayAt works by division and needs
 * SegArrayCompact after a split. Blocks may carry one side record, and elements a side key;
 * compaction drops the keys, and the records too when it repacks.
 */
#include "volume/segmented_array.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "volume/vfs_limits.h"

namespace zova {

namespace {

constexpr int64_t kReserveBlockLimit = 0x7FFEFFF;
constexpr int64_t kInsertBlockLimit = 0x7FFEFFE;
// Splitting a block of one element would leave its lower half empty, and SegArraySearch reads the
// last element of each block in use.
constexpr int32_t kMinBlockElements = 2;

// Copied with memcpy because the element size need not be a multiple of four, so the word may be
// unaligned.
int32_t KeyWord(const uint8_t* p, int32_t word) {
  int32_t v;
  std::memcpy(&v, p + word * sizeof(int32_t), sizeof v);
  return v;
}

// <0, 0, >0 as the element's key orders before, at or after the key.
int CompareKey(const uint8_t* element, const uint8_t* key, int32_t words) {
  // The words compare as signed numbers and the first one that differs decides.
  for (int32_t w = 0; w < words; ++w) {
    const int32_t a = KeyWord(element, w);
    const int32_t b = KeyWord(key, w);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace

// The element size becomes 0, and reserving and inserting fail until it is set again.
void SegArray::SegArrayInit() {
  SegArrayFree();
  perBlock_ = kSegArrayDefaultBlockElements;
  elementSize_ = 0;
}

void SegArray::SegArrayFree() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  DropKeys();
  count_ = 0;
  blocksInUse_ = 0;
  fragmented_ = false;
  sideCount_ = 0;
}

// The new block joins the spares at the end. A full table throws, while a lack of memory returns
// false.
bool SegArray::AddBlock(int64_t limit, const char* limitText) {
  if (int64_t(blocks_.size()) >= limit) throw VfsLimitError(limitText);
  Block block;
  block.buffer.reset(new (std::nothrow) uint8_t[size_t(perBlock_) * size_t(elementSize_)]);
  if (!block.buffer) return false;
  blocks_.push_back(std::move(block));
  return true;
}

bool SegArray::SegArrayReserve(int64_t expected, bool doubled) {
  if (expected < 0 || elementSize_ <= 0 || expected > kSegArrayMaxReserveBytes / elementSize_) return false;
  // Only an empty array may change its block size, since existing buffers were made for the old
  // one. The size is the wanted number rounded up to a power of two: 5 gives 8. That keeps the
  // blocks needed, before doubling, at or below kSegArrayDefaultBlockElements.
  if (count_ == 0) {
    const int64_t wanted = std::max<int64_t>(kMinBlockElements, (expected + kSegArrayDefaultBlockElements - 1) /
                                                                     kSegArrayDefaultBlockElements);
    int32_t perBlock = kMinBlockElements;
    while (perBlock < wanted) perBlock *= 2;
    if (perBlock != perBlock_) SegArrayFree();
    perBlock_ = perBlock;
  }
  int64_t needed = (expected + perBlock_ - 1) / perBlock_;
  if (doubled) needed *= 2;
  if (needed >= kReserveBlockLimit) throw VfsLimitError(kSegArrayTableText);
  while (int64_t(blocks_.size()) < needed)
    if (!AddBlock(kReserveBlockLimit, kSegArrayTableText)) return false;
  return true;
}

// Moves the first spare to place b and shifts the used blocks from b on up by one. With three in
// use and b = 1, the order 0 1 2 S becomes 0 S 1 2. There must be a spare. Only the block records
// move; the element buffers stay where they are.
void SegArray::UseSpareAt(int32_t b) {
  std::rotate(blocks_.begin() + b, blocks_.begin() + blocksInUse_, blocks_.begin() + blocksInUse_ + 1);
  ++blocksInUse_;
}

// The place for a new element at p: a spare block comes into use at the end,
// or a full block is split in halves; {-1, 0} when no block could be had.
SegPos SegArray::PrepareSlot(SegPos p) {
  const bool full = p.block < blocksInUse_ && blocks_[size_t(p.block)].used == perBlock_;
  // Gets the spare before anything is changed, so a failure leaves the elements as they were.
  if ((p.block >= blocksInUse_ || full) && blocksInUse_ == BlocksAllocated() && !AddBlock(kInsertBlockLimit, kSegArrayBlockText))
    return SegPos{-1, 0};
  // An append behind a full last block starts a fresh block instead of splitting. Arrays built by
  // appending thus have full blocks and never become fragmented.
  const bool atEnd = p.block >= blocksInUse_ || (full && p.block == blocksInUse_ - 1 && p.index == perBlock_);
  if (atEnd) {
    UseSpareAt(blocksInUse_);
    return SegPos{blocksInUse_ - 1, 0};
  }
  if (!full) return p;
  // From here on blocks are partly filled, so an index divided by perBlock_ no longer names the
  // right block.
  fragmented_ = true;
  UseSpareAt(p.block + 1);
  Block& low = blocks_[size_t(p.block)];
  Block& high = blocks_[size_t(p.block) + 1];
  const int32_t half = perBlock_ / 2;
  std::memcpy(high.buffer.get(), low.buffer.get() + size_t(half) * size_t(elementSize_),
              size_t(perBlock_ - half) * size_t(elementSize_));
  high.used = perBlock_ - half;
  low.used = half;
  if (low.keys) {
    high.keys.reset(new (std::nothrow) uint32_t[size_t(perBlock_)]());
    if (high.keys) std::memcpy(high.keys.get(), low.keys.get() + half, size_t(high.used) * sizeof(uint32_t));
  }
  // The record follows its element: with 8 per block, a record at 6 moves to place 2 of the upper
  // block. It only changes its owner, so sideCount_ stays.
  if (low.side && low.sidePos >= half) {
    high.side = std::move(low.side);
    high.sideBytes = low.sideBytes;
    high.sidePos = low.sidePos - half;
    low.sidePos = -1;
    low.sideBytes = 0;
  }
  // With 8 per block, an insert at 6 goes to place 2 of the upper half. An insert at 4 stays
  // below, behind the last element of the lower half.
  if (p.index > half) return SegPos{p.block + 1, p.index - half};
  return p;
}

// Returns where the element landed, which differs from p after a split or an append; a block of -1
// means failure. Callers attach side data at the returned place.
SegPos SegArray::InsertElement(SegPos p, const void* element) {
  constexpr SegPos kFailed{-1, 0};
  if (elementSize_ <= 0 || p.block < 0 || p.index < 0 || p.block > blocksInUse_ || count_ == INT32_MAX) return kFailed;
  // An index equal to used is allowed and appends inside the block.
  if (p.block == blocksInUse_ ? p.index != 0 : p.index > blocks_[size_t(p.block)].used) return kFailed;
  // The end is behind the last element of the last block.
  if (p.block == blocksInUse_ && p.block > 0) p = SegPos{p.block - 1, blocks_[size_t(p.block) - 1].used};
  p = PrepareSlot(p);
  if (p.block < 0) return kFailed;
  Block& block = blocks_[size_t(p.block)];
  uint8_t* at = block.buffer.get() + size_t(p.index) * size_t(elementSize_);
  // PrepareSlot has ensured that used is below perBlock_, so the shift by one element stays inside
  // the buffer.
  std::memmove(at + elementSize_, at, size_t(block.used - p.index) * size_t(elementSize_));
  std::memcpy(at, element, size_t(elementSize_));
  if (block.keys) {
    uint32_t* keys = block.keys.get() + p.index;
    // The keys shift in step with the elements, and the new slot gets 0, which means no key.
    std::memmove(keys + 1, keys, size_t(block.used - p.index) * sizeof(uint32_t));
    *keys = 0;
  }
  ++block.used;
  ++count_;
  // A record at or behind the insertion point moves up with its element.
  if (block.side && block.sidePos >= p.index) ++block.sidePos;
  return p;
}

bool SegArray::SegArrayInsert(SegPos p, const void* element, const void* side, int32_t sideSize) {
  p = InsertElement(p, element);
  if (p.block < 0) return false;
  // A block keeps the record it already has; the new one is then left out and the insert still
  // succeeds.
  if (side && sideSize > 0 && !blocks_[size_t(p.block)].side) SetSideRecord(p, side, sideSize);
  return true;
}

bool SegArray::SegArrayInsertKeyed(SegPos p, const void* element, const void* key, int32_t keySize) {
  p = InsertElement(p, element);
  if (p.block < 0) return false;
  SetSideKey(p, key, keySize);
  return true;
}

bool SegArray::SegArrayAppend(const void* element, const void* side, int32_t sideSize) {
  return SegArrayInsert(End(), element, side, sideSize);
}

void SegArray::DropSide(Block& block) {
  if (block.side) --sideCount_;
  block.side.reset();
  block.sidePos = -1;
  block.sideBytes = 0;
}

// Slots hold places in keys_, so both are cleared together; a slot left behind would point into an
// emptied store.
void SegArray::DropKeys() {
  for (Block& block : blocks_) block.keys.reset();
  keys_.Clear();
}

// Repacks the elements in order so that every block but the last is full. Blocks with 4, 5 and 3
// elements at 8 per block become 8 and 4, and the third turns into a spare that keeps its buffer.
// Positions and element pointers taken before no longer fit.
void SegArray::SegArrayCompact() {
  DropKeys();
  if (!fragmented_) return;
  const std::vector<uint8_t> all = SegArrayFlatten(false);
  // Covers the spares-to-be as well: UseSpareAt does not reset used, so a spare must already be at
  // 0.
  for (Block& block : blocks_) {
    DropSide(block);
    block.used = 0;
  }
  const size_t blockBytes = size_t(perBlock_) * size_t(elementSize_);
  blocksInUse_ = (count_ + perBlock_ - 1) / perBlock_;
  for (int32_t b = 0; b < blocksInUse_; ++b) {
    const size_t from = size_t(b) * blockBytes;
    const size_t bytes = std::min(blockBytes, all.size() - from);
    std::memcpy(blocks_[size_t(b)].buffer.get(), all.data() + from, bytes);
    blocks_[size_t(b)].used = int32_t(bytes / size_t(elementSize_));
  }
  fragmented_ = false;
}

std::vector<uint8_t> SegArray::SegArrayFlatten(bool reverse) const {
  std::vector<uint8_t> all;
  all.reserve(size_t(count_) * size_t(elementSize_));
  for (int32_t b = 0; b < blocksInUse_; ++b) {
    const uint8_t* p = blocks_[size_t(b)].buffer.get();
    all.insert(all.end(), p, p + size_t(blocks_[size_t(b)].used) * size_t(elementSize_));
  }
  if (reverse) {
    const size_t n = size_t(count_);
    // Swaps whole elements from both ends, leaving the bytes inside each in order. Of five, 0 and
    // 4 then 1 and 3 change places, and the middle one stays.
    for (size_t i = 0; i < n / 2; ++i)
      std::swap_ranges(all.begin() + ptrdiff_t(i * size_t(elementSize_)),
                       all.begin() + ptrdiff_t((i + 1) * size_t(elementSize_)),
                       all.begin() + ptrdiff_t((n - 1 - i) * size_t(elementSize_)));
  }
  return all;
}

// Right only while every block before the last is full. With 4 per block, index 9 is place 1 of
// block 2. An index out of range gives null.
uint8_t* SegArray::SegArrayAt(int32_t index) const {
  if (index < 0) return nullptr;
  const int32_t b = index / perBlock_;
  const int32_t k = index % perBlock_;
  if (b >= blocksInUse_ || k >= blocks_[size_t(b)].used) return nullptr;
  return ElementAt(SegPos{b, k});
}

// Needs elements sorted by their leading one or two words, and a key of at least four bytes. The
// first bisection finds the first block whose last element is not before the key, the second the
// place inside it. In blocks 1 3 and 5 7, key 4 gives block 1, place 0, and no element. Of equal
// keys the first is found, and a miss gives the place to insert at.
SegSearchResult SegArray::SegArraySearch(const void* key, int32_t keySize) const {
  const int32_t words = keySize >= int32_t(2 * sizeof(int32_t)) ? 2 : 1;
  const auto* k = static_cast<const uint8_t*>(key);
  int32_t lo = 0;
  int32_t hi = blocksInUse_;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const SegPos last{mid, blocks_[size_t(mid)].used - 1};
    if (CompareKey(ElementAt(last), k, words) < 0) lo = mid + 1;
    else hi = mid;
  }
  SegSearchResult result;
  if (lo == blocksInUse_) {
    result.pos = End();
    return result;
  }
  int32_t first = 0;
  int32_t last = blocks_[size_t(lo)].used;
  while (first < last) {
    const int32_t mid = (first + last) / 2;
    if (CompareKey(ElementAt(SegPos{lo, mid}), k, words) < 0) first = mid + 1;
    else last = mid;
  }
  result.pos = SegPos{lo, first};
  if (CompareKey(ElementAt(result.pos), k, words) == 0) result.element = ElementAt(result.pos);
  return result;
}

// Compares only the beginning of each element. The index is counted along the way, so it is the
// element's rank even when blocks are partly filled.
int32_t SegArray::SegArrayFindBytes(const void* pattern, int32_t length) const {
  if (length <= 0 || length > elementSize_) return -1;
  int32_t flat = 0;
  for (int32_t b = 0; b < blocksInUse_; ++b) {
    for (int32_t i = 0; i < blocks_[size_t(b)].used; ++i, ++flat)
      if (std::memcmp(ElementAt(SegPos{b, i}), pattern, size_t(length)) == 0) return flat;
  }
  return -1;
}

const uint8_t* SegArray::SideRecordAt(SegPos p) const {
  const Block& block = blocks_[size_t(p.block)];
  return block.side && block.sidePos == p.index ? block.side.get() : nullptr;
}

void SegArray::SetSideRecord(SegPos p, const void* record, int32_t size) {
  Block& block = blocks_[size_t(p.block)];
  // A buffer that is large enough is reused, and sideBytes keeps its capacity rather than the
  // length of the latest record.
  if (!block.side || block.sideBytes < size) {
    if (!block.side) ++sideCount_;
    block.side.reset(new (std::nothrow) uint8_t[size_t(size)]);
    block.sideBytes = block.side ? size : 0;
    if (!block.side) {
      // Balances both ways in: a first record was counted just above, and a replaced one had been
      // counted before.
      --sideCount_;
      block.sidePos = -1;
      return;
    }
  }
  std::memcpy(block.side.get(), record, size_t(size));
  block.sidePos = p.index;
}

const uint8_t* SegArray::SideKeyAt(SegPos p) const {
  const Block& block = blocks_[size_t(p.block)];
  if (!block.keys || block.keys[size_t(p.index)] == 0) return nullptr;
  return keys_.At(block.keys[size_t(p.index)]);
}

bool SegArray::SetSideKey(SegPos p, const void* key, int32_t size) {
  Block& block = blocks_[size_t(p.block)];
  if (!block.keys) {
    // The parentheses zero the table, so the block's other elements read as having no key.
    block.keys.reset(new (std::nothrow) uint32_t[size_t(perBlock_)]());
    if (!block.keys) return false;
  }
  block.keys[size_t(p.index)] = keys_.Add(key, size);
  return block.keys[size_t(p.index)] != 0;
}

namespace {

constexpr int32_t kMaxPrefetchLevels = 5;

// The places a bisection of [first, last) probes in its next levels.
struct Probes {
  int32_t at[(1 << kMaxPrefetchLevels) - 1];
  int32_t count = 0;
};

// Collects the midpoints in the order a half-open bisection may need them, at most 2^levels - 1.
// For 0 to 8 and two levels these are 4, 2 and 6. The depth counts down to 0, so it must not start
// below it.
void CollectProbes(int32_t first, int32_t last, int32_t levels, Probes& probes) {
  if (levels == 0 || first >= last) return;
  const int32_t mid = first + (last - first) / 2;
  probes.at[probes.count++] = mid;
  CollectProbes(first, mid, levels - 1, probes);
  CollectProbes(mid + 1, last, levels - 1, probes);
}

}  // namespace

void SegArray::PrefetchSideKeys(int32_t b, int32_t first, int32_t last, int32_t levels) const {
  const Block& block = blocks_[size_t(b)];
  if (!block.keys) return;
  Probes probes;
  CollectProbes(first, last, std::min(levels, kMaxPrefetchLevels), probes);
  // The slots are requested first, all together, because the second loop has to read them to learn
  // where the keys lie.
  for (int32_t i = 0; i < probes.count; ++i) __builtin_prefetch(&block.keys[size_t(probes.at[i])]);
  for (int32_t i = 0; i < probes.count; ++i)
    if (const uint32_t place = block.keys[size_t(probes.at[i])]) __builtin_prefetch(keys_.At(place));
}

SegPos SegArray::End() const { return SegPos{blocksInUse_, 0}; }

// An empty array has no last element and gives End().
SegPos SegArray::Last() const {
  return blocksInUse_ == 0 ? End() : SegPos{blocksInUse_ - 1, blocks_[size_t(blocksInUse_) - 1].used - 1};
}

// Takes the place of an existing element. Behind the last one the result equals End(), which ends
// a walk.
SegPos SegArray::Next(SegPos p) const {
  if (p.index + 1 < blocks_[size_t(p.block)].used) return SegPos{p.block, p.index + 1};
  return SegPos{p.block + 1, 0};
}

}  // namespace zova
