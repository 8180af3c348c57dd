/*
 * Answers what a cluster's FAT entry says and how far a chain, free or bad stretch runs on, from a
 * table kept as run-length codes in blocks. Lookup finds the run that holds a cluster, loading its
 * block on first use or, without load, decoding it for that one answer. ChainNextRun clips a
 * request to the volume and passes it to ChainWalk, which joins runs across blocks. Lookups change
 * the shared scratch buffers and the hint, so calls on one object must not overlap, and the source
 * must outlive it.
 */
#include "fs/fat/fat_cache.h"

#include <algorithm>
#include <cstring>

#include "fs/fat/fat_table.h"

namespace zova {
namespace {

constexpr uint32_t kLowWordStep = 0x10000;
constexpr uint32_t kFirstCluster = 2;
// More copies than this are not looked at for a lost sector.
constexpr uint32_t kMaxFatCopies = 4;
// A sector of the table read again: once, without questions.
constexpr DevIoFlags kFatMendReadFlags = kIoNoStatusRuns | kIoQuiet;

}  // namespace

FatTableCache::FatTableCache(FatByteSource& source, const FatParams& params) : source_(source) { Select(params); }

// Frees first, because kept blocks and the hint belong to the old table's geometry.
void FatTableCache::Select(const FatParams& p) {
  Free();
  fatType_ = p.fatType;
  entriesPerBlock_ = FatEntriesPerBlock(fatType_);
  bytesPerBlock_ = FatBytesPerBlock(fatType_);
  clusterCount_ = p.clusterCount;
  highestCluster_ = clusterCount_ + 1;
  clusterBytes_ = uint64_t(p.bytesPerSector) * p.sectorsPerCluster;
  // Rounds up over highestCluster_ + 1 entries. With 1000 entries a block, a highest cluster of
  // 999 gives one block and 1000 gives two.
  blockCount_ = (highestCluster_ + entriesPerBlock_) / entriesPerBlock_;  // entries 0 and 1 count too
  fatPosition_ = -1;
  otherCopies_.clear();
  sectorBytes_ = p.bytesPerSector;
  const auto copyAt = [&](uint32_t copy) {
    const uint64_t firstSector = uint64_t(p.reservedSectors) + uint64_t(copy) * p.sectorsPerFat;
    return p.volumeStart + int64_t(firstSector * p.bytesPerSector);
  };
  if (p.fatUse < p.fatCount) fatPosition_ = copyAt(p.fatUse);
  // The copy in use is left out, and the others stay in disk order, the order in which
  // MendFromCopies tries them.
  for (uint32_t copy = 0; copy < p.fatCount && copy < kMaxFatCopies; ++copy)
    if (copy != p.fatUse) otherCopies_.push_back(copyAt(copy));
}

// New vectors give the memory back, which clear() would not. An empty blocks_ also tells Lookup
// and LoadBlock that nothing is loaded.
void FatTableCache::Free() {
  blocks_ = std::vector<Block>();
  raw_ = std::vector<uint8_t>();
  values_ = std::vector<uint32_t>();
  codes_ = std::vector<uint8_t>();
  hint_ = {};
}

uint64_t FatTableCache::CodeBytes() const {
  uint64_t total = 0;
  for (const Block& b : blocks_) total += b.codeBytes;
  return total;
}

// The last block may hold fewer entries. The block must be below blockCount_, or the subtraction
// wraps around.
uint32_t FatTableCache::BlockEntries(uint64_t block) const {
  const uint64_t first = block * entriesPerBlock_;
  return uint32_t(std::min<uint64_t>(entriesPerBlock_, highestCluster_ + 1 - first));
}

// Leaves the codes in codes_ and returns their length, where 0 stands for a block that is entirely
// free. The next call overwrites them.
size_t FatTableCache::ReadBlock(uint64_t block, DevIoFlags flags) {
  const uint32_t entries = BlockEntries(block);
  raw_.resize(bytesPerBlock_);
  values_.resize(entriesPerBlock_);
  codes_.resize(FatRunCodeCapacity(entriesPerBlock_));
  const std::span<uint8_t> bytes(raw_.data(), size_t(FatEntryBytes(fatType_, entries)));
  // The buffer is reused, so bytes a read leaves alone must not keep entries of an earlier block.
  std::fill(bytes.begin(), bytes.end(), 0);
  // Unreadable sectors hold what the device layer's fill policy put there.
  const int64_t offset = int64_t(block * bytesPerBlock_);
  if (source_.Read(fatPosition_ + offset, bytes, flags) != kDevOk) MendFromCopies(offset, bytes);
  for (uint32_t i = 0; i < entries; ++i) values_[i] = FatTableEntry(bytes, fatType_, i);
  return FatRunEncode(std::span<const uint32_t>(values_.data(), entries), block * entriesPerBlock_, codes_.data());
}

// Goes sector by sector: the copy in use once more, then the others until one can be read. If none
// can, the bytes of the first read stay. Reading into a separate buffer keeps a failed attempt out
// of the table.
void FatTableCache::MendFromCopies(int64_t offset, std::span<uint8_t> bytes) {
  if (sectorBytes_ == 0) return;
  std::vector<uint8_t> sector(sectorBytes_);
  for (size_t at = 0; at < bytes.size(); at += sectorBytes_) {
    const std::span<uint8_t> piece = bytes.subspan(at, std::min<size_t>(sectorBytes_, bytes.size() - at));
    const std::span<uint8_t> into(sector.data(), piece.size());
    if (source_.Read(fatPosition_ + offset + int64_t(at), into, kFatMendReadFlags) == kDevOk) {
      std::copy(into.begin(), into.end(), piece.begin());
      continue;
    }
    for (const int64_t copy : otherCopies_) {
      if (source_.Read(copy + offset + int64_t(at), into, kFatMendReadFlags) != kDevOk) continue;
      std::copy(into.begin(), into.end(), piece.begin());
      break;
    }
  }
}

void FatTableCache::LoadBlock(uint64_t block) {
  if (blocks_.empty()) blocks_.resize(size_t(blockCount_));
  Block& b = blocks_[size_t(block)];
  if (b.state != kNotLoaded) return;
  const size_t n = ReadBlock(block, kIoNone);
  if (n == 0) {
    b.state = kAllFree;
    return;
  }
  // Copies the codes at their exact length, since codes_ is sized for the worst case and reused by
  // the next block.
  b.codes = std::make_unique<uint8_t[]>(n);
  std::memcpy(b.codes.get(), codes_.data(), n);
  b.codeBytes = uint32_t(n);
  b.state = kCoded;
}

// Decodes forward from the block's start or the hint, so a hint helps only if its run starts at or
// before index. The index must lie within the block, as nothing else ends the loop. For a run of 5
// from entry 10, index 12 returns a count of 3.
FatLookup FatTableCache::FindRun(const uint8_t* codes, uint64_t block, uint32_t index, bool useHint) {
  size_t offset = 0;
  uint32_t start = 0;
  if (useHint && hint_.block == block && hint_.runStart <= index) {
    offset = hint_.codeOffset;
    start = hint_.runStart;
  }
  for (;;) {
    FatRun run;
    const size_t used = FatRunDecode(codes + offset, run);
    if (index < start + run.length) {
      if (useHint) hint_ = {block, offset, start};
      return {run.kind, run.value, uint64_t(start) + run.length - index};
    }
    offset += used;
    start += run.length;
  }
}

FatLookup FatTableCache::Lookup(uint64_t cluster, bool load) {
  const uint64_t block = cluster / entriesPerBlock_;
  const uint32_t index = uint32_t(cluster % entriesPerBlock_);
  if (!HasTable() || block >= blockCount_ || index >= BlockEntries(block))
    return {kFatRunFree, 0, UINT64_MAX - cluster};  // past the table
  const uint32_t entries = BlockEntries(block);
  const bool kept = !blocks_.empty() && blocks_[size_t(block)].state != kNotLoaded;
  if (load || kept) {
    LoadBlock(block);
    const Block& b = blocks_[size_t(block)];
    if (b.state == kAllFree) return {kFatRunFree, 0, uint64_t(entries - index)};
    return FindRun(b.codes.get(), block, index, true);
  }
  if (ReadBlock(block, kFatQuickReadFlags) == 0) return {kFatRunFree, 0, uint64_t(entries - index)};
  // These codes are temporary, so the hint, which holds offsets into kept codes, is neither used
  // nor changed.
  return FindRun(codes_.data(), block, index, false);
}

// Turns a raw entry into the next cluster, the end mark or kFatWalkInvalid for numbers outside 2
// to highestCluster_. On exFAT just the one value kFatChainEnd ends a chain.
uint64_t FatTableCache::ValueAfter(uint64_t raw) const {
  if (raw == kFatChainEnd) return kFatWalkEnd;
  // FAT12/16/32 end a chain with any of the eight end marks; mkfs.fat and
  // mtools write the lowest (0FFFFFF8h) after every FAT32 root.
  if (fatType_ != kFatTypeExfat && raw >= kFatEndMarkFirst) return kFatWalkEnd;
  return raw >= kFirstCluster && raw <= highestCluster_ ? raw : kFatWalkInvalid;
}

FatWalk FatTableCache::WalkLike(uint64_t start, uint64_t count, FatRunKind kind, uint64_t value, bool load) {
  uint64_t covered = 0;
  for (uint64_t c = start; covered < count;) {
    const FatLookup run = Lookup(c, load);
    if (run.kind != kind) break;
    const uint64_t n = std::min(run.count, count - covered);
    covered += n;
    c += n;
  }
  return {covered, value};
}

FatWalk FatTableCache::WalkChain(uint64_t start, uint64_t count, const FatLookup& first, bool load) {
  uint64_t covered = 0;
  uint64_t c = start;
  FatLookup run = first;
  for (;;) {
    const uint64_t n = std::min(run.count, count - covered);
    covered += n;
    c += n;
    // Inside a run each cluster links to the next. From a run of clusters 5 to 9 that leads on to
    // 20, a count of 3 returns 8 as the next cluster.
    if (n < run.count) return {covered, ValueAfter(c)};  // stopped inside the run
    // A value other than c is a jump, which ends the contiguous stretch. If it equals c, the run
    // merely stopped there, as at a block's edge, and the walk goes on.
    if (covered == count || run.value != c) return {covered, ValueAfter(run.value)};
    run = Lookup(c, load);
    if (run.kind == kFatRunFree || run.kind == kFatRunBad) return {covered, ValueAfter(c)};
  }
}

FatWalk FatTableCache::ChainWalk(uint64_t start, uint64_t count, FatWalkMode mode, bool load) {
  if (!HasTable()) {
    if (mode == FatWalkMode::kFree || mode == FatWalkMode::kAutomatic) return {count, kFatWalkFree};
    return {};
  }
  const FatLookup first = Lookup(start, load);
  // Automatic mode takes on the kind of the first cluster and then walks as if asked for that
  // kind.
  if (mode == FatWalkMode::kAutomatic)
    mode = first.kind == kFatRunFree  ? FatWalkMode::kFree
           : first.kind == kFatRunBad ? FatWalkMode::kBad
                                      : FatWalkMode::kChain;
  switch (mode) {
    case FatWalkMode::kFree:
      return WalkLike(start, count, kFatRunFree, kFatWalkFree, load);
    case FatWalkMode::kBad:
      return WalkLike(start, count, kFatRunBad, kFatWalkBad, load);
    default:
      if (first.kind == kFatRunFree) return {0, kFatWalkFree};
      if (first.kind == kFatRunBad) return {0, kFatWalkBad};
      return WalkChain(start, count, first, load);
  }
}

FatWalk FatTableCache::ChainNextRun(uint64_t start, uint64_t count, FatWalkMode mode, bool load) {
  if (start > highestCluster_) return {};
  const uint64_t room = highestCluster_ - start + 1;
  // A count of 0 asks for as much as the volume has. The room includes start itself: from 98 to a
  // highest cluster of 100 there are 3.
  if (count == 0 || count > room) count = room;
  return ChainWalk(start, count, mode, load);
}

int64_t FatTableCache::FindFreeByLowWord(uint32_t cluster, uint64_t size) {
  // Rounds up to whole clusters, at least one: 5000 bytes in clusters of 4096 need 2.
  const uint64_t needed = clusterBytes_ ? std::max<uint64_t>(1, (size + clusterBytes_ - 1) / clusterBytes_) : 1;
  uint64_t c = cluster & (kLowWordStep - 1);
  // Clusters 0 and 1 do not exist, so the low words 0 and 1 first occur at 0x10000 and 0x10001.
  if (c < kFirstCluster) c += kLowWordStep;
  // Tries the clusters with this low word in ascending order. ChainNextRun clips at the volume's
  // end, so a stretch too short there is not accepted.
  for (; c <= highestCluster_; c += kLowWordStep)
    if (ChainNextRun(c, needed, FatWalkMode::kFree, true).clusters >= needed) return int64_t(c);
  return -1;
}

}  // namespace zova
