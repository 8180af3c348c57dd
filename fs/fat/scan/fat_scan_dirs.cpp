#include "fs/fat/scan/fat_scan_dirs.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "base/endian.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/scan/fat_scan_boot.h"
#include "fs/fat/scan/fat_scan_root.h"
#include "fs/fat/scan/fat_scan_tables.h"
#include "host/cpu_features.h"
#include "scan/entry_mask.h"

namespace zova {
namespace {

constexpr uint64_t kStrictHighestCluster = 0x0FFFFFFF;
constexpr uint32_t kClusterLimit = 0x10000000;
constexpr uint32_t kRootProposalBytes = 65536;
constexpr uint64_t kFits32 = 0xFFFFFFFFull;

constexpr uint16_t kClusterHighTopBits = 0xF000;
constexpr uint8_t kClusterTopBitsByte = kClusterHighTopBits >> 8;
// Entries of a 512-byte sector: the group whose first tests run unrolled.
constexpr uint32_t kGroupEntries = 16;

// An entry past the first tests that the strict check could score good: a
// name good by itself, or a short entry with a cluster and a size that agree
// whose checksum the long-name entry before (none for the first entry) may
// confirm.
bool MayBeGoodEntry(const uint8_t* e, const uint8_t* before) {
  using namespace fat_entry;
  if (FatCheckDirEntry(e, kStrictHighestCluster, kFatNoChecksum, 0) == kFatEntryGood) return true;
  if (!before || before[kName] == kFatNameEnd || !FatIsLongNameEntry(before)) return false;
  const bool noCluster = FatDirEntryFirstCluster(e) == 0;
  const bool noSize = LoadLe32(e + kSize) == 0;
  const bool agree =
      e[kAttributes] & kFatAttrDirectory ? !noCluster && (noSize || FatDirEntryIsDeleted(e)) : noSize == noCluster;
  // A deleted entry's checksum depends on the long name's first character.
  return agree && (FatDirEntryIsDeleted(e) || FatShortNameChecksum(e, 0) == before[fat_lfn::kChecksum]);
}

// The tests that most entries of other data fail, each at random: top bits
// in the cluster's high word (15 in 16), the volume bit (a long-name entry
// has it too); and the end mark, which fills the sectors of empty space.
bool PassesFirstTests(const uint8_t* e) {
  using namespace fat_entry;
  const uint32_t fail = (e[kClusterHigh + 1] & kClusterTopBitsByte) | (e[kAttributes] & kFatAttrVolume);
  return (fail == 0) & (e[kName] != kFatNameEnd);
}

bool plainOnly = false;

// The bits of an entry the first tests look at: all of the name's first
// byte, the volume bit and the top bits of the cluster's high word.
constexpr size_t kTopBitsAt = fat_entry::kClusterHigh + 1;
constexpr std::array<uint8_t, kFatDirEntryBytes> kTestedBits = [] {
  std::array<uint8_t, kFatDirEntryBytes> bits{};
  bits[fat_entry::kName] = 0xFF;
  bits[fat_entry::kAttributes] = kFatAttrVolume;
  bits[kTopBitsAt] = kClusterTopBitsByte;
  return bits;
}();
// Four entries a register: each entry's tested bits are moved up by its
// place among the four, so that the four lie side by side in each half.
constexpr uint32_t kWideEntries = 4;
constexpr size_t kHalf = 16;
static_assert(kFatNameEnd == 0 && fat_entry::kName + kWideEntries <= fat_entry::kAttributes);
static_assert(fat_entry::kAttributes + kWideEntries <= kHalf && kTopBitsAt >= kHalf &&
              kTopBitsAt - kHalf + kWideEntries <= kHalf);
static_assert(kGroupEntries % kWideEntries == 0);

__attribute__((target("avx2"))) __m256i TestedBits(const uint8_t* e) {
  __m256i v, keep;
  std::memcpy(&v, e, sizeof v);
  std::memcpy(&keep, kTestedBits.data(), sizeof keep);
  return _mm256_and_si256(v, keep);
}

// PassesFirstTests for the sixteen entries of a group, four at a time: one
// compare with zero answers for the three bytes of all four.
__attribute__((target("avx2"))) uint32_t FirstTestsMaskWide(const uint8_t* first) {
  constexpr uint32_t kFour = (1u << kWideEntries) - 1;
  uint32_t passed = 0;
  for (uint32_t g = 0; g < kGroupEntries; g += kWideEntries) {
    const uint8_t* e = first + size_t(g) * kFatDirEntryBytes;
    const __m256i t = _mm256_or_si256(
        _mm256_or_si256(TestedBits(e), _mm256_slli_si256(TestedBits(e + kFatDirEntryBytes), 1)),
        _mm256_or_si256(_mm256_slli_si256(TestedBits(e + 2 * kFatDirEntryBytes), 2),
                        _mm256_slli_si256(TestedBits(e + 3 * kFatDirEntryBytes), 3)));
    const uint32_t zero = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, _mm256_setzero_si256())));
    passed |= (~zero & (zero >> fat_entry::kAttributes) & (zero >> kTopBitsAt) & kFour) << g;
  }
  return passed;
}

}  // namespace

uint32_t FatFirstTestsMask(const uint8_t* group) {
  static const bool wide = CpuHasAvx2();
  if (wide && !plainOnly) return FirstTestsMaskWide(group);
  return EntryMask<kGroupEntries, kFatDirEntryBytes>(group, PassesFirstTests);
}

namespace {

// One bit per entry that passes the first tests.
uint32_t FirstTestsMask(const uint8_t* first, uint32_t count) {
  if (count == kGroupEntries) return FatFirstTestsMask(first);
  const auto passes = [](const uint8_t* e) { return PassesFirstTests(e); };
  uint32_t passed = 0;
  for (uint32_t i = 0; i < count; ++i) passed |= uint32_t(passes(first + size_t(i) * kFatDirEntryBytes)) << i;
  return passed;
}

// The strict check finds a folder only in a sector that opens with a dot
// entry or holds an entry that may score good; most sectors of other data
// have neither, and the full check is spared for them. The few entries that
// pass the first tests get the rest.
bool MayBeStrictDirSector(const FatScanState& s, const uint8_t* sector) {
  if (sector[0] == '.') return true;
  const uint32_t entries = s.bytesPerSector / kFatDirEntryBytes;
  for (uint32_t group = 0; group < entries; group += kGroupEntries) {
    const uint8_t* first = sector + size_t(group) * kFatDirEntryBytes;
    const uint32_t count = std::min(kGroupEntries, entries - group);
    for (uint32_t passed = FirstTestsMask(first, count); passed; passed &= passed - 1) {
      const uint32_t i = group + uint32_t(std::countr_zero(passed));
      const uint8_t* e = sector + size_t(i) * kFatDirEntryBytes;
      if (MayBeGoodEntry(e, i ? e - kFatDirEntryBytes : nullptr)) return true;
    }
  }
  return false;
}

FatDirSectorResult Check(const FatScanState& s, const uint8_t* sector, bool lenient) {
  if (!lenient && !MayBeStrictDirSector(s, sector)) return {};
  return FatCheckDirSector(std::span<const uint8_t>(sector, s.bytesPerSector), kStrictHighestCluster, lenient);
}

// The sector from the block when it holds it, else read into scratch.
const uint8_t* SectorAt(FatScanState& s, const FatScanBlock& b, int64_t p, std::vector<uint8_t>& scratch) {
  if (p >= b.first && p < b.end) return b.data + size_t(p - b.first) * s.bytesPerSector;
  scratch.resize(s.bytesPerSector);
  FatScanRead(s, scratch.data(), p, 1);
  return scratch.data();
}

// Inserts key (and its clusters) in ascending order; false when it was
// there already. A full table drops the entry.
bool InsertPosition(std::vector<int64_t>& positions, int32_t& hint, int64_t key, std::vector<FatDirClusters>* pairs,
                    FatDirClusters pair) {
  const int32_t k = FatScanFindPosition(positions, hint, key);
  if (k < int32_t(positions.size()) && positions[size_t(k)] == key) return false;
  if (positions.size() >= size_t(kFatDirTableLimit)) return true;
  if (positions.size() == positions.capacity()) {
    positions.reserve(positions.size() + kFatDirTableStep);
    if (pairs) pairs->reserve(positions.capacity());
  }
  positions.insert(positions.begin() + k, key);
  if (pairs) pairs->insert(pairs->begin() + k, pair);
  return true;
}

// The oldest candidate that nothing confirmed, whose place a new one may
// take in a full table; -1 when every candidate has support.
int32_t ReplaceableCandidate(FatScanState& s) {
  const int32_t n = s.CandidateCount();
  for (int32_t step = 0; step < n; ++step) {
    const int32_t i = (s.replaceCursor + step) % n;
    const FatScanCandidate& c = s.candidates[size_t(i)];
    if (c.Hits <= 1 && !c.Resolved && c.BootSector == kFatScanUnknown && c.BackupBoot == kFatScanUnknown &&
        i != s.Selected) {
      s.replaceCursor = (i + 1) % n;
      return i;
    }
  }
  return -1;
}

bool SameLayout(const FatScanBoot& a, const FatScanBoot& b) {
  return a.fat32 == b.fat32 && a.clusterSectors == b.clusterSectors && a.reserved == b.reserved &&
         a.fats == b.fats && a.fat32Size == b.fat32Size && a.fat16Size == b.fat16Size;
}

}  // namespace

void UsePlainFatEntryTests(bool plain) { plainOnly = plain; }

int32_t FatScanFindPosition(const std::vector<int64_t>& positions, int32_t& hint, int64_t key) {
  const int32_t count = int32_t(positions.size());
  if (hint >= 0 && hint < count && positions[size_t(hint)] < key &&
      (hint + 1 == count || positions[size_t(hint) + 1] >= key)) {
    hint = hint + 1;
    return hint;
  }
  hint = int32_t(std::lower_bound(positions.begin(), positions.end(), key) - positions.begin());
  return hint;
}

bool FatScanDirectoryRun(FatScanState& s, const FatScanBlock& b, int64_t lowBound, int64_t& position) {
  const uint32_t ss = s.bytesPerSector;
  const int64_t p0 = position;
  const uint8_t* cur = b.data + size_t(p0 - b.first) * ss;
  ++position;
  const FatDirSectorResult first = Check(s, cur, false);
  if (!first.isDirectory) return false;
  bool free = first.endMark;
  bool dot = first.dotPair;

  std::vector<uint8_t> scratch;
  int64_t p = p0;
  while (!dot && p > lowBound) {
    --p;
    const FatDirSectorResult r = Check(s, SectorAt(s, b, p, scratch), true);
    if (!r.isDirectory || r.endMark) {
      ++p;
      break;
    }
    if (r.dotPair) {
      dot = true;
      break;
    }
  }
  if (dot || p > lowBound || p0 == lowBound) {
    const uint8_t* start = SectorAt(s, b, p, scratch);
    std::vector<uint8_t> record(start, start + ss);
    bool found = false;
    FatScanRecordDirectory(s, record, dot, p, found);
  }

  while (position < b.end && !free) {
    const FatDirSectorResult r = Check(s, b.data + size_t(position - b.first) * ss, false);
    if (!r.isDirectory) {
      ++position;
      break;
    }
    if (r.dotPair) break;
    free = r.endMark;
    ++position;
  }
  return true;
}

bool FatScanSector(FatScanState& s, const FatScanBlock& b, int64_t lowBound, int64_t& position) {
  const int64_t p = position;
  if (FatScanDirectoryRun(s, b, lowBound, position)) return true;
  const uint8_t* q = b.data + size_t(p - b.first) * s.bytesPerSector;
  if (s.bytesPerSector >= kFatBootSectorBytes && LoadLe16(q + fat_boot::kBootSignature) == kBootSignatureWord)
    FatScanSeedBoot(s, q, p);
  return false;
}

bool FatScanSectorQuiet(const FatScanState& s, const uint8_t* sector) {
  if (s.bytesPerSector >= kFatBootSectorBytes && LoadLe16(sector + fat_boot::kBootSignature) == kBootSignatureWord)
    return false;
  return !Check(s, sector, false).isDirectory;
}

int64_t FatScanSkipQuiet(const FatScanState& s, const FatScanBlock& b, int64_t from) {
  const uint8_t* sector = b.data + size_t(from - b.first) * s.bytesPerSector;
  int64_t p = from;
  for (; p < b.end && FatScanSectorQuiet(s, sector); ++p) sector += s.bytesPerSector;
  return p;
}

void FatScanSectors(FatScanState& s, const FatScanBlock& b, int64_t low, int64_t p) {
  while (p < b.end) {
    const int64_t next = FatScanSkipQuiet(s, b, p);
    if (next != p) low = p = next;
    if (p == b.end) break;
    FatScanSector(s, b, low, p);
    low = p;
  }
}

void FatScanRecordDirectory(FatScanState& s, std::span<uint8_t> sector, bool dot, int64_t p, bool& found) {
  const uint32_t ss = s.bytesPerSector;
  ++s.DirSectorsFound;
  int64_t g = -1, f = -1;
  if (dot) {
    g = FatDirEntryFirstCluster(sector.data());
    if (g <= 1 || g >= kClusterLimit) {
      g = -1;
    } else {
      f = FatDirEntryFirstCluster(sector.data() + kFatDirEntryBytes);
      if (f == 1 || f >= kClusterLimit) g = f = -1;
    }
  }
  const int64_t key = p * ss;
  if (g == -1) {
    InsertPosition(s.dirfrags, s.dirfragsHint, key, nullptr, {});
    return;
  }
  if (!InsertPosition(s.dirclus, s.dirclusHint, key, &s.dirclusClusters, {uint32_t(g), uint32_t(f)})) return;

  for (int32_t i = 0; i < s.CandidateCount(); ++i) {
    const FatScanCandidate& c = s.candidates[size_t(i)];
    const uint64_t prod = uint64_t(g - 2) * c.ClusterSectors;
    if (prod > kFits32 || p - int64_t(prod) == -1) continue;
    if (p - int64_t(prod) == c.DataStart) {
      FatScanCountHit(s, i);
      return;
    }
  }
  if (f >= 2) {
    for (uint32_t t = 1; t <= kFatMaxClusterSectors; t *= 2) {
      const uint64_t prod = uint64_t(g - 2) * t, parentOffset = uint64_t(f - 2) * t;
      if (prod > kFits32 || parentOffset > kFits32) continue;
      const int64_t d = p - int64_t(prod);
      const int64_t parent = d + int64_t(parentOffset);
      if (d == -1 || parent < 0 || parent >= s.DeviceSectors()) continue;
      FatScanRead(s, sector.data(), parent, 1);
      const FatDirSectorResult r = Check(s, sector.data(), true);
      if (r.dotPair && FatDirEntryFirstCluster(sector.data()) == f) {
        found = true;
        FatScanAddCandidate(s, t, d);
        return;
      }
    }
    return;
  }
  if (f != 0) return;
  uint32_t t = 1;
  while (uint64_t(t) * ss < kRootProposalBytes && t < kFatMaxClusterSectors) t *= 2;
  for (; t >= 1; t /= 2) {
    const uint64_t prod = uint64_t(g - 2) * t;
    if (prod > kFits32) continue;
    found = true;
    if (p - int64_t(prod) != -1) FatScanAddCandidate(s, t, p - int64_t(prod));
  }
}

namespace {

// Whether a FAT32 table begins at the sector.
bool FatStartsAt(FatScanState& s, std::vector<uint8_t>& buffer, int64_t sector) {
  return FatScanRead(s, buffer.data(), sector, 1) == kDevOk && FatScanIsFat32Start(buffer);
}

}  // namespace

bool FatScanSeedBoot(FatScanState& s, const uint8_t* sector, int64_t p) {
  bool fat32 = false;
  if (!FatScanIsBootSector(sector, s.bytesPerSector, fat32)) return false;
  const FatScanBoot boot = FatScanBootOf(sector);
  if (boot.bytesPerSector != s.bytesPerSector || boot.clusterSectors == 0) return false;
  int64_t b = p;
  bool backup = false;
  if (boot.fat32 && boot.backup > 0 && p >= boot.backup) {
    std::vector<uint8_t> main(s.bytesPerSector);
    bool mainFat32 = false;
    if (FatScanRead(s, main.data(), p - boot.backup, 1) == kDevOk &&
        FatScanIsBootSector(main.data(), s.bytesPerSector, mainFat32) && SameLayout(FatScanBootOf(main.data()), boot)) {
      backup = true;
      b = p - boot.backup;
    } else if (!FatStartsAt(s, main, p + boot.reserved) && FatStartsAt(s, main, p - boot.backup + boot.reserved)) {
      // The copy of a lost boot sector: the FAT follows the reserved area
      // of the volume it begins, not of this sector.
      backup = true;
      b = p - boot.backup;
    }
  }
  const int64_t d = FatScanBootDataStart(boot, b);
  if (d < 0 || d >= s.DeviceSectors()) return false;
  int32_t i = FatScanFindCandidate(&s, s.bytesPerSector, boot.clusterSectors * s.bytesPerSector, d * s.bytesPerSector);
  if (i < 0) {
    i = FatScanAddCandidate(s, boot.clusterSectors, d);
    if (i < 0) return true;
  } else {
    FatScanCountHit(s, i);
  }
  FatScanCandidate& c = s.candidates[size_t(i)];
  if (c.Resolved) return true;
  (backup ? c.BackupBoot : c.BootSector) = p;
  FatScanMarkChanged(s, i);
  return true;
}

int32_t FatScanAddCandidate(FatScanState& s, uint32_t t, int64_t d) {
  if (d <= 2) return -1;
  int32_t n = s.CandidateCount();
  if (n >= s.maxCandidates) {
    ++s.DroppedCount;
    n = ReplaceableCandidate(s);
    if (n < 0) return -1;
  } else {
    s.candidates.emplace_back();
    s.sortIndex.push_back(n);
  }
  FatScanCandidate& c = s.candidates[size_t(n)];
  c = FatScanCandidate();
  c.ClusterSectors = t;
  c.DataStart = d;
  c.Hits = 1;
  FatScanMarkChanged(s, n);
  return n;
}

void FatScanCountHit(FatScanState& s, int32_t n) {
  FatScanCandidate& c = s.candidates[size_t(n)];
  ++c.Hits;
  if (s.windowShown && !c.Resolved && c.Hits >= kFatWindowResolveHits) FatScanResolveCandidate(s, n);
  FatScanMarkChanged(s, n);
}

bool FatScanCandidateWanted(const FatScanCandidate& c) {
  return c.Hits >= kFatQualifiedHits || c.BootSector != kFatScanUnknown || c.BackupBoot != kFatScanUnknown;
}

namespace {

// The first folders without "." entries, taken for roots of volumes that
// have no subfolder to be found by, while the candidates are few.
constexpr size_t kRootsTried = 64;

// A root between a surviving boot sector and its data area is that
// volume's own: the boot sector already gives its cluster size, and seeding
// it would add the same volume again at every size its files allow.
bool RootOfABootedVolume(const FatScanState& s, int64_t sector) {
  return std::any_of(s.candidates.begin(), s.candidates.end(), [sector](const FatScanCandidate& c) {
    return c.BootSector != kFatScanUnknown && c.BootSector < sector && sector < c.DataStart;
  });
}

void SeedRoots(FatScanState& s) {
  const size_t count = std::min(s.dirfrags.size(), kRootsTried);
  for (size_t i = s.rootsTried; i < count; ++i) {
    if (s.dirfrags[i] % s.bytesPerSector != 0) continue;
    const int64_t sector = s.dirfrags[i] / s.bytesPerSector;
    if (!RootOfABootedVolume(s, sector)) FatScanSeedRoot(s, sector);
  }
  s.rootsTried = std::max(s.rootsTried, count);
}

}  // namespace

void FatScanResolvePending(FatScanState& s, bool all) {
  // A small volume with one folder leaves one directory's proposals, one
  // per cluster size: when the scan is done and they are few, each is looked
  // up, so that its FATs can tell which cluster size is the volume's.
  const bool few = all && s.CandidateCount() <= kFatFewCandidates;
  if (few) SeedRoots(s);
  const auto wanted = [few](const FatScanCandidate& c) { return few || FatScanCandidateWanted(c); };
  s.QualifiedPending = int32_t(std::count_if(s.candidates.begin(), s.candidates.end(), [&](const FatScanCandidate& c) {
    return !c.Resolved && wanted(c);
  }));
  if (s.QualifiedPending <= 0) return;
  if (!all) {
    const int64_t total = s.RangeEnd + 1 - s.RangeStart;
    if ((int64_t(s.ResolvedCount) + s.QualifiedPending + 1) * s.Scanned < int64_t(s.ResolvedCount) * total) return;
  }
  for (int32_t i = 0; i < s.CandidateCount(); ++i) {
    const FatScanCandidate& c = s.candidates[size_t(i)];
    if (c.Resolved || !wanted(c)) continue;
    FatScanResolveCandidate(s, i);
    FatScanMarkChanged(s, i);
    if (!all) break;
  }
}

void FatScanSortDirTables(FatScanState& s) {
  std::sort(s.dirfrags.begin(), s.dirfrags.end());
  s.dirfrags.erase(std::unique(s.dirfrags.begin(), s.dirfrags.end()), s.dirfrags.end());
  std::vector<size_t> order(s.dirclus.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.dirclus[a] < s.dirclus[b]; });
  std::vector<int64_t> positions;
  std::vector<FatDirClusters> pairs;
  positions.reserve(order.size());
  pairs.reserve(order.size());
  for (size_t k : order) {
    if (!positions.empty() && positions.back() == s.dirclus[k]) continue;
    positions.push_back(s.dirclus[k]);
    pairs.push_back(s.dirclusClusters[k]);
  }
  s.dirclus = std::move(positions);
  s.dirclusClusters = std::move(pairs);
  s.dirfragsHint = s.dirclusHint = -1;
}

}  // namespace zova
