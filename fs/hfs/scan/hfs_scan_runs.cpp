/*
 * Turns B-tree nodes found on the device into runs, each a stretch of equally sized nodes at one
 * phase, and keeps them in a sorted set. FindNodes tests the 512-byte units of a block and hands a
 * hit to BuildRun, which looks for a known run and otherwise follows the nodes backward, then
 * forward. Both directions pass every node through Take, which sends catalog leaves to
 * LeafRecords. The file records there raise the run's counters, add its references and vote for a
 * block size, which BuildRun settles before it inserts the run. The two scans share the buffer
 * chunk_, so their order matters.
 */
#include "fs/hfs/scan/hfs_scan_runs.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/mem.h"
#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_format.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

// A node search needs room for the smallest catalog node.
constexpr uint32_t kSearchFloor = 4096;
constexpr uint32_t kSearchStep = 512;
constexpr uint32_t kLeafTableFloor = 22;
constexpr uint32_t kLogicalSizeLimit = 0x3FFFFFFF;
constexpr int32_t kExtensionRoom = 32;
constexpr uint32_t kVoteClearLead = 8;
constexpr uint32_t kVoteDominance = 16;
constexpr uint16_t kVoteCeiling = 0xFFFF;
constexpr uint32_t kUnitBytes = 512;

// Two runs can meet or overlap node by node only if node size and phase agree; BuildRun ignores
// neighbours on other tracks.
bool SameTrack(const HfsScanRun& r, uint32_t nodeSize, uint16_t phase) {
  return r.nodeSize == nodeSize && r.phase == phase;
}

// (node size, phase, position) of a below (b's).
bool RunBelow(const HfsScanRun& a, uint32_t nodeSize, uint16_t phase, int64_t position) {
  if (a.nodeSize != nodeSize) return a.nodeSize < nodeSize;
  if (a.phase != phase) return a.phase < phase;
  return a.position < position;
}

}  // namespace

// The offset of a position within the grid of its node size: 0x10200 with nodes of 4096 gives 512.
// The second modulo keeps a negative position in range, and a node size of 0, as in a gap run of a
// log, gives 0 instead of a division by zero.
uint16_t HfsRunPhase(int64_t position, uint32_t nodeSize) {
  if (nodeSize == 0) return 0;
  const int64_t b = nodeSize;
  return uint16_t(((position % b) + b) % b);
}

// ---- the run set -------------------------------------------------------------

HfsScanRunSet::~HfsScanRunSet() { Clear(); }

// The set owns the reference arrays of its runs, and they must be freed by hand before the vector
// drops the entries.
void HfsScanRunSet::Clear() {
  for (HfsScanRun& r : runs_) MemFreeAndNil(r.references);
  runs_.clear();
  runs_.shrink_to_fit();
  index_.clear();
  index_.shrink_to_fit();
  current = 0;
}

void HfsScanRunSet::Reserve(size_t count) {
  if (count <= runs_.capacity()) return;
  const size_t steps = (count + kHfsRunStep - 1) / kHfsRunStep * kHfsRunStep;
  runs_.reserve(steps);
  index_.reserve(steps);
}

// The first slot whose run is not below the key, or the slot count if there is none. Among runs of
// equal key it is the first one, so inserting there puts the newer run in front.
int32_t HfsScanRunSet::LowerBound(uint32_t nodeSize, uint16_t phase, int64_t position) const {
  int32_t lower = 0, upper = int32_t(index_.size());
  while (lower < upper) {
    const int32_t mid = lower + (upper - lower) / 2;
    if (RunBelow(runs_[size_t(index_[size_t(mid)])], nodeSize, phase, position))
      lower = mid + 1;
    else
      upper = mid;
  }
  return lower;
}

// The run is appended and only the index shifts, so run numbers handed out earlier stay valid. The
// references pointer is copied, not the array: from here on the set owns it and the caller must
// not free it.
int32_t HfsScanRunSet::Insert(const HfsScanRun& run, int32_t slot) {
  Reserve(runs_.size() + 1);
  const int32_t n = int32_t(runs_.size());
  runs_.push_back(run);
  slot = std::clamp(slot, 0, int32_t(index_.size()));
  index_.insert(index_.begin() + slot, n);
  return n;
}

// Leaves the index empty: RebuildIndex has to follow before Sorted or LowerBound is used again.
// References of runs cut off are freed first, as the vector would only drop the pointers.
void HfsScanRunSet::Resize(int32_t count) {
  count = std::max(count, 0);
  for (size_t n = size_t(count); n < runs_.size(); ++n) MemFreeAndNil(runs_[n].references);
  Reserve(size_t(count));
  runs_.resize(size_t(count));
  index_.clear();
}

// Derives the phases anew from position and node size, since the sort order depends on them, then
// sorts all run numbers.
void HfsScanRunSet::RebuildIndex(const std::function<void(int32_t run)>& tick) {
  index_.clear();
  index_.reserve(runs_.capacity());
  for (int32_t n = 0; n < Count(); ++n) {
    if (tick) tick(n);
    HfsScanRun& r = runs_[size_t(n)];
    r.phase = HfsRunPhase(r.position, r.nodeSize);
    index_.push_back(n);
  }
  // One sort, not an insert per run: a log may list a million runs of one key.
  std::sort(index_.begin(), index_.end(), [this](int32_t a, int32_t b) {
    const HfsScanRun &x = runs_[size_t(a)], &y = runs_[size_t(b)];
    if (RunBelow(x, y.nodeSize, y.phase, y.position)) return true;
    // Of equal keys the higher number comes first, the order that repeated Insert calls at
    // LowerBound produce, so a loaded set gets the same index as the one saved.
    return a > b && !RunBelow(y, x.nodeSize, x.phase, x.position);
  });
}

// ---- what leaf records tell ----------------------------------------------------

uint32_t HfsVotedBlockSize(const HfsBlockVotes& votes) {
  // A tie keeps the smaller shift, but then the runner-up equals the winner and the tests below
  // refuse the result.
  int32_t best = 0;
  for (int32_t s = 1; s < kHfsBlockShifts; ++s)
    if (votes[size_t(s)] > votes[size_t(best)]) best = s;
  const uint32_t highest = votes[size_t(best)];
  uint32_t second = 0;
  for (int32_t s = 0; s < kHfsBlockShifts; ++s)
    if (s != best) second = std::max<uint32_t>(second, votes[size_t(s)]);
  // Without opposition a single vote is enough. Against one stray vote 8 are needed, against more
  // at least 16 times the runner-up: 32 votes for shift 3 against 2 give 4096, 31 against 2 give 0
  // (undecided).
  if (highest == 0) return 0;
  if (second == 1 && highest < kVoteClearLead) return 0;
  if (second >= 2 && highest < kVoteDominance * second) return 0;
  return kUnitBytes << best;
}

// Finds the shift at which the size needs exactly this many blocks. For 10000 bytes in 3 blocks,
// 2048 is too small (6144), while 4096 holds them (12288) and two blocks would not (8192), so the
// shift is 3. For 4000 bytes, 2048 is the first that fits, but two blocks would do, hence -1.
int32_t HfsFileBlockShift(uint64_t logicalSize, uint32_t totalBlocks) {
  // One block fits every block size large enough, so it tells nothing; an empty fork has no size
  // to compare.
  if (totalBlocks < 2) return -1;
  for (int32_t s = 0; s < kHfsBlockShifts; ++s) {
    const unsigned __int128 block = uint64_t(kUnitBytes) << s;
    if (totalBlocks * block < logicalSize) continue;
    // A size that leaves the last block empty says nothing.
    return (totalBlocks - 1) * block >= logicalSize ? -1 : s;
  }
  return -1;
}

// Reads the big-endian name from its end to the last dot and returns the length of what follows, 0
// if there is none. The result keeps its case and gets no terminator; out needs room for the
// smaller of longest and 32 characters.
int32_t HfsNameExtension(const uint8_t* key, uint32_t keyBytes, int32_t longest, char* out) {
  if (keyBytes < kHfsKeyName) return 0;
  const uint32_t keyLength = LoadBe16(key);
  const uint32_t n = LoadBe16(key + kHfsKeyNameLength);
  // Both the key's own length and the bytes at hand must cover the name before any character is
  // read.
  if (n >= 256 || n < 2 || keyLength < 2 * n + kHfsMinCatalogKey || kHfsKeyName + 2 * n > keyBytes) return 0;
  const int32_t limit = std::min({longest, kExtensionRoom, int32_t(n) - 1});
  char taken[kExtensionRoom];
  int32_t count = 0;
  // Stops before index 0, so a leading dot is no separator. The characters arrive in reverse:
  // "a.gz" collects "zg", which is turned round on the way out.
  for (uint32_t i = n - 1; i > 0; --i) {
    const uint16_t c = LoadBe16(key + kHfsKeyName + 2 * i);
    if (c == '.') {
      if (count == 0) return 0;
      for (int32_t j = 0; j < count; ++j) out[j] = taken[count - 1 - j];
      return count;
    }
    if (c >= 0x80 || count >= limit) return 0;
    taken[count++] = char(c);
  }
  return 0;
}

// ---- the builder -------------------------------------------------------------

uint32_t HfsRunBuilder::ChunkCapacity(uint32_t nodeSize) const {
  // Whole nodes only, and at least one even if the scan buffer is smaller than a node; the refill
  // in ForwardScan relies on that to make progress.
  const uint64_t most = std::min<uint64_t>(state_.run.scanBufferSize, uint64_t(kHfsRunChunkNodes) * nodeSize);
  return std::max<uint32_t>(nodeSize, uint32_t(most / nodeSize * nodeSize));
}

// Returns the block shift the file votes for, or -1 for no vote, while counting the file and
// adding its reference to the run as side effects. Empty files are counted too, but give nothing
// else.
int32_t HfsRunBuilder::FileRecord(const uint8_t* node, uint32_t offset, uint32_t keyLength, uint32_t table,
                                  HfsScanRun& run) {
  const uint32_t d = offset + 2 + keyLength;
  if (d + kHfsFileRecordBytes > table || int16_t(LoadBe16(node + d)) != kHfsRecordFile) return -1;
  ++run.fileCount;
  const HfsFork fork = HfsParseFork(node + d + kHfsRecDataFork);
  if (fork.totalBlocks == 0) return -1;
  const int32_t shift = HfsFileBlockShift(fork.logicalSize, fork.totalBlocks);
  for (const HfsExtentDescriptor& e : fork.extents) {
    if (e.startBlock == 0 || e.blockCount == 0) break;
    run.highestStartBlock = std::max(run.highestStartBlock, e.startBlock);
  }
  if (fork.extents[0].blockCount == 0) return shift;
  char extension[kExtensionRoom];
  const int32_t longest = state_.extIndex.longestRest + kRawExtKeyChars;
  const int32_t length = HfsNameExtension(node + offset, keyLength + 2, longest, extension);
  if (length <= 0) return shift;
  const int32_t entry = RawExtLookup(state_, extension, length, false);
  if (entry < 0) return shift;
  // A size of 0 or from the limit on is recorded as 0; the reference itself is still added, keyed
  // by the file's first block.
  const uint32_t size = fork.logicalSize > 0 && fork.logicalSize < kLogicalSizeLimit ? uint32_t(fork.logicalSize) : 0;
  RawExtFileAdd(state_, run.references, run.referenceCount, KeyRec{fork.extents[0].startBlock, size, int16_t(entry)});
  return shift;
}

// Walks the offset table, which grows down from the node's end: t is the slot of record i, keyEnd
// the end of the last accepted key. An offset below keyEnd or a key running past t is skipped
// without ending the walk.
void HfsRunBuilder::LeafRecords(const uint8_t* node, uint32_t nodeSize, HfsScanRun& run, HfsBlockVotes& votes) {
  const uint32_t records = LoadBe16(node + kHfsNdRecords);
  if (LoadBe16(node + nodeSize - 2) != kHfsFirstRecordOffset || records == 0) return;
  uint32_t t = nodeSize - 2;
  uint32_t keyEnd = kHfsFirstRecordOffset;
  int32_t shift = -1;
  uint32_t voters = 0;
  bool mixed = false;
  for (uint32_t i = 0;; ++i) {
    const uint32_t o = LoadBe16(node + t);
    if (o >= keyEnd && o + 2 <= t) {
      const uint32_t k = LoadBe16(node + o);
      if (k >= kHfsMinCatalogKey && k <= kHfsMaxCatalogKey && o + 2 + k <= t) {
        const int32_t s = FileRecord(node, o, k, t, run);
        if (s >= 0) {
          if (voters == 0) shift = s;
          mixed = mixed || s != shift;
          ++voters;
        }
        keyEnd = o + 2 + k;
      }
    }
    if (!(i + 1 < records && keyEnd + 2 < t && t >= kLeafTableFloor)) break;
    t -= 2;
  }
  // A leaf votes only if its voting files agree: shifts 3, 3, 3 add three votes to shift 3, while
  // 3, 3, 2 add none. The counter stops at 65535 instead of wrapping.
  if (voters == 0 || mixed) return;
  uint16_t& counter = votes[size_t(shift)];
  counter = uint16_t(std::min<uint32_t>(kVoteCeiling, counter + voters));
}

// Judges one node and tells whether the scan should go on. The caller keeps empty and bad between
// calls; they count misses since the last good node.
bool HfsRunBuilder::Take(HfsScanRun& run, const uint8_t* node, uint32_t available, uint32_t& empty, uint32_t& bad,
                         HfsBlockVotes& votes, bool backward, int64_t at) {
  uint32_t size = run.nodeSize;
  const int kind = HfsCheckBtreeNode(node, available, size);
  if (kind == kHfsNodeOther) {
    ++empty;
  } else if (kind < 0 || size != run.nodeSize) {
    ++bad;
  } else {
    if (kind == kHfsNodeCatalogLeaf) LeafRecords(node, run.nodeSize, run, votes);
    // Misses join the run only when a good node follows: a node, two misses and a node count as 4,
    // while misses at the end are left out. This keeps position plus nodeCount times nodeSize
    // equal to the run's end in both directions.
    run.nodeCount += empty + bad + 1;
    if (backward) run.position = at;
    empty = bad = 0;
  }
  return empty < kHfsRunEmptyLimit && bad < kHfsRunBadLimit;
}

// Walks from the run's start toward lower positions, with u the end of the next node to test. No
// node starting below limit is taken. It overwrites chunk_, so the node given to BuildRun must lie
// in other memory.
void HfsRunBuilder::BackwardScan(HfsScanRun& run, int64_t limit, HfsBlockVotes& votes) {
  const int64_t b = run.nodeSize;
  const int64_t sector = std::max<uint32_t>(state_.sectorBytes, 1);
  const uint32_t capacity = ChunkCapacity(run.nodeSize);
  int64_t u = run.position;
  int64_t chunkStart = u, chunkEnd = u;
  uint32_t empty = 0, bad = 0;
  for (;;) {
    if (u - b < limit) return;
    if (!(chunkStart <= u - b && u <= chunkEnd)) {
      int64_t size = std::min<int64_t>(capacity, u);
      if (u - size + b <= limit) {
        if (u <= limit) return;
        // Near the limit the read is cut to the nodes still wanted, rounded up to a whole node; if
        // that would begin before the device, it is rounded down instead.
        size = (u - limit + b - 1) / b * b;
        if (size > u) size = u / b * b;
      }
      size = size / b * b / sector * sector;
      if (size <= 0) return;
      if (progress_) progress_(run.nodeCount);
      chunk_.resize(capacity);
      const int64_t from = u - size;
      uint32_t done = read_(from, chunk_.data(), uint32_t(size), false);
      // Completed from its end backward, sector by sector, down to what the
      // read delivered; what stays unread is zero.
      for (int64_t s = size - sector; s >= int64_t(done); s -= sector) {
        if (read_(from + s, chunk_.data() + s, uint32_t(sector), true) < sector) {
          std::memset(chunk_.data() + done, 0, size_t(s + sector - done));
          break;
        }
      }
      chunkStart = from;
      chunkEnd = u;
    }
    const int64_t at = u - b;
    u = at;
    if (!Take(run, chunk_.data() + (at - chunkStart), uint32_t(chunkEnd - at), empty, bad, votes, true, at)) return;
  }
}

// Starts in the caller's data and turns to chunk_ once a node sticks out of the window. The part
// of that node already at hand is kept and only the rest is read.
void HfsRunBuilder::ForwardScan(HfsScanRun& run, const uint8_t* node, uint32_t available, int64_t position,
                                int64_t limit, HfsBlockVotes& votes) {
  const int64_t b = run.nodeSize;
  const uint8_t* window = node;
  int64_t windowStart = position;
  int64_t windowEnd = windowStart + available;
  uint32_t empty = 0, bad = 0;
  for (int64_t q = position; q + b <= limit; q += b) {
    if (q + b > windowEnd) {
      const uint32_t capacity = ChunkCapacity(run.nodeSize);
      const uint32_t keep = uint32_t(std::max<int64_t>(0, windowEnd - q));
      const uint32_t want = uint32_t(std::min<int64_t>(capacity, limit - q));
      if (chunk_.size() < capacity) {
        // The window may lie in the chunk itself.
        std::vector<uint8_t> grown(capacity);
        // Copied before the swap, because the window may still point into the old buffer.
        std::memcpy(grown.data(), window + (q - windowStart), keep);
        chunk_.swap(grown);
      } else {
        std::memmove(chunk_.data(), window + (q - windowStart), keep);
      }
      if (progress_) progress_(run.nodeCount);
      const uint32_t done = want > keep ? read_(q + keep, chunk_.data() + keep, want - keep, false) : 0;
      // Zeroing what a short read left out keeps older chunk contents from being taken for nodes.
      std::memset(chunk_.data() + keep + done, 0, want - keep - done);
      window = chunk_.data();
      windowStart = q;
      windowEnd = q + want;
    }
    if (!Take(run, window + (q - windowStart), uint32_t(windowEnd - q), empty, bad, votes, false, q)) return;
  }
}

// Returns the number of the run holding the node, building it if no known run does. Neighbours on
// the same track bound both scans, so a new run stops at the next one's start and at the previous
// one's end.
int32_t HfsRunBuilder::BuildRun(const uint8_t* node, uint32_t nodeSize, uint32_t available, int64_t stretch,
                                int64_t position) {
  const uint16_t phase = HfsRunPhase(position, nodeSize);
  const int32_t slot = runs_.LowerBound(nodeSize, phase, position);
  int64_t forwardLimit = state_.deviceBytes;
  int64_t backwardLimit = 0;
  if (slot < runs_.Count()) {
    const int32_t n = runs_.Sorted(slot);
    const HfsScanRun& next = runs_.At(n);
    if (SameTrack(next, nodeSize, phase)) {
      if (next.position == position) return n;
      if (next.position < position + int64_t(available)) available = uint32_t(next.position - position);
      forwardLimit = next.position;
    }
  }
  if (slot > 0) {
    const int32_t r = runs_.Sorted(slot - 1);
    const HfsScanRun& previous = runs_.At(r);
    if (SameTrack(previous, nodeSize, phase)) {
      const int64_t end = previous.position + int64_t(nodeSize) * previous.nodeCount;
      if (previous.position < position && position < end) return r;
      backwardLimit = end;
    }
  }
  // A node this far beyond stretch is not followed backward; equal limit and position skip the
  // backward scan.
  if (position >= stretch + int64_t(kHfsRunChunkNodes) * nodeSize) backwardLimit = position;
  HfsScanRun run;
  run.position = position;
  run.nodeSize = uint16_t(nodeSize);
  run.phase = phase;
  HfsBlockVotes votes{};
  if (backwardLimit < position) BackwardScan(run, backwardLimit, votes);
  // The backward scan may have moved the run's start; the forward one goes
  // on from the node found.
  ForwardScan(run, node, available, position, forwardLimit, votes);
  run.blockSize = HfsVotedBlockSize(votes);
  // The slot found at the start still fits: the backward scan moves by whole nodes, which keeps
  // the phase, and not past the previous run's end. The set must therefore not change during the
  // scans.
  return runs_.Insert(run, slot);
}

// With held given, nothing is built: the search stops at the first node and stores its offset, or
// available if there is none, so that a later call can resume with from. Without it, the result
// tells whether any node went to BuildRun.
bool HfsRunBuilder::FindNodes(const uint8_t* data, uint32_t available, int64_t stretch, int64_t block, uint32_t from,
                              uint32_t* held) {
  bool built = false;
  if (held) *held = available;
  for (uint32_t offset = from; offset < available && available - offset >= kSearchFloor; offset += kSearchStep) {
    const int64_t p = block + offset;
    if (runs_.current < runs_.Count()) {
      const HfsScanRun& r = runs_.At(runs_.current);
      // Nodes already covered by the current run are skipped: a run at 0x10000 with 3 nodes of
      // 4096 covers 0x10000, 0x11000 and 0x12000, while units between those starts are still
      // tested. Gap runs of a log have node size 0, which must not reach the modulo.
      if (r.nodeSize != 0 && p >= r.position && (p - r.position) % r.nodeSize == 0 &&
          (p - r.position) / r.nodeSize < int64_t(r.nodeCount))
        continue;
    }
    // Only a header, index or leaf node is taken: the kind byte rules out
    // most units of other data before the check.
    const int8_t kind = int8_t(data[offset + kHfsNdKind]);
    if (kind != kHfsKindHeader && kind != kHfsKindIndex && kind != kHfsKindLeaf) continue;
    uint32_t nodeSize = 0;
    if (HfsCheckBtreeNode(data + offset, available - offset, nodeSize) <= 0) continue;
    if (held) {
      *held = offset;
      return built;
    }
    runs_.current = BuildRun(data + offset, nodeSize, available - offset, stretch, p);
    built = true;
  }
  return built;
}

}  // namespace zova
