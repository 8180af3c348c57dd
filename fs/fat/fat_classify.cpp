/*
 * Judges raw sectors by plausibility, from the given bytes alone: directory sectors by scoring
 * their 32-byte entries, table sectors by links to the next entry, and table blocks by weighing
 * damage against orderly links. A directory sector that opens with a valid dot pair is accepted at
 * once; otherwise its entries are tallied and the counts decide. The table checks rest on one
 * fact: in an unfragmented chain the entry of cluster c holds c + 1, so a link's value also tells
 * which table sector it belongs to. No state is kept between calls.
 */
#include "fs/fat/fat_classify.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_dir_entry.h"

namespace zova {
namespace {

using namespace fat_entry;

constexpr uint64_t kLenientHighestCluster = 0x0FFFFFF0;
constexpr uint16_t kClusterHighTopBits = 0xF000;
constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";

constexpr uint32_t kFat32Mask = 0x0FFFFFFF;
constexpr uint32_t kFat32Reserved = 0x0FFFFFF0;
constexpr uint32_t kFat32Media = 0x0FFFFFF8;
constexpr uint32_t kFat32End = 0x0FFFFFFF;
constexpr uint32_t kFat16Reserved = 0xFFF0;
constexpr uint32_t kFat16Media = 0xFFF8;
constexpr uint32_t kFat16End = 0xFFFF;

// FAT32 cluster numbers have 28 bits, so a high word with its top four bits set rules the entry
// out.
bool IsDotDirectory(const uint8_t* e, const char* name) {
  const uint8_t a = e[kAttributes];
  return std::memcmp(e, name, kFatShortNameBytes) == 0 && (a & kFatAttrDirectory) && !(a & kFatAttrVolume) &&
         !(LoadLe16(e + kClusterHigh) & kClusterHighTopBits);
}

bool StartsWithDotPair(std::span<const uint8_t> b) {
  if (b.size() < 2 * kFatDirEntryBytes) return false;
  const uint8_t* dot = b.data();
  const uint8_t* dotDot = dot + kFatDirEntryBytes;
  // The parent may be 0, which stands for the root, but 1 names no cluster.
  return IsDotDirectory(dot, kDotName) && IsDotDirectory(dotDot, kDotDotName) && FatDirEntryFirstCluster(dot) >= 2 &&
         FatDirEntryFirstCluster(dotDot) != 1;
}

struct EntryTally {
  int bad = 0;
  int neutral = 0;
  int doubtful = 0;
  int good = 0;
  int goodBeforeBad = 0;
  int labels = 0;
};

// Long name entries count for nothing here, and the first volume label is free; each further label
// is a bad sign, because a volume has one.
void CountScore(EntryTally& t, FatEntryScore score, const uint8_t* e) {
  switch (score) {
    case kFatEntryInvalid:
      ++t.bad;
      break;
    case kFatEntryNeutral:
      if (FatIsLongNameEntry(e)) break;
      if (e[kAttributes] & kFatAttrVolume) {
        if (t.labels++) ++t.bad;
      } else {
        ++t.neutral;
      }
      break;
    case kFatEntryDoubtful:
      ++t.doubtful;
      break;
    case kFatEntryGood:
      ++t.good;
      if (!t.bad) ++t.goodBeforeBad;
      break;
  }
}

EntryTally JudgeEntries(std::span<const uint8_t> b, uint64_t highestCluster, bool& endMark) {
  EntryTally t;
  FatLfnInfo carried;
  bool afterEnd = false;
  uint32_t previousLiveCluster = 0;  // of the entry before, when live and scored 1 or 2
  for (size_t at = 0; at + kFatDirEntryBytes <= b.size(); at += kFatDirEntryBytes) {
    const uint8_t* e = b.data() + at;
    if (e[kName] == kFatNameEnd) {
      endMark = afterEnd = true;
      carried = {};
      previousLiveCluster = 0;
      continue;
    }
    // Entries after an end mark cost one bad sign per gap, not per entry: the flag is cleared here
    // and set again only by the next end mark.
    if (afterEnd) {
      ++t.bad;
      afterEnd = false;
    }
    const FatEntryScore score = FatCheckDirEntry(e, highestCluster, carried.checksum, carried.firstChar);
    const uint32_t cluster = FatDirEntryFirstCluster(e);
    const bool liveScored = score >= kFatEntryDoubtful && !FatDirEntryIsDeleted(e);
    // Compares direct neighbours only; two live entries that share a nonzero cluster would be
    // cross-linked.
    if (liveScored && cluster && cluster == previousLiveCluster) ++t.bad;
    previousLiveCluster = liveScored ? cluster : 0;
    CountScore(t, score, e);
    carried = FatLfnEntryInfo(e);
  }
  return t;
}

uint32_t Entry16(std::span<const uint8_t> b, size_t i) { return LoadLe16(b.data() + 2 * i); }
uint32_t Entry32(std::span<const uint8_t> b, size_t i) { return LoadLe32(b.data() + 4 * i); }

}  // namespace

FatDirSectorResult FatCheckDirSector(std::span<const uint8_t> b, uint64_t highestCluster, bool lenient) {
  FatDirSectorResult r;
  if (StartsWithDotPair(b)) {
    r.isDirectory = r.dotPair = true;
    for (size_t at = 0; at + kFatDirEntryBytes <= b.size(); at += kFatDirEntryBytes)
      if (b[at] == kFatNameEnd) r.endMark = true;
    return r;
  }
  const EntryTally t = JudgeEntries(b, lenient ? kLenientHighestCluster : highestCluster, r.endMark);
  r.badSigns = t.bad;
  const bool quietOnly = (t.doubtful || t.neutral) && !t.bad;
  if (lenient && quietOnly) {
    r.isDirectory = true;
  } else {
    // The strict test wants a good entry and also either two good ones before the first bad sign
    // or at least as many good as bad. Two good entries followed by ten bad ones therefore still
    // pass.
    r.isDirectory = t.good && (lenient || t.goodBeforeBad > 1 || t.good >= t.bad || quietOnly);
  }
  return r;
}

FatTableSectorResult FatCheckFat32Sector(std::span<const uint8_t> b) {
  const size_t n = b.size() / 4;
  FatTableSectorResult rejected;
  if (!n) return rejected;
  const bool first = (Entry32(b, 0) & kFat32Mask) == kFat32Media;
  int64_t index = first ? 0 : -1;
  bool topBits = false;
  int nextPointers = 0, others = 0, endsAfterRun = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t raw = Entry32(b, i);
    const uint32_t v = raw & kFat32Mask;
    topBits = topBits || (raw & ~kFat32Mask);
    if (first && (i <= 1 || (i == 2 && v == kFat32Media))) continue;
    if (v == 0) continue;
    if (v == 1) return rejected;
    if (v >= kFat32Reserved) {
      if (v != kFat32End) return rejected;
      continue;
    }
    // Entry i of table sector s stands for cluster s * n + i. With n = 128, entry 9 holding 266 is
    // a link, as 266 % 128 = 10, and its sector is 265 / 128 = 2.
    const int64_t sector = int64_t(v - 1) / int64_t(n);
    if (v % n != i + 1 || (index >= 0 && sector != index)) {
      ++others;
      continue;
    }
    index = sector;
    ++nextPointers;
    // Index i + 1 is in range: for the last entry it would be n, which no remainder equals, so
    // that entry does not count as a link. A link must lead to an entry in use.
    const uint32_t after = Entry32(b, i + 1) & kFat32Mask;
    if (after == 0 || (after >= kFat32Reserved && after != kFat32End)) return rejected;
    if (after == kFat32End) ++endsAfterRun;
  }
  // Both ways need a run that reaches its end mark. Without contradictions one is enough;
  // otherwise at least four links must outnumber the stray values.
  const bool clean = !topBits && !others && endsAfterRun;
  const bool chained = nextPointers >= 4 && nextPointers > others && endsAfterRun;
  if (!clean && !chained) return rejected;
  return {true, index};
}

FatTableSectorResult FatCheckFat16Sector(std::span<const uint8_t> b) {
  const size_t n = b.size() / 2;
  FatTableSectorResult rejected;
  if (!n) return rejected;
  const bool first = Entry16(b, 0) == kFat16Media;
  int64_t index = first ? 0 : -1;
  int laterPointers = 0;  // next-pointers after the one that set the index
  for (size_t j = first ? 1 : 0; j < n; ++j) {
    const uint32_t v = Entry16(b, j);
    if (v == 1 || (v >= kFat16Reserved && v != kFat16End)) return rejected;
    if (v == 0 || v >= kFat16Reserved || v % n != j + 1) continue;
    const int64_t sector = int64_t(v - 1) / int64_t(n);
    if (index < 0) {
      index = sector;
    } else if (sector != index) {
      return rejected;
    } else {
      ++laterPointers;
    }
    const uint32_t after = Entry16(b, j + 1);
    if (after == 0 || (after >= kFat16Reserved && after < kFat16End)) return rejected;
  }
  // After a leading media value the index starts at 0 and three links are enough; otherwise the
  // first link only sets it and four are needed.
  if (index < 0 || laterPointers <= 2) return rejected;

  std::vector<uint16_t> values;
  values.reserve(n);
  for (size_t j = first ? 1 : 0; j < n; ++j) {
    const uint32_t v = Entry16(b, j);
    if (v && v < kFat16Reserved) values.push_back(uint16_t(v));
  }
  std::sort(values.begin(), values.end());
  // A cluster has one predecessor at most, so a repeated value means crossed chains or no table.
  if (std::adjacent_find(values.begin(), values.end()) != values.end()) return rejected;
  return {true, index};
}

FatBlockScore FatCheckFatBlock(std::span<const uint8_t> b, bool fat32, uint32_t firstCluster,
                               uint64_t highestCluster) {
  const size_t n = b.size() / (fat32 ? 4 : 2);
  const uint32_t bad = fat32 ? 0x0FFFFFF7 : 0xFFF7;
  const uint32_t reserved = fat32 ? kFat32Reserved : kFat16Reserved;
  const uint32_t endMark = fat32 ? kFat32End : kFat16End;
  const uint32_t lowestEnd = fat32 ? kFat32Media : kFat16Media;
  auto value = [&](size_t i) { return fat32 ? Entry32(b, i) & kFat32Mask : Entry16(b, i); };
  auto cluster = [&](size_t i) { return uint64_t(firstCluster) + i; };

  // Every value with the index of its entry, to find the jumps that an
  // earlier entry already holds.
  std::vector<std::pair<uint32_t, size_t>> byValue;
  byValue.reserve(n);
  for (size_t i = 0; i < n; ++i) byValue.emplace_back(value(i), i);
  std::sort(byValue.begin(), byValue.end());
  auto heldEarlier = [&](size_t i) {
    // Pairs sort by value, then index, so the lower bound is the first entry holding this value.
    // Of two jumps to cluster 40, only the second counts as damaged.
    auto it = std::lower_bound(byValue.begin(), byValue.end(), std::make_pair(value(i), size_t(0)));
    return it->second < i;
  };

  FatBlockScore r;
  int64_t damaged = 0, ends = 0;
  // The entries of clusters 0 and 1 hold no links.
  for (size_t i = firstCluster == 0 ? 2 : 0; i < n;) {
    const uint32_t v = value(i);
    const uint64_t c = cluster(i);
    if (v == 0 || v == bad) {
      ++i;
    } else if (v == 1 || (v > highestCluster && v < reserved) || v == c) {
      ++damaged;
      ++i;
    } else if (v >= lowestEnd && v <= endMark) {
      // Every value from the lowest end mark on ends a chain (mtools ends
      // the root's with the media value).
      ++ends;
      ++i;
    } else if (v == c + 1) {
      // A run includes the entry that closes it: 2 -> 3 -> 4 with an end mark in 4 adds three to
      // the length and nothing to the ends.
      size_t j = i;
      while (j < n && value(j) == cluster(j) + 1) ++j;
      if (j == n) {
        r.runLength += int64_t(j - i);
      } else {
        const uint32_t last = value(j);
        const bool backIntoRun = last >= cluster(i) && last <= cluster(j);
        if (last == 0 || backIntoRun || (last > highestCluster && last < lowestEnd)) {
          ++damaged;
        } else {
          r.runLength += int64_t(j - i + 1);
        }
      }
      i = j + 1;
    } else {
      ++r.jumps;
      if (heldEarlier(i)) ++damaged;
      ++i;
    }
  }
  // Any damage hides the good entries, so sound blocks rank above damaged ones, and among these
  // fewer faults rank higher.
  r.score = damaged ? -damaged : r.runLength + ends;
  return r;
}

int64_t FatFindWord(std::span<const uint8_t> words, uint16_t value) {
  // A trailing odd byte is left out.
  for (size_t i = 0; i + 2 <= words.size(); i += 2)
    if (LoadLe16(words.data() + i) == value) return int64_t(i / 2);
  return -1;
}

}  // namespace zova
