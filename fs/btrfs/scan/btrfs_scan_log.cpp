// The "[btrfsscan]" section of a scan log: groups, candidates and nodes. A
// log is outside input: counts are bounded, group numbers checked, and the
// candidates take their loaded counts directly instead of voting again.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "base/dos_line.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/text_reader.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/scan/btrfs_scan_module.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_track.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

constexpr char kHeader[] = "[btrfsscan]";
constexpr int32_t kCandidateFields = 4;
constexpr int32_t kNodeFields = 11;
constexpr int64_t kMarkPrimary = 1, kMarkBackup = 2;
// More groups, candidates and nodes than any scan collects; larger counts
// in a log are refused rather than allocated for.
constexpr int32_t kMaxGroups = 1 << 20;
constexpr int32_t kMaxRecords = 1 << 24;
constexpr uint8_t kMinShift = 10, kMaxShift = 16;
constexpr size_t kGroupHexDigits = 64;

bool StartsWith(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string GroupHex(const BtrfsScanGroup& g) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const auto* part : {&g.fsid, &g.chunkTreeId})
    for (uint8_t b : *part) {
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  return out;
}

// Needs 64 readable characters at p, which LoadLine checks by length first. The bytes are gathered
// aside and copied once all digits were good, so a false result leaves g as it was.
bool GroupFromHex(const char* p, BtrfsScanGroup& g) {
  uint8_t bytes[32];
  for (size_t i = 0; i < kGroupHexDigits; i += 2) {
    const int hi = HexDigit(p[i]), lo = hi < 0 ? -1 : HexDigit(p[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i / 2] = uint8_t(hi << 4 | lo);
  }
  std::memcpy(g.fsid.data(), bytes, 16);
  std::memcpy(g.chunkTreeId.data(), bytes + 16, 16);
  return true;
}

// The records of a plain list, at most its count and kMaxRecords.
template <class Take>
void ParseList(TextReader* reader, char* line, const char* text, int32_t fields, Take take) {
  const int32_t n = ScanLogReadNumber(text, nullptr);
  if (n < 0) return;
  const int32_t limit = std::min(n, kMaxRecords);
  int32_t taken = 0;
  ScanLogParseRecords(
      reader, line, text,
      [&](const int64_t* v, int32_t) {
        if (taken >= limit) return false;
        ++taken;
        take(v);
        return true;
      },
      fields, 0, nullptr);
}

}  // namespace

// The order of the lines matters to LoadLine: vunum= sizes the group list before the vuN= lines
// fill it, and nodes= comes before the table blocks, whose reading uses the node count. Ranks,
// classes and indexes are not written, because RebuildAfterLoad derives them from the lists. The
// first failed write ends the section with false.
bool BtrfsScanModule::SaveSection(uint16_t handle) {
  char line[160];
  if (!DosWriteLine(handle, kHeader, -1) || !ScanLogWriteModuleTrack(handle, moduleTrack) ||
      !DosWriteFormattedLine(handle, "vunum=%l", ArgRecord().i32(int32_t(groups.size())), int(sizeof line) - 1, line))
    return false;
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string text = "vu" + std::to_string(i) + "=" + GroupHex(groups[i]);
    if (!DosWriteLine(handle, text.data(), int(text.size()))) return false;
  }
  const auto candidateSource = [this](int64_t* v, int32_t i, int32_t) {
    const BtrfsStartCandidate& c = candidates[size_t(i)];
    v[0] = c.start;
    v[1] = c.group;
    v[2] = c.nodeCount;
    v[3] = (c.primary ? kMarkPrimary : 0) | (c.backup ? kMarkBackup : 0);
    return true;
  };
  if (!ScanLogWriteRecords(handle, "vstarts=", nullptr, candidateSource, kCandidateFields, false,
                           int32_t(candidates.size()), nullptr))
    return false;
  const auto nodeSource = [this](int64_t* v, int32_t i, int32_t) {
    const BtrfsScanNode& n = nodes[size_t(i)];
    v[0] = n.position;
    v[1] = int64_t(n.d.logical);
    v[2] = int64_t(n.d.generation);
    v[3] = int64_t(n.d.keyObjectId);
    v[4] = n.d.keyType;
    v[5] = int64_t(n.d.keyOffset);
    v[6] = n.d.itemCount;
    v[7] = n.d.group;
    v[8] = int64_t(n.d.treeId);
    v[9] = n.d.level;
    v[10] = n.d.sizeShift;
    return true;
  };
  if (!ScanLogWriteRecords(handle, "nodes=", nullptr, nodeSource, kNodeFields, false, int32_t(nodes.size()), nullptr))
    return false;
  return ScanLogWriteBlocks(handle, table);
}

// LoadSection has checked ownerState and its reader, which are used here without a test. Bad
// numbers are ignored or clamped, so one damaged line does not end the load.
bool BtrfsScanModule::LoadLine(char* line) {
  TextReader* reader = ownerState->logReader;
  if (ScanLogReadModuleTrack(line, moduleTrack)) return true;
  // Must be tested before the plain vu prefix, which this key also begins with. A count out of
  // range leaves the list as it is, and vuN= lines beyond its size are then ignored.
  if (StartsWith(line, "vunum=")) {
    const char* p = line + 6;
    int64_t n = 0;
    if (ScanLogScanNumber(p, &n) && n >= 0 && n <= kMaxGroups) groups.resize(size_t(n));
    return true;
  }
  if (StartsWith(line, "vu")) {
    const char* p = line + 2;
    int64_t i = 0;
    if (ScanLogScanNumber(p, &i) && *p == '=') {
      BtrfsScanGroup g;
      // The index must lie in the list vunum= made, and the length test comes before GroupFromHex
      // because that reads 64 characters. A group whose line is missing or bad keeps the value
      // resize gave it.
      if (i >= 0 && i < int64_t(groups.size()) && std::strlen(p + 1) >= kGroupHexDigits && GroupFromHex(p + 1, g))
        groups[size_t(i)] = g;
      return true;
    }
  }
  if (StartsWith(line, "vstarts=")) {
    candidates.clear();
    ParseList(reader, line, line + 8, kCandidateFields, [this](const int64_t* v) {
      BtrfsStartCandidate c;
      c.start = v[0];
      // Clamped rather than cut to 32 bits: 4294967296 cut would become group 0, which may exist,
      // while clamped it becomes INT32_MAX, which RebuildAfterLoad drops as beyond the group
      // count.
      c.group = int32_t(std::clamp<int64_t>(v[1], -1, INT32_MAX));
      c.nodeCount = int32_t(std::clamp<int64_t>(v[2], 0, INT32_MAX));
      c.primary = v[3] & kMarkPrimary;
      c.backup = v[3] & kMarkBackup;
      candidates.push_back(c);
    });
    return true;
  }
  if (StartsWith(line, "nodes=")) {
    nodes.clear();
    ParseList(reader, line, line + 6, kNodeFields, [this](const int64_t* v) {
      BtrfsScanNode n;
      n.position = v[0];
      n.d.logical = uint64_t(v[1]);
      n.d.generation = uint64_t(v[2]);
      n.d.keyObjectId = uint64_t(v[3]);
      n.d.keyType = uint8_t(v[4]);
      n.d.keyOffset = uint64_t(v[5]);
      n.d.itemCount = int32_t(std::clamp<int64_t>(v[6], 0, INT32_MAX));
      n.d.group = int32_t(std::clamp<int64_t>(v[7], -1, INT32_MAX));
      // The tree id travels as its low 32 bits, sign-extended.
      n.d.treeId = uint64_t(int64_t(int32_t(uint32_t(v[8]))));
      n.d.level = uint8_t(v[9]);
      n.d.sizeShift = v[10] >= kMinShift && v[10] <= kMaxShift ? uint8_t(v[10]) : 0;
      nodes.push_back(n);
    });
    return true;
  }
  int32_t items = table.itemCount;
  ScanLogReadBlocks(reader, line, table, items, std::max<int32_t>(int32_t(nodes.size()), 1), nullptr);
  return true;
}

// Turns the loaded lists into the state a live scan keeps: sorted indexes, ranks, group classes
// and change marks. It runs once the lines are in, since candidates and nodes are checked against
// the final group count.
void BtrfsScanModule::RebuildAfterLoad() {
  const int32_t groupCount = int32_t(groups.size());
  groupIndex.resize(groups.size());
  for (int32_t i = 0; i < groupCount; ++i) groupIndex[size_t(i)] = i;
  // Has to sort exactly as GroupOrder in btrfs_scan_module.cpp does, because FindGroup and GroupOf
  // run a binary search over groupIndex with that order.
  std::stable_sort(groupIndex.begin(), groupIndex.end(), [this](int32_t a, int32_t b) {
    const auto key = [](const BtrfsScanGroup& g) {
      return std::make_tuple(LoadLe64(g.fsid.data()), LoadLe64(g.fsid.data() + 8), LoadLe64(g.chunkTreeId.data()),
                             LoadLe64(g.chunkTreeId.data() + 8));
    };
    return key(groups[size_t(a)]) < key(groups[size_t(b)]);
  });

  // Candidates of groups the log does not have, or without votes, are
  // dropped; one listed twice keeps the larger count and both marks in its
  // first place.
  std::vector<int32_t> order(candidates.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
    return std::make_pair(candidates[size_t(a)].group, candidates[size_t(a)].start) <
           std::make_pair(candidates[size_t(b)].group, candidates[size_t(b)].start);
  });
  std::vector<bool> drop(candidates.size(), false);
  // Entries with equal group and start are neighbours in order, and the stable sort puts the
  // earliest listed first. Two entries with 3 and 5 votes leave the first with 5. Setting i to j
  // makes the outer loop go on behind the twins. An entry without votes is dropped before it can
  // absorb one.
  for (size_t i = 0; i < order.size(); ++i) {
    BtrfsStartCandidate& c = candidates[size_t(order[i])];
    if (c.group < 0 || c.group >= groupCount || c.nodeCount <= 0) {
      drop[size_t(order[i])] = true;
      continue;
    }
    for (size_t j = i + 1; j < order.size(); ++j) {
      BtrfsStartCandidate& twin = candidates[size_t(order[j])];
      if (twin.group != c.group || twin.start != c.start) break;
      c.nodeCount = std::max(c.nodeCount, twin.nodeCount);
      c.primary = c.primary || twin.primary;
      c.backup = c.backup || twin.backup;
      drop[size_t(order[j])] = true;
      i = j;
    }
  }
  // Dropping entries renumbers the candidates, so the vectors that hold candidate numbers are
  // built after this step.
  std::vector<BtrfsStartCandidate> kept;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (!drop[i]) kept.push_back(candidates[i]);
  candidates = std::move(kept);
  const int32_t n = int32_t(candidates.size());
  searchIndex.resize(size_t(n));
  globalRank.resize(size_t(n));
  groupRank.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) searchIndex[size_t(i)] = globalRank[size_t(i)] = groupRank[size_t(i)] = i;
  std::stable_sort(searchIndex.begin(), searchIndex.end(), [this](int32_t a, int32_t b) {
    return std::make_pair(candidates[size_t(a)].group, candidates[size_t(a)].start) <
           std::make_pair(candidates[size_t(b)].group, candidates[size_t(b)].start);
  });
  // Starting from ascending numbers, the stable sort leaves ties in number order, which is the
  // order RankUp's binary search relies on. groupRank is sorted the same way within each group for
  // GroupRankUp.
  std::stable_sort(globalRank.begin(), globalRank.end(), [this](int32_t a, int32_t b) {
    return candidates[size_t(a)].nodeCount > candidates[size_t(b)].nodeCount;
  });
  std::stable_sort(groupRank.begin(), groupRank.end(), [this](int32_t a, int32_t b) {
    const BtrfsStartCandidate &x = candidates[size_t(a)], &y = candidates[size_t(b)];
    return x.group != y.group ? x.group < y.group : x.nodeCount > y.nodeCount;
  });
  int32_t best = 0, bestGroup = -1;
  // groupRank has the strongest candidate of each group in front, so the first one met sets the
  // count the others are classed against. The initial -1 matches no group, as negative groups were
  // dropped above.
  for (int32_t c : groupRank) {
    BtrfsStartCandidate& x = candidates[size_t(c)];
    if (x.group != bestGroup) {
      bestGroup = x.group;
      best = x.nodeCount;
    }
    x.groupClass = ClassAgainst(x.nodeCount, best);
    x.changed = true;
  }
  // With every candidate marked as changed, the next CalculateResults looks at them all.
  changedCandidates = n;
  thresholds = {};

  // The node order stays the log's; a position listed twice is found as
  // its first node.
  std::vector<int32_t> byPosition(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    byPosition[i] = int32_t(i);
    // An unknown group becomes -1, which SuperblockVote and GetResultLink take as no group; left
    // as loaded it would index past groups.
    if (nodes[i].d.group >= groupCount) nodes[i].d.group = -1;
  }
  std::stable_sort(byPosition.begin(), byPosition.end(),
                   [this](int32_t a, int32_t b) { return nodes[size_t(a)].position < nodes[size_t(b)].position; });
  nodeIndex.clear();
  for (int32_t i : byPosition)
    if (nodeIndex.empty() || nodes[size_t(nodeIndex.back())].position != nodes[size_t(i)].position)
      nodeIndex.push_back(i);
}

// The line may already hold the section header; otherwise the reader looks for it. The module's
// data is freed only after the header was found, so a false result keeps the earlier scan.
bool BtrfsScanModule::LoadSection(char* line, int32_t) {
  TextReader* reader = ownerState ? ownerState->logReader : nullptr;
  if (!reader || (!IsBtrfsScanSection(line) && !ScanLogReadValue(reader, kHeader, line))) return false;
  FreeData();
  moduleTrack = ScanModuleTrack{};
  line[0] = 0;
  while (ScanLogNextLine(reader, line)) {
    LoadLine(line);
    // Tested after LoadLine, which hands the same buffer to the list and block readers: a line
    // starting with the reader's delimiter ends the section.
    if (reader->delimiter != 0 && line[0] == reader->delimiter) break;
    line[0] = 0;
  }
  RebuildAfterLoad();
  table.optionWord = ownerState->modules.moduleFlags[size_t(kBtrfsScanKind)] & calcCapabilities;
  highestEntry = -1;
  return true;
}

}  // namespace zova
