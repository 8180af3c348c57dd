/*
 * Produces the texts and marks of a list of MFT fragments. A reference of 0 or more names an entry
 * of the table's frags, a negative one a pseudo fragment; RowOf brings both into one Row, from
 * which MftFragListCellText formats the cell of a column. Positions are split by FloorDiv into
 * units and a remainder, and the vote columns read the fragment's start table. Marks are changed
 * only on real fragments.
 */
#include "fs/ntfs/scan/ntfs_mft_cells.h"

#include <algorithm>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"

namespace zova {

namespace {

// Display positions of the plain view; the expert view uses the enum's own order. An entry left
// out would become the enum's zero value without a compile error.
constexpr MftFragColumn kPlainOrder[kMftFragPlainColumns] = {
    MftFragColumn::kNumber, MftFragColumn::kLength, MftFragColumn::kStart,    MftFragColumn::kCluster,
    MftFragColumn::kFile,   MftFragColumn::kIndx,   MftFragColumn::kMod,      MftFragColumn::kVolStart,
    MftFragColumn::kCheck,  MftFragColumn::kVolStarts};
constexpr int32_t kRoomForAnotherStart = 10;

// Rounds down where C++ division rounds toward zero: -1 by 512 gives -1, which leaves the
// remainder 511. With a positive b the remainder is never negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int32_t Put(char16_t* out, int32_t capacity, const char* format, const ArgRecord& args) {
  if (capacity <= 0) return 0;
  return FormatWide(out, format, args, capacity - 1);
}

// A byte position as "sector", or "sector:remainder" off the sector grid.
int32_t Sector(char16_t* out, int32_t capacity, int64_t position, int64_t unit) {
  const int64_t q = FloorDiv(position, unit), r = position - q * unit;
  ArgRecord a;
  if (r == 0) return Put(out, capacity, "%~I", a.u64(uint64_t(q)));
  return Put(out, capacity, "%I:%u", a.u64(uint64_t(q)).u32(uint32_t(r)));
}

// What a row shows of a fragment or of a pseudo fragment.
struct Row {
  int32_t index = 0;
  int64_t position = 0;
  int32_t first = -1;
  int32_t count = 0;
  int32_t second = 0;
  uint32_t fileSize = 0, clusterSize = 0, indexSize = 0;
  int32_t coffs = 0;
  // Borrowed from the fragment, so a Row must not outlive a change of the table.
  const StartVoteTable* starts = nullptr;
  int32_t references = 0;
};

Row RowOf(const MftFragTable& t, int32_t ref) {
  Row r;
  r.index = ref;
  // The fields not set here keep their defaults, so a pseudo fragment has no record number and no
  // votes.
  if (ref < 0) {
    const MftPseudoFragment& p = t.pseudo[size_t(PseudoIndex(ref))];
    r.position = p.position;
    r.count = p.count;
    r.fileSize = p.fileSize;
    return r;
  }
  const MftFragment& f = t.frags[size_t(ref)];
  r.position = f.position;
  r.first = f.first;
  r.count = f.count;
  r.second = f.gapRecords;
  r.fileSize = f.fileSize;
  r.clusterSize = f.clusterSize;
  r.indexSize = f.indexSize;
  r.coffs = f.coffs;
  r.starts = f.starts.get();
  r.references = int32_t(f.dirRefs.size());
  return r;
}

// RowOf and the mark prefix index without a check and rely on this one.
bool ValidRef(const MftFragTable* t, int32_t ref) {
  return t && (ref >= 0 ? ref < t->Count() : size_t(PseudoIndex(ref)) < t->pseudo.size());
}

// Vol.Start#2: the start candidates behind the first (the candidate's own
// first when the fragment votes for it too).
int32_t OtherStarts(const MftFragListView& v, const Row& r, char16_t* out, int32_t capacity) {
  const StartVoteTable* t = r.starts;
  int32_t n = 0;
  out[0] = 0;
  int32_t own = -1;
  const NtfsVolCandidate* c = v.candidate;
  // A start equal to row 0 is already shown in the Vol.Start column; own stays -1 then.
  if (c && c->start != -1 && c->start != t->rows[0].key) StartVoteFind(t, own, c->start);
  const int64_t unit = v.bytesPerSector;
  const auto add = [&](const char* format, const ArgRecord& args) {
    n += Put(out + n, capacity - n, format, args);
    if (v.expert && capacity > 2) n += Put(out + n, capacity - n, "; ", ArgRecord());
  };
  // The plain view shows one entry, the expert view goes on while 10 places are left.
  const auto more = [&] { return v.expert && (n == 0 || capacity - n >= kRoomForAnotherStart); };
  const auto entry = [&](int32_t row) {
    const StartVote& s = t->rows[size_t(row)];
    // With 512-byte sectors, key 1536 with 4 votes gives 3:4 and key 1537 gives 3:1(4), so the
    // number after the colon is the votes on the sector grid and the remainder off it.
    const int64_t q = FloorDiv(s.key, unit), rem = s.key - q * unit;
    ArgRecord a;
    if (rem == 0)
      add("%~I:%l", a.u64(uint64_t(q)).i32(s.votes));
    else
      add("%I:%lu(%l)", a.u64(uint64_t(q)).u32(uint32_t(rem)).i32(s.votes));
  };
  bool first = true;
  if (own >= 0) {
    entry(own);
    first = false;
  }
  for (int32_t row = 1; row < t->count && (first || more()); ++row) {
    if (row == own) continue;
    if (!StartVoteUsableAt(t, row)) {
      // With 12 references, 5 of them votes for row 0, the text is ?:7, and the list ends there.
      const int32_t rest = r.references - t->rows[0].votes;
      if (rest > 0) add("?:%l", ArgRecord().i32(rest));
      break;
    }
    entry(row);
    first = false;
  }
  return std::min(n, capacity - 1);
}

}  // namespace

MftFragColumn MftFragDisplayColumn(int32_t display, bool expert) {
  if (!expert) return kPlainOrder[std::clamp(display, 0, kMftFragPlainColumns - 1)];
  return MftFragColumn(std::clamp(display, 0, kMftFragColumnCount - 1));
}

int32_t MftFragColumnCount(bool expert) { return expert ? kMftFragColumnCount : kMftFragPlainColumns; }

int32_t MftFragListCellText(const MftFragListView& v, int32_t ref, MftFragColumn column, char16_t* out,
                            int32_t capacity) {
  if (capacity <= 0) return 0;
  // Set first, so each early return of 0 leaves an empty string.
  out[0] = 0;
  if (!ValidRef(v.table, ref)) return 0;
  const Row r = RowOf(*v.table, ref);
  const int64_t unit = v.bytesPerSector ? v.bytesPerSector : 512;
  ArgRecord a;
  switch (column) {
    case MftFragColumn::kIndex: return Put(out, capacity, "%l", a.i32(r.index));
    case MftFragColumn::kNumber:
      return r.first == -1 ? Put(out, capacity, "?", a) : Put(out, capacity, "%l", a.i32(r.first));
    case MftFragColumn::kLength:
      return r.second ? Put(out, capacity, "%l-%l", a.i32(r.count).i32(r.second))
                      : Put(out, capacity, "%l", a.i32(r.count));
    case MftFragColumn::kStart: return Sector(out, capacity, r.position, unit);
    case MftFragColumn::kRunEnd: {
      // Exclusive end: 3 records of 1024 bytes at 1024 end at 4096, which is sector 8, so the last
      // sector shown is 7. Off the grid the end itself is shown.
      const int64_t end = r.position + int64_t(r.count) * r.fileSize;
      const int64_t q = FloorDiv(end, unit), rem = end - q * unit;
      if (rem == 0) return Put(out, capacity, "%~I", a.u64(uint64_t(q - 1)));
      return Put(out, capacity, "%I:%u", a.u64(uint64_t(q)).u32(uint32_t(rem)));
    }
    case MftFragColumn::kRecordZero:
      // Where record 0 would lie if the run went back without a break: record 16 at 32768 with
      // 1024-byte records gives 16384.
      return r.first == -1 ? 0 : Sector(out, capacity, r.position - int64_t(r.first) * r.fileSize, unit);
    case MftFragColumn::kMftCluster: {
      const NtfsVolCandidate* c = v.candidate;
      if (!c || c->start == -1 || c->clusterSize == 0 || r.position < c->start) return Put(out, capacity, "-", a);
      return Sector(out, capacity, r.position - c->start, c->clusterSize);
    }
    case MftFragColumn::kCluster: return Put(out, capacity, "%l", a.u32(r.clusterSize));
    case MftFragColumn::kFile: return Put(out, capacity, "%l", a.u32(r.fileSize));
    case MftFragColumn::kIndx: return Put(out, capacity, "%l", a.u32(r.indexSize));
    case MftFragColumn::kMod:
      return r.coffs == -1 ? Put(out, capacity, "?", a) : Put(out, capacity, "%l", a.i32(r.coffs));
    // These share the vote checks behind the switch.
    case MftFragColumn::kVolStart:
    case MftFragColumn::kCheck:
    case MftFragColumn::kVolStarts: break;
  }
  const bool rows = r.starts && r.starts->count > 0;
  // A search that cast no votes has nothing to show here.
  if (!r.starts && !(v.haveState && !v.modeC)) return 0;
  if (!rows) return column == MftFragColumn::kVolStart ? Put(out, capacity, "?:%l", a.i32(r.references)) : 0;
  if (column == MftFragColumn::kVolStart) return Sector(out, capacity, r.starts->rows[0].key, unit);
  if (column == MftFragColumn::kCheck) return Put(out, capacity, "(%l)", a.i32(r.starts->rows[0].votes));
  return OtherStarts(v, r, out, capacity);
}

char MftFragListMarkPrefix(const MftFragListView& v, int32_t ref) {
  if (!ValidRef(v.table, ref)) return ' ';
  if (ref < 0) {
    const MftPseudoFragment& p = v.table->pseudo[size_t(PseudoIndex(ref))];
    // Without a candidate each pseudo fragment gets +, otherwise only one of the same record size.
    return !v.candidate || p.fileSize == v.candidate->fileSize ? '+' : '-';
  }
  const MftFragment& f = v.table->frags[size_t(ref)];
  return f.checked ? '+' : f.disabled ? '-' : ' ';
}

// True only when the mark has changed; a pseudo or disabled fragment refuses it.
bool MftFragmentsSetMark(MftFragTable& t, int32_t ref, MftMarkMode mode) {
  if (ref < 0 || ref >= t.Count()) return false;
  MftFragment& f = t.frags[size_t(ref)];
  if (f.disabled) return false;
  const bool on = mode == MftMarkMode::kSet ? true : mode == MftMarkMode::kClear ? false : !f.checked;
  if (f.checked == on) return false;
  f.checked = on;
  return true;
}

void MftFragListMarkAll(MftFragTable& t, const FragIndexList& list, bool mark) {
  // Disabled fragments lose their mark even when marking, and pseudo references are passed over.
  for (const int32_t r : list.refs)
    if (r >= 0 && r < t.Count()) t.frags[size_t(r)].checked = mark && !t.frags[size_t(r)].disabled;
}

int32_t MftFragmentsStatusText(const MftFragStats& s, char16_t* buffer, int32_t capacity) {
  ArgRecord a;
  // The order must match the placeholders of the message text.
  a.i32(s.covered).i32(s.acceptedRecords).i32(s.correctEnd).i32(s.correctCount).i32(s.acceptedCount);
  if (capacity <= 0) return 0;
  return TextFormatIdWide(buffer, kMsgMftFragmentsStatus, a, capacity - 1);
}

}  // namespace zova
