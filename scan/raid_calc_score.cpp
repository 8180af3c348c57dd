/*
 * Scores the RAID configurations against a buffer of the view and counts a hit for the one that
 * fits best. RaidCalcProcessBlock sizes the scratch tables and hands the buffer to a Scorer; Block
 * cuts it into whole rows, Shifts sets the stripe size and data start, Types runs through layouts,
 * delays, offsets and orders, and Chain adds up the border distances of one configuration.
 * Candidate keeps the best so far, and CommitWinner or Undecided closes the test. The methods
 * share RaidCalcWork, whose samples and distances are valid by generation stamp, so data and unit
 * must be set before NewGeneration, and that must run before a distance is asked for.
 */
#include "scan/raid_calc_score.h"

#include <algorithm>
#include <span>

#include "scan/raid_calc_rank.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;
// A unit smaller than this holds no run of records worth following.
constexpr uint32_t kMinRecordUnit = 1024;
// A record number as the samples keep it.
constexpr uint32_t kRecordNumberMask = 0x7FFFFFFF;
constexpr uint32_t kUniformDivisor = 255;
constexpr uint32_t kUnusableShare = 8;  // within unit/8 of uniform: no signal

// One end of a border: the unit and the position (row x m + disk).
struct Block {
  // A negative row means that there is no previous block to compare with.
  int32_t row = -1;
  int32_t disk = -1;
};

// comparisons counts borders with two usable units, pairs those that touch numbered records, and
// mismatches the pairs whose numbers do not run on.
struct Counters {
  int64_t mismatches = 0;
  int64_t pairs = 0;
  int64_t comparisons = 0;
};

class Scorer {
 public:
  Scorer(RaidCalc& calc, const RaidCalcView& view) : c_(calc), s_(calc.space), w_(calc.work), view_(view) {}

  void Block(const uint8_t* buffer, uint32_t valid, uint32_t capacity, int64_t sector);

 private:
  RaidCalcSample* Sample(int32_t unit);
  bool Unusable(int32_t unit) { return Sample(unit)->unusable; }
  uint32_t PairDistance(Counters& n, ::zova::Block later, ::zova::Block earlier);
  bool FindVaryingRows(int32_t k, int32_t& first, int32_t& last);
  // A new stripe size or shift: the pair distances go, the samples too
  // unless they are the same pieces of the same bytes.
  void NewGeneration();
  void Shifts(const uint8_t* rowData, int64_t rowSector, int32_t stripeIndex);
  void Types(int32_t stripeIndex, uint32_t stripe, int64_t r0, int64_t offStripes, uint32_t shift, int32_t k,
             int32_t first, int32_t last);
  // The chain of one configuration: its sum and counters.
  int64_t Chain(const RaidCalcTypeSet& type, int32_t delay, int32_t order, int64_t cp, int64_t cycle, int32_t k,
                int32_t first, int32_t last, Counters& n);
  // False: the candidate list is full and the orders stop.
  bool Candidate(int32_t index, int64_t sum, const Counters& n);
  bool CommitWinner();
  void Undecided(int32_t group);

  RaidCalc& c_;
  RaidCalcSpace& s_;
  RaidCalcWork& w_;
  const RaidCalcView& view_;
  // A Scorer lives for one buffer, so this starts false; one won test is enough to set it.
  bool blockDecided_ = false;
};

// Raising a generation drops all entries of a table without clearing it. Stamp 0 stands for an
// entry not yet written, so on wrap-around the stamps are cleared and the count restarts at 1.
void Scorer::NewGeneration() {
  if (++w_.pairGeneration == 0) {
    std::fill(w_.pairStamp.begin(), w_.pairStamp.end(), 0);
    w_.pairGeneration = 1;
  }
  // Stripe sizes above the sample size share one unit, so at the same data start their samples can
  // be used again. Pair distances cannot, as their keys count rows of the stripe size.
  if (w_.sampleData == w_.data && w_.sampleUnit == w_.unit) return;
  w_.sampleData = w_.data;
  w_.sampleUnit = w_.unit;
  if (++w_.sampleGeneration == 0) {
    std::fill(w_.sampleStamp.begin(), w_.sampleStamp.end(), 0);
    w_.sampleGeneration = 1;
  }
  w_.samplesUsed = 0;
}

// Fills the sample on first use in a generation. The pointer lasts until a later call grows the
// vector.
RaidCalcSample* Scorer::Sample(int32_t unit) {
  if (w_.sampleStamp[size_t(unit)] == w_.sampleGeneration) return &w_.samples[size_t(w_.sampleSlot[size_t(unit)])];
  if (w_.samplesUsed >= int32_t(w_.samples.size())) w_.samples.emplace_back();
  const int32_t slot = w_.samplesUsed++;
  RaidCalcFillSample(w_.samples[size_t(slot)], w_.data + size_t(unit) * w_.unit, w_.unit, s_.records);
  w_.sampleStamp[size_t(unit)] = w_.sampleGeneration;
  w_.sampleSlot[size_t(unit)] = slot;
  return &w_.samples[size_t(slot)];
}

uint32_t Scorer::PairDistance(Counters& n, ::zova::Block later, ::zova::Block earlier) {
  const int32_t m = view_.members;
  const int64_t p = int64_t(m) * earlier.row + earlier.disk;
  const int64_t q = int64_t(m) * later.row + later.disk;
  const int64_t span = q - p;
  int64_t key = -1;
  // Only near pairs are cached; a pair further apart is worked out each time.
  if (span != 0 && span > -2 * m && span < 2 * m) {
    // Adding 2m keeps the span part within 1 to 4m - 1, so no two pairs share a key. With m = 4,
    // row 1 disk 2 (p = 6) followed by row 2 disk 0 (q = 8) gives 6 * 16 + 8 + 2 = 106.
    key = p * 4 * m + 2 * m + span;
    if (key < 0 || key >= int64_t(w_.pairStamp.size())) key = -1;
  }
  // A cached distance must raise the same counters as a fresh one, since each configuration brings
  // its own.
  if (key >= 0 && w_.pairStamp[size_t(key)] == w_.pairGeneration) {
    ++n.comparisons;
    if (w_.pairMft[size_t(key)]) {
      ++n.pairs;
      if (w_.pairDistance[size_t(key)] != 0) ++n.mismatches;
    }
    return w_.pairDistance[size_t(key)];
  }
  // The last unit of the earlier block meets the first unit of the later one. With 8 units per
  // chunk and 4 per stripe, row 0 of disk 2 ends at unit 19 and row 1 of disk 0 starts at unit 4.
  const int32_t e = w_.unitsPerStripe * (earlier.row + 1) + w_.unitsPerChunk * earlier.disk - 1;
  const int32_t l = w_.unitsPerChunk * later.disk + w_.unitsPerStripe * later.row;
  // A border without signal raises no counter, so it does not pull the average down. Both samples
  // exist after this test, so the two references below cannot be left dangling by a growing
  // vector.
  if (Unusable(e) || Unusable(l)) return 0;
  const RaidCalcSample& a = *Sample(e);
  const RaidCalcSample& b = *Sample(l);
  uint32_t distance = 0;
  bool mft = false;
  // The later record must lie where the earlier run would put it. With 16384-byte units and
  // two-sector records, record 100 at sector 0 calls for record 116 at sector 0 of the next unit:
  // 2 * 16 * 512 = 16384.
  const bool aligned = s_.ntfsMft && !a.runBroken && !b.runBroken && a.record >= 0 && b.record > a.record &&
                       a.sectorsPerRecord == b.sectorsPerRecord &&
                       (int64_t(a.recordSector) + int64_t(a.sectorsPerRecord) * (b.record - a.record)) * kSector ==
                           int64_t(b.recordSector) * kSector + w_.unit;
  if (aligned) {
    mft = true;
  } else {
    // A record on one side is enough to make this an MFT border.
    mft = s_.ntfsMft && (a.record >= 0 || b.record >= 0);
    // Two pieces of the MFT look alike in any order: where their record
    // numbers do not run on, the layout leaves the records unreadable, and
    // that is the worst a border can be.
    if (mft) {
      ++n.mismatches;
      distance = w_.unit;
    } else {
      distance = RaidCalcHistogramDistance(b, a);
    }
  }
  if (key >= 0) {
    w_.pairStamp[size_t(key)] = w_.pairGeneration;
    w_.pairDistance[size_t(key)] = distance;
    w_.pairMft[size_t(key)] = mft ? 1 : 0;
  }
  ++n.comparisons;
  if (mft) ++n.pairs;
  return distance;
}

// A row in which all ordered pairs of members are equally far apart, as with zeros or noise,
// cannot favour an order. The counters are thrown away, but the distances stay cached for Chain.
bool Scorer::FindVaryingRows(int32_t k, int32_t& first, int32_t& last) {
  const int32_t m = view_.members;
  auto varies = [&](int32_t row) {
    Counters discarded;
    bool have = false;
    uint32_t previous = 0;
    for (int32_t a = 0; a < m; ++a)
      for (int32_t b = 0; b < m; ++b) {
        if (a == b) continue;
        const uint32_t d = PairDistance(discarded, {row, b}, {row, a});
        if (have && d != previous) return true;
        previous = d;
        have = true;
      }
    return false;
  };
  first = -1;
  for (int32_t i = 0; i < k && first < 0; ++i)
    if (varies(i)) first = i;
  if (first < 0) return false;
  last = k - 1;
  for (int32_t i = k - 1; i > first; --i)
    if (varies(i)) {
      last = i;
      break;
    }
  return true;
}

// Walks the data blocks in logical order from row first, with cp as the place in the rotation
// cycle.
int64_t Scorer::Chain(const RaidCalcTypeSet& type, int32_t delay, int32_t order, int64_t cp, int64_t cycle,
                      int32_t k, int32_t first, int32_t last, Counters& n) {
  const int32_t m = view_.members, cols = type.dataBlocks / type.rows;
  int64_t sum = 0;
  ::zova::Block previous;
  for (int32_t i = first; i < k; ++i, cp = (cp + 1) % cycle) {
    for (int32_t j = 0; j < cols; ++j) {
      // With 12 data blocks in 4 rows cols is 3; at delay 2, cp 5 lies in pattern row 2, and j = 1
      // gives block 7.
      const int64_t e = (int64_t(cols) * (cp / delay) + j) % type.dataBlocks;
      const int32_t v = type.slotOf[size_t(e)];
      const int32_t disk = v < 0 ? -1 : RaidCalcOrderEntry(s_, order, v % s_.n);
      if (disk < 0 || disk >= m || view_.nullMember[size_t(disk)]) {
        // A missing or null member breaks the chain, so the blocks on its two sides are not
        // compared with each other.
        previous = {};
        continue;
      }
      if (previous.row < 0 || int64_t(m) * (previous.row + 1) > w_.sampleUnits) {
        previous = {i, disk};
        continue;
      }
      // The border that leaves row last still counts; the walk ends at the next one.
      if (previous.row > last) return sum;
      sum += PairDistance(n, {i, disk}, previous);
      previous = {i, disk};
    }
  }
  return sum;
}

// Ranks by the share of mismatched pairs first and by average distance second. Ratios are compared
// by cross-multiplying in 128 bits, which avoids rounding and overflow.
bool Scorer::Candidate(int32_t index, int64_t sum, const Counters& n) {
  const int64_t c = n.comparisons, a = n.mismatches, b = n.pairs;
  if (c <= 0) return true;
  std::vector<int32_t>& list = w_.candidates;
  if (!list.empty()) {
    using Wide = __int128;
    const int64_t s1 = w_.firstSum, c1 = w_.firstCount, a1 = w_.firstMismatches, b1 = w_.firstPairs;
    // 2 mismatches in 10 pairs beat 3 in 10, as 10 * 2 < 10 * 3, whatever the distances are.
    if (b > a && (b1 == 0 || Wide(b1) * a < Wide(b) * a1)) {
      list.clear();
    } else if (b1 > a1 && (b == 0 || Wide(b1) * a > Wide(b) * a1)) {
      // With equal shares, a sum of 1000 over 4 borders beats 900 over 3, as 3 * 1000 < 4 * 900.
      return true;
    } else if (Wide(c1) * sum < Wide(c) * s1) {
      list.clear();
    } else if (Wide(c1) * sum > Wide(c) * s1) {
      // Two entries already mark a tie, so further equals need not be kept.
      return true;
    } else if (list.size() > 1) {
      return true;
    }
  }
  if (int64_t(list.size()) >= s_.axes.t) return false;
  if (list.empty()) {
    w_.firstSum = sum;
    w_.firstCount = c;
    w_.firstMismatches = a;
    w_.firstPairs = b;
  }
  list.push_back(index);
  return true;
}

bool Scorer::CommitWinner() {
  // No candidate or a tie gives no winner.
  if (w_.candidates.size() != 1) return false;
  RaidCalcConfig& winner = s_.configs[size_t(w_.candidates[0])];
  ++winner.hits;
  winner.flags |= kRaidConfigHit;
  // In statistics mode only the hits are counted; otherwise the flag keeps a configuration from
  // entering the results twice.
  if (!c_.statisticsMode && !(winner.flags & kRaidConfigListed)) {
    winner.flags |= kRaidConfigListed | kRaidConfigHit;
    s_.results.push_back(w_.candidates[0]);
  }
  c_.resultsChanged = true;
  w_.candidates.clear();
  return true;
}

void Scorer::Undecided(int32_t group) {
  // The records from index axes.t on count undecided tests, one for each group.
  RaidCalcConfig& u = s_.configs[size_t(s_.axes.t + group)];
  ++u.hits;
  u.flags |= kRaidConfigHit;
  c_.resultsChanged = true;
}

void Scorer::Types(int32_t stripeIndex, uint32_t stripe, int64_t r0, int64_t offStripes, uint32_t shift, int32_t k,
                   int32_t first, int32_t last) {
  const RaidCalcAxes& a = s_.axes;
  const uint32_t ss = view_.sectorBytes;
  const uint64_t stepBytes = uint64_t(a.step) * ss;
  for (int32_t t = 0; t < a.nt; ++t) {
    const RaidCalcTypeSet& type = s_.types[size_t(t)];
    // These two types place every row alike, so other delays would repeat the same layout.
    const bool noDelay = type.type == RaidType::Stripe || type.type == RaidType::Raid4;
    for (int32_t d = 0; d < (noDelay ? 1 : a.nd); ++d) {
      const int64_t delay = int64_t(a.d0) << d;
      const int64_t cycle = delay * type.rows;
      // Both terms lie below cycle, so one addition mends a negative result. With cycle 4, r0 8,
      // first 1 and offStripes 6 this is 1 - 2 = -1, which becomes 3.
      int64_t c0 = ((r0 % cycle) + first) % cycle - offStripes % cycle;
      if (c0 < 0) c0 += cycle;
      int64_t xStep = 1, limit = 1;
      bool byRows = false;
      if (a.offsetSearch) {
        // x counts whole stripes, so stripes smaller than the offset step are skipped over in
        // groups.
        if (stripe < stepBytes) xStep = int64_t(stepBytes / stripe);
        if (type.rotationSensitive && uint64_t(delay) * stripe < stepBytes) {
          xStep = delay * a.rowUnit;
          byRows = true;
        }
        limit = type.rotationSensitive ? cycle : delay;
      }
      for (int64_t x = 0, step = 0; x < limit; x += xStep, ++step) {
        int64_t k64 = 0;
        // The offset in sectors divided by the step: 128-sector stripes, x = 2, shift 32 and step
        // 16 give 288 / 16 = 18.
        if (a.offsetSearch) k64 = byRows ? step : (x * (stripe / ss) + shift) / a.step;
        if (k64 >= a.nk) break;
        int64_t cp = c0 - x;
        if (cp < 0) cp += cycle;
        for (int64_t o = 0; o < a.no; ++o) {
          Counters n;
          int64_t sum = Chain(type, int32_t(delay), int32_t(o), cp, cycle, k, first, last, n);
          // Brings small units to the scale of a full sample, so that sums of different stripe
          // sizes can be compared: 4096-byte units under a 16384-byte sample count four times.
          if (w_.unit < s_.sampleSize) sum *= s_.sampleSize / w_.unit;
          const int64_t index = RaidCalcConfigIndex(s_, stripeIndex, t, d, int32_t(o), int32_t(k64));
          RaidCalcConfig& config = s_.configs[size_t(index)];
          config.distanceSum += sum;
          config.comparisons += n.comparisons;
          // This leaves the loop over orders only; the next offset goes on.
          if (!Candidate(int32_t(index), sum, n)) break;
        }
      }
    }
  }
}

void Scorer::Shifts(const uint8_t* rowData, int64_t rowSector, int32_t stripeIndex) {
  const RaidCalcAxes& a = s_.axes;
  const uint32_t ss = view_.sectorBytes;
  const int32_t m = view_.members;
  const uint64_t chunk = uint64_t(view_.stripe) * ss;
  const uint32_t stripe = a.s0 << stripeIndex;
  const uint32_t unit = std::min(stripe, s_.sampleSize);
  if (uint64_t(s_.n) * unit > chunk * uint32_t(m) || stripe > chunk) return;
  const int64_t r0 = rowSector / (int64_t(m) * (stripe / ss));
  int64_t rem = 0, offStripes = 0;
  if (s_.lbaOffsetBytes > 0) {
    // Whole stripes of the offset only turn the rotation, while the remainder moves the data
    // start. 1 MiB with 64 KiB stripes gives rem 0 and offStripes 16.
    rem = s_.lbaOffsetBytes % stripe;
    offStripes = s_.lbaOffsetBytes / stripe;
  }
  w_.unit = unit;
  w_.unitsPerChunk = int32_t(chunk / unit);
  w_.unitsPerStripe = int32_t(stripe / unit);
  const uint32_t shiftStep = a.offsetSearch ? a.step : 0;
  for (uint32_t sh = 0; uint64_t(sh) * ss < stripe; sh += shiftStep) {
    w_.data = rowData + uint64_t(sh) * ss + uint64_t(rem);
    NewGeneration();
    // Whole stripes left in each chunk behind the shift: a 128 KiB chunk with 64 KiB stripes holds
    // 2 at shift 0 but 1 at a shift of 16 sectors of 512 bytes.
    const int64_t k = (int64_t(chunk) - int64_t(sh) * ss - rem) / stripe;
    int32_t first = 0, last = 0;
    if (k < 1 || !FindVaryingRows(int32_t(k), first, last)) break;
    if (k > 1) Types(stripeIndex, stripe, r0, offStripes, sh, int32_t(k), first, last);
    // Without an offset search the step is 0, and the loop would not end by itself.
    if (shiftStep == 0) break;
  }
}

void Scorer::Block(const uint8_t* buffer, uint32_t valid, uint32_t capacity, int64_t sector) {
  const uint32_t ss = view_.sectorBytes;
  const int64_t rowSectors = int64_t(view_.members) * view_.stripe;
  int64_t r = sector % rowSectors;
  if (r < 0) r += rowSectors;
  // Moves on to the next row start: with 1024-sector rows, sector 1500 skips 548 to reach 2048.
  const int64_t skip = r ? rowSectors - r : 0;
  if (uint64_t(skip) * ss > valid) return;
  const uint64_t available = std::min<uint64_t>(valid - uint64_t(skip) * ss, capacity);
  const uint64_t rowBytes = uint64_t(rowSectors) * ss;
  const uint64_t rows = available / rowBytes;
  w_.candidates.clear();
  w_.sampleData = nullptr;  // the buffer holds new bytes
  for (uint64_t q = 0; q < rows; ++q) {
    const uint8_t* rowData = buffer + uint64_t(skip) * ss + q * rowBytes;
    const int64_t rowSector = sector + skip + int64_t(q) * rowSectors;
    for (int32_t st = 0; st < s_.axes.ns; ++st) {
      Shifts(rowData, rowSector, st);
      // With separate tests each row and stripe size is decided on its own; otherwise the whole
      // buffer is one test, closed after the loops.
      if (!s_.separate) continue;
      if (CommitWinner())
        blockDecided_ = true;
      else
        Undecided(st);
    }
  }
  if (!s_.separate && rows > 0) {
    if (CommitWinner())
      blockDecided_ = true;
    else
      Undecided(0);
  }
  if (blockDecided_) ++s_.decided;
}

// Units of the smallest size a buffer of capacity bytes holds.
void SizeWork(RaidCalcWork& w, const RaidCalcSpace& s, uint32_t capacity, int32_t m) {
  const uint32_t smallest = std::max<uint32_t>(std::min(s.axes.s0, s.sampleSize), 1);
  const int32_t units = int32_t(capacity / smallest);
  if (units == w.sampleUnits && !w.sampleStamp.empty()) return;
  w.sampleUnits = units;
  w.sampleStamp.assign(size_t(units), 0);
  w.sampleSlot.assign(size_t(units), 0);
  const size_t pairs = (size_t(units) + 1) * 4 * size_t(m);
  w.pairStamp.assign(pairs, 0);
  w.pairDistance.assign(pairs, 0);
  w.pairMft.assign(pairs, 0);
  w.pairGeneration = w.sampleGeneration = 0;
  // Zeroed stamps equal generation 0 and would pass for filled entries; the null pointer makes
  // NewGeneration raise the sample generation before the first lookup.
  w.sampleData = nullptr;
}

}  // namespace

// Defined here because groups is a vector of a type that the header only declares, and destroying
// it needs the full type.
RaidCalc::RaidCalc() = default;
RaidCalc::~RaidCalc() = default;

// 4096 zero bytes give 4096 - 16 = 4080 at value 0, far above the limit of 512, so constant data
// counts as usable.
int64_t RaidCalcUniformity(const RaidCalcSample& s, uint32_t length) {
  int64_t worst = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const int64_t expected = int64_t(length) * (i + 1) / kUniformDivisor;
    worst = std::max(worst, std::abs(int64_t(s.cumulative[i]) - expected));
  }
  return worst;
}

// Both samples must cover the same number of bytes; the result is then at most that number.
uint32_t RaidCalcHistogramDistance(const RaidCalcSample& a, const RaidCalcSample& b) {
  uint32_t worst = 0;
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t x = a.cumulative[i], y = b.cumulative[i];
    worst = std::max(worst, x > y ? x - y : y - x);
  }
  return worst;
}

void RaidCalcFillSample(RaidCalcSample& s, const uint8_t* bytes, uint32_t unit,
                        FsFacts::NumberedRecordReader records) {
  // Four tables, so that equal neighbouring bytes do not wait on one counter.
  std::array<std::array<uint32_t, 256>, 4> counts = {};
  uint32_t i = 0;
  for (; i + 4 <= unit; i += 4) {
    ++counts[0][bytes[i]];
    ++counts[1][bytes[i + 1]];
    ++counts[2][bytes[i + 2]];
    ++counts[3][bytes[i + 3]];
  }
  for (; i < unit; ++i) ++counts[0][bytes[i]];
  uint32_t total = 0;
  for (size_t v = 0; v < 256; ++v) s.cumulative[v] = total += counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
  // Slots are used again, so each field is set anew; unusable is set on both ways out.
  s.record = -1;
  s.runBroken = false;
  s.sectorsPerRecord = 0;
  s.recordSector = 0;
  if (records && unit >= kMinRecordUnit) {
    const uint32_t sectors = unit / kSector;
    auto recordAt = [&](uint64_t sector) {
      return records(std::span<const uint8_t>(bytes + sector * kSector, size_t(unit - sector * kSector)));
    };
    for (uint32_t i = 0; i < sectors; ++i) {
      const FsFacts::NumberedRecord first = recordAt(i);
      // This also keeps sectorsPerRecord above 0, without which the run check below would not
      // advance.
      if (first.bytes < kSector) continue;
      // The mask keeps the number from turning negative, as -1 means no record.
      s.record = int32_t(first.number & kRecordNumberMask);
      s.sectorsPerRecord = uint16_t(first.bytes / kSector);
      s.recordSector = uint16_t(i);
      // Numbered records are a signal of their own, even when the bytes look uniform.
      s.unusable = false;
      for (uint32_t k = 1;; ++k) {
        const uint64_t next = i + uint64_t(k) * s.sectorsPerRecord;
        if (next >= sectors) break;
        const FsFacts::NumberedRecord later = recordAt(next);
        // After record 100 at sector 0 with two sectors each, 101 must follow at sector 2 and 102
        // at sector 4. A broken run rules out an aligned border in PairDistance.
        if (!later.signature || later.bytes != first.bytes || later.number != uint32_t(s.record) + k) {
          s.runBroken = true;
          break;
        }
      }
      return;
    }
  }
  s.unusable = RaidCalcUniformity(s, unit) <= int64_t(unit / kUnusableShare);
}

bool RaidCalcProcessBlock(RaidCalc& calc, const RaidCalcView& view, const uint8_t* buffer, uint32_t valid,
                          uint32_t capacity, int64_t sector) {
  // Chain looks up nullMember by disk, so it needs one entry for each member.
  if (valid < kSector || !calc.space.prepared || view.members <= 0 || view.stripe <= 0 ||
      int32_t(view.nullMember.size()) != view.members)
    return false;
  SizeWork(calc.work, calc.space, capacity, view.members);
  Scorer(calc, view).Block(buffer, valid, capacity, sector);
  return true;
}

}  // namespace zova
