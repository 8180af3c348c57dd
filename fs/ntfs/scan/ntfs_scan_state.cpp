#include "fs/ntfs/scan/ntfs_scan_state.h"

#include <algorithm>

#include "base/mem.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"

namespace zova {

// ---- start votes --------------------------------------------------------

std::unique_ptr<StartVoteTable> StartVoteTableCreate(int32_t capacity) {
  auto t = std::make_unique<StartVoteTable>();
  t->capacity = std::max(capacity, 0);
  t->rows.resize(size_t(t->capacity) + 1);
  return t;
}

namespace {

// Moves row i up past every row with votes <= its own; its final place.
int32_t MoveUp(StartVoteTable& t, int32_t i) {
  const StartVote row = t.rows[size_t(i)];
  int32_t p = i;
  while (p > 0 && t.rows[size_t(p - 1)].votes <= row.votes) {
    t.rows[size_t(p)] = t.rows[size_t(p - 1)];
    --p;
  }
  t.rows[size_t(p)] = row;
  return p;
}

int32_t FindRow(const StartVoteTable& t, int64_t key) {
  for (int32_t i = 0; i < t.count; ++i)
    if (t.rows[size_t(i)].key == key) return i;
  return -1;
}

bool RowExists(const StartVoteTable* t, int32_t row) { return t && row >= 0 && row < t->count; }

}  // namespace

int32_t StartVoteAdd(StartVoteTable* table, int32_t source, int32_t weight, uint8_t flag, int64_t second, int64_t key) {
  if (!table || table->capacity <= 0 || weight <= 0) return -1;
  StartVoteTable& t = *table;
  const int32_t found = FindRow(t, key);
  if (found >= 0) {
    StartVote& r = t.rows[size_t(found)];
    r.votes += weight - 1;
    if (r.source != source || r.second != second) r.votes += 1;
    r.flag = flag | r.flag;
    r.source = source;
    r.second = second;
    return MoveUp(t, found);
  }
  StartVote fresh{key, second, source, weight, flag, 0};
  if (t.count < t.capacity) {
    t.rows[size_t(t.count)] = fresh;
    return MoveUp(t, t.count++);
  }
  // Full: a key weaker than the last row only feeds the overflow row. A
  // stronger one evicts the last row (the weakest), whose votes go to the
  // overflow row, and then moves up.
  StartVote& overflow = t.rows[size_t(t.capacity)];
  StartVote& last = t.rows[size_t(t.count - 1)];
  if (last.votes > weight) {
    overflow.votes += weight;
    return -1;
  }
  overflow.votes += last.votes;
  last = fresh;
  return MoveUp(t, t.count - 1);
}

int32_t StartVoteRaise(StartVoteTable* table, int32_t row, int32_t votes, uint8_t flag, int64_t key) {
  if (!table || table->count == 0 || !RowExists(table, row) || table->rows[size_t(row)].key != key) return -1;
  StartVote& r = table->rows[size_t(row)];
  if (flag) r.flag = flag;
  if (r.votes >= votes) return row;
  r.votes = votes;
  return MoveUp(*table, row);
}

int32_t StartVoteFind(const StartVoteTable* table, int32_t& row, int64_t key) {
  row = table ? FindRow(*table, key) : -1;
  return row >= 0 ? table->rows[size_t(row)].votes : 0;
}

int32_t StartVoteFindFlagged(const StartVoteTable* table, int64_t key) {
  int32_t row = -1;
  StartVoteFind(table, row, key);
  return row >= 0 && table->rows[size_t(row)].flag ? row : -1;
}

int64_t StartVoteKeyAt(const StartVoteTable* table, int32_t row) {
  return RowExists(table, row) && table->rows[size_t(row)].votes >= 2 ? table->rows[size_t(row)].key : -1;
}

int32_t StartVoteVotesAt(const StartVoteTable* table, int32_t row) {
  if (!RowExists(table, row)) return 0;
  const int32_t v = table->rows[size_t(row)].votes;
  if (table->rows[0].votes >= 3 && v < 2) return 0;
  return v;
}

bool StartVoteUsableAt(const StartVoteTable* table, int32_t row) {
  return RowExists(table, row) && table->rows[size_t(row)].votes >= 2;
}

int32_t StartVoteVotesFor(const StartVoteTable* table, int64_t key) {
  if (!table || table->count == 0) return 0;
  const bool strong = table->rows[0].votes >= 3;
  for (int32_t i = 0; i < table->count; ++i) {
    const StartVote& r = table->rows[size_t(i)];
    if (strong && r.votes < 2) return 0;
    if (r.key == key) return r.votes;
  }
  return 0;
}

// ---- fragments ----------------------------------------------------------

namespace {

StartRowCopy RowZeroOf(const StartVoteTable* t) {
  if (!t || t->count <= 0) return StartRowCopy{};
  const StartVote& r = t->rows[0];
  return StartRowCopy{r.key, r.votes, r.source, t->count};
}

}  // namespace

FragRawFiles::FragRawFiles(FragRawFiles&& other) noexcept : records(other.records), count(other.count) {
  other.records = nullptr;
  other.count = 0;
}

FragRawFiles& FragRawFiles::operator=(FragRawFiles&& other) noexcept {
  if (this != &other) {
    MemFreeAndNil(records);
    records = other.records;
    count = other.count;
    other.records = nullptr;
    other.count = 0;
  }
  return *this;
}

FragRawFiles::~FragRawFiles() { MemFreeAndNil(records); }

void MftFragStartsChanged(MftFragment& f) { f.start0 = RowZeroOf(f.starts.get()); }

bool MftFragStartsInStep(const MftFragment& f) {
  const StartRowCopy a = RowZeroOf(f.starts.get());
  const StartRowCopy& b = f.start0;
  return a.key == b.key && a.votes == b.votes && a.source == b.source && a.count == b.count;
}

int32_t MftFragVotesFor(const MftFragment& f, int64_t key) {
  const StartRowCopy& r = f.start0;
  if (r.count == 0) return 0;
  if (r.key == key) return r.votes;
  if (r.count == 1) return 0;
  return StartVoteVotesFor(f.starts.get(), key);
}

void ScanRecordInit(MftFragFilter& filter) {
  filter = MftFragFilter{};
  filter.statusMask = kFragDefaultMask;
}

void FragTableInit(MftFragTable& table) {
  table = MftFragTable{};
  FragTableReserve(table, kFragTableStep);
  ScanRecordInit(table.filter);
}

void MftTableFree(MftFragTable& table) {
  const MftFragFilter keep = table.filter;
  table = MftFragTable{};
  table.filter = keep;
}

bool FragTableReserve(MftFragTable& table, int64_t n) {
  if (n > NtfsScanSettingsInForce().maxMftRuns && n > kFragTableStep) return false;
  int64_t rounded = (n + kFragTableStep - 1) / kFragTableStep * kFragTableStep;
  if (rounded > table.capacity) {
    // Growing by half of what is there keeps a million insertions linear;
    // the capacity stays a whole number of steps.
    const int64_t limit = std::max<int64_t>(rounded, NtfsScanSettingsInForce().maxMftRuns);
    rounded = std::min(limit, std::max(rounded, int64_t(table.capacity) * 3 / 2 / kFragTableStep * kFragTableStep));
    table.frags.reserve(size_t(rounded));
    table.posIndex.reserve(size_t(rounded));
    table.capacity = int32_t(rounded);
  }
  return true;
}

namespace {

int64_t PositionAt(const MftFragTable& t, int32_t entry) { return t.frags[size_t(t.posIndex[size_t(entry)])].position; }

}  // namespace

int32_t MftFragLowerBound(const MftFragTable& table, int64_t position) {
  auto it = std::lower_bound(table.posIndex.begin(), table.posIndex.end(), position,
                             [&](int32_t f, int64_t p) { return table.frags[size_t(f)].position < p; });
  return int32_t(it - table.posIndex.begin());
}

int32_t MftFragUpperBound(const MftFragTable& table, int64_t position) {
  auto it = std::upper_bound(table.posIndex.begin(), table.posIndex.end(), position,
                             [&](int64_t p, int32_t f) { return p < table.frags[size_t(f)].position; });
  return int32_t(it - table.posIndex.begin());
}

void MftFragCoveringFirst(const MftFragTable& table, int32_t& first, int32_t& end, int64_t position) {
  end = MftFragUpperBound(table, position);
  if (end == 0) {
    first = 0;
    return;
  }
  const int32_t last = end - 1;
  first = std::max(0, last - table.frags[size_t(table.posIndex[size_t(last)])].overlapDepth);
  while (first < end && table.frags[size_t(table.posIndex[size_t(first)])].End() <= position) ++first;
}

int32_t MftFragFindAt(const MftFragTable& table, uint32_t recordSize, int64_t position) {
  if (recordSize == 0) return -1;
  int32_t first = 0, end = 0;
  MftFragCoveringFirst(table, first, end, position);
  for (int32_t e = first; e < end; ++e) {
    const int32_t f = table.posIndex[size_t(e)];
    const MftFragment& m = table.frags[size_t(f)];
    if (m.fileSize == recordSize && m.position <= position && position < m.End() &&
        (position - m.position) % recordSize == 0)
      return f;
  }
  return -1;
}

int64_t MftFragAlignedEndBefore(const MftFragTable& table, uint32_t recordSize, int64_t position) {
  if (recordSize == 0) return 0;
  int32_t first = 0, end = 0;
  MftFragCoveringFirst(table, first, end, position);
  // The fragment just before the position may end exactly there.
  if (end > 0 && first == end) first = end - 1;
  const int64_t align = ((position % recordSize) + recordSize) % recordSize;
  int64_t best = 0;
  for (int32_t e = first; e < end; ++e) {
    const MftFragment& m = table.frags[size_t(table.posIndex[size_t(e)])];
    if (m.fileSize != recordSize || ((m.position % recordSize) + recordSize) % recordSize != align) continue;
    if (m.End() <= position) best = std::max(best, m.End());
  }
  return best;
}

int64_t MftFragNextStart(const MftFragTable& table, int64_t position, int64_t fallback) {
  const int32_t e = MftFragUpperBound(table, position);
  return e < int32_t(table.posIndex.size()) ? PositionAt(table, e) : fallback;
}

void MftFragRebuildPosIndex(MftFragTable& table) {
  table.posIndex.resize(table.frags.size());
  for (size_t i = 0; i < table.frags.size(); ++i) table.posIndex[i] = int32_t(i);
  std::stable_sort(table.posIndex.begin(), table.posIndex.end(),
                   [&](int32_t a, int32_t b) { return table.frags[size_t(a)].position < table.frags[size_t(b)].position; });
  // Depths: how far back the earliest fragment that still reaches an entry's
  // position lies. The running maximum of ends keeps this linear.
  int32_t reachStart = 0;
  for (int32_t e = 0; e < int32_t(table.posIndex.size()); ++e) {
    MftFragment& m = table.frags[size_t(table.posIndex[size_t(e)])];
    while (reachStart < e && table.frags[size_t(table.posIndex[size_t(reachStart)])].End() <= m.position)
      ++reachStart;
    m.overlapDepth = e - reachStart;
  }
  std::sort(table.pseudo.begin(), table.pseudo.end(),
            [](const MftPseudoFragment& a, const MftPseudoFragment& b) { return a.position < b.position; });
}

// ---- pair sets ----------------------------------------------------------

namespace {

bool PairLess(const RecordPair& a, const RecordPair& b) {
  return a.number != b.number ? a.number < b.number : a.sequence < b.sequence;
}

}  // namespace

bool PairSetContains(const std::vector<RecordPair>& set, int32_t number, uint16_t sequence) {
  return std::binary_search(set.begin(), set.end(), RecordPair{number, sequence}, PairLess);
}

void PairSetAdd(std::vector<RecordPair>& set, int32_t number, uint16_t sequence) {
  const RecordPair p{number, sequence};
  auto it = std::lower_bound(set.begin(), set.end(), p, PairLess);
  if (it != set.end() && *it == p) return;
  set.insert(it, p);
}

// ---- the state ----------------------------------------------------------

std::unique_ptr<NtfsScanState> NtfsScanStateCreate() {
  auto s = std::make_unique<NtfsScanState>();
  FragTableInit(s->table);
  s->starts = StartVoteTableCreate(NtfsScanSettingsInForce().maxNtfsProcStarts);
  s->indx.reserve(kIndxTableStep);
  s->volumes.vols.reserve(kVolTableStep);
  return s;
}

void NtfsScanStateFree(NtfsScanState& state) { state = NtfsScanState{}; }

int NtfsVolCompare(const NtfsVolCandidate& a, const NtfsVolCandidate& b) {
  if (a.fileSize != b.fileSize) return a.fileSize < b.fileSize ? -1 : 1;
  if (a.clusterSize != b.clusterSize) return a.clusterSize < b.clusterSize ? -1 : 1;
  if (a.start == b.start) return 0;
  if (a.start == -1) return -1;
  if (b.start == -1) return 1;
  return a.start < b.start ? -1 : 1;
}

int32_t NtfsVolLowerBound(const NtfsScanState& state, int32_t n, const NtfsVolCandidate& key) {
  const auto& idx = state.volumes.sorted;
  auto end = idx.begin() + std::min<size_t>(size_t(std::max(n, 0)), idx.size());
  auto it = std::lower_bound(idx.begin(), end, key, [&](int32_t r, const NtfsVolCandidate& k) {
    return NtfsVolCompare(state.volumes.vols[size_t(r)], k) < 0;
  });
  return int32_t(it - idx.begin());
}

int32_t NtfsVolFind(const NtfsScanState& state, const NtfsVolCandidate& key) {
  const int32_t n = int32_t(state.volumes.sorted.size());
  const int32_t p = NtfsVolLowerBound(state, n, key);
  if (p < n) {
    const int32_t r = state.volumes.sorted[size_t(p)];
    if (NtfsVolCompare(state.volumes.vols[size_t(r)], key) == 0) return r;
  }
  return -1;
}

int32_t NtfsVolAddOrUpdate(NtfsScanState& state, const NtfsVolCandidate& record, bool replace) {
  NtfsVolTable& v = state.volumes;
  const int32_t found = NtfsVolFind(state, record);
  if (found >= 0) {
    if (replace) v.vols[size_t(found)] = record;
    return found;
  }
  if (v.Count() >= kVolCandidatesCap) {
    ++v.dropped;
    return -1;
  }
  const int32_t n = v.Count();
  v.vols.push_back(record);
  v.accum.resize(v.vols.size());
  const int32_t p = NtfsVolLowerBound(state, int32_t(v.sorted.size()), record);
  v.sorted.insert(v.sorted.begin() + p, n);
  return n;
}

void NtfsVolRebuildIndex(NtfsScanState& state) {
  NtfsVolTable& v = state.volumes;
  v.sorted.clear();
  v.accum.resize(v.vols.size());
  for (int32_t r = 0; r < v.Count(); ++r) {
    const int32_t p = NtfsVolLowerBound(state, int32_t(v.sorted.size()), v.vols[size_t(r)]);
    v.sorted.insert(v.sorted.begin() + p, r);
  }
}

// ---- INDX records -------------------------------------------------------

int32_t IndxOfsFind(const NtfsScanState& state, int32_t& place, int64_t position) {
  auto it = std::lower_bound(state.indxOffsets.begin(), state.indxOffsets.end(), position);
  place = int32_t(it - state.indxOffsets.begin());
  return it != state.indxOffsets.end() && *it == position ? place : -1;
}

namespace {

bool IndxLess(const IndxRecEntry& a, const IndxRecEntry& b) {
  if (a.record != b.record) return a.record < b.record;
  if (a.sequence != b.sequence) return a.sequence < b.sequence;
  return a.position < b.position;
}

}  // namespace

int32_t IndxRecFind(const NtfsScanState& state, int32_t record, uint16_t sequence, int32_t& place, int64_t position) {
  const IndxRecEntry key{position, record, sequence};
  auto it = std::lower_bound(state.indx.begin(), state.indx.end(), key, IndxLess);
  place = int32_t(it - state.indx.begin());
  return it != state.indx.end() && !IndxLess(key, *it) ? place : -1;
}

void IndxRecInsert(NtfsScanState& state, int32_t place, int32_t record, uint16_t sequence, int64_t position) {
  const int32_t setting = NtfsScanSettingsInForce().maxIndxRecords;
  const int64_t cap = setting > 0 ? std::min(setting, kIndxRecordsCap) : kIndxRecordsCap;
  if (record == -1) {
    if (place < 0 || size_t(place) > state.indxOffsets.size()) return;
    if (int64_t(state.indxOffsets.size()) >= cap) {
      ++state.indxDropped;
      return;
    }
    state.indxOffsets.insert(state.indxOffsets.begin() + place, position);
    return;
  }
  if (place < 0 || size_t(place) > state.indx.size()) return;
  if (int64_t(state.indx.size()) >= cap) {
    ++state.indxDropped;
    return;
  }
  state.indx.insert(state.indx.begin() + place, IndxRecEntry{position, record, sequence});
}

}  // namespace zova
