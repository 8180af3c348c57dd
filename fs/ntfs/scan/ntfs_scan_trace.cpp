// MFT fragment tracing: around a FILE record that no known fragment holds,
// the records before and after it are read and kept while their numbers
// follow each other; what the records tell of the volume (record, cluster
// and index sizes, the $MFT and $MFTMirr clusters, the directories with
// their first index clusters) goes into the fragment, which then votes for
// the starts its directories and system records imply.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/checked_math.h"
#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_record_analysis.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"
#include "fs/ntfs/scan/ntfs_trace_progress.h"
#include "scan/raw_ext_index.h"

namespace zova {

namespace {

constexpr int32_t kMaxGapRecords = 64;
constexpr int32_t kChunkRecords = 64;
constexpr int64_t kSpanStep = 256;
constexpr int64_t kFewProbes = 8, kManyProbes = 32;
constexpr int64_t kShortSpan = 2048, kLongSpan = 8192;
constexpr int32_t kSmallMirrorRecords = 4;
constexpr uint32_t kMaxRunListBytes = 1024;
// A volume start the $MFT runs are walked from has this many votes.
constexpr int32_t kSureWalkVotes = 2;
constexpr int32_t kNoPerVolumeRows = 32;
constexpr int32_t kNoPercent = -1;
constexpr char kReadingText[] = "Reading MFT fragment #%l: %l";
constexpr char kDirectoriesText[] = "Directory checking #%l (%l%%)";
constexpr char kNotFoundText[] = "MFT fragment not found #%l: %~I";

// The fragment under construction.
struct Builder {
  MftFragment f;
  bool extOfRecord0 = false;
  bool holdsData = false;
  int32_t front = 0;  // records gathered in front of the found one
};

enum class Fit { kAccepted, kGap, kMisfit };

// The size word of a raw file: a size beyond this says nothing.
constexpr int64_t kRawSizeLimit = 0x3FFFFFFF;
constexpr uint32_t kRawNotInUse = 0x80000000u;

// A data file of a full scan's record whose name tells a raw file type
// goes into the fragment's raw-file list, at its first cluster. Compressed
// data does not begin with the file's own bytes: it is left out.
void NtfsScanReportDataFile(NtfsScanState& s, MftFragment& f, std::span<uint8_t> record,
                            std::span<const uint8_t> data) {
  if (!s.owner || data.size() < kNtfsAttrDataSizeAt + 8 || !NtfsAttrIsNonResident(data) ||
      NtfsAttrNameLength(data) != 0 || (NtfsAttrFlags(data) & (kNtfsAttrEncrypted | kNtfsAttrCompressed)))
    return;
  const int64_t lcn = NtfsAttrFirstLcn(data);
  if (lcn < 0 || lcn > int64_t(UINT32_MAX)) return;
  const int64_t size = int64_t(LoadLe64(data.data() + kNtfsAttrDataSizeAt));
  const uint32_t word = uint32_t(size > 0 && size < kRawSizeLimit ? size : 0) |
                        (NtfsRecordIsInUse(record) ? 0 : kRawNotInUse);
  NtfsAttrWalk w{record.first(std::min<size_t>(record.size(), f.fileSize))};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || !NtfsIsFileNameAttr(a)) continue;
    const std::span<const uint8_t> value = NtfsAttrValue(a);
    const size_t units = value[kNtfsFileNameLengthAt];
    if (value.size() < kNtfsFileNameTextAt + 2 * units) continue;
    std::u16string name(units, u'\0');
    for (size_t i = 0; i < units; ++i) name[i] = char16_t(LoadLe16(value.data() + kNtfsFileNameTextAt + 2 * i));
    KeyRec file{uint32_t(lcn), word, -1};
    if (RawExtFileAddByName(*s.owner, f.rawFiles.records, f.rawFiles.count, true, int32_t(units), name.data(), file) >= 0)
      return;
  }
}

int64_t NonNegativeMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

constexpr int32_t kBadClusRecord = 8;
constexpr std::u16string_view kBadStreamName = u"$Bad";
// Clusters past this are no NTFS volume (64-bit cluster numbers are not in use).
constexpr int64_t kMaxVolumeClusters = int64_t(1) << 40;

// $BadClus's $Bad stream is as long as the volume: its VCNs count the
// volume's clusters and its data size is their bytes. 0 when the stream
// is missing or its fields disagree with each other or the cluster size.
int64_t BadStreamClusters(std::span<uint8_t> record, uint32_t clusterSize) {
  if (!clusterSize) return 0;
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.size() < kNtfsNonResidentHeaderBytes || NtfsAttrType(a) != kNtfsAttrData || !NtfsAttrIsNonResident(a) ||
        !NtfsAttrNameIs(a, kBadStreamName))
      continue;
    const int64_t clusters = SaturatingAdd(NtfsAttrHighestVcn(a), int64_t(1));
    const int64_t dataSize = int64_t(LoadLe64(a.data() + kNtfsAttrDataSizeAt));
    if (NtfsAttrLowestVcn(a) != 0 || clusters <= 0 || clusters > kMaxVolumeClusters ||
        dataSize != clusters * int64_t(clusterSize))
      return 0;
    return clusters;
  }
  return 0;
}

// Takes one record into the builder (forward: behind it, backward: in
// front); gap: the records skipped since the last one taken; damaged: some
// of them were unreadable rather than never written.
Fit AddTracedRecord(NtfsScanState& s, Builder& b, std::span<uint8_t> record, bool forward, int32_t gap, bool damaged) {
  MftFragment& f = b.f;
  MftRecordSummary sum;
  sum.recordSize = f.fileSize;
  if (!NtfsAnalyzeMftRecord(record, false, sum)) return Fit::kGap;
  const int32_t number = sum.recordNumber;
  if (number != -1 && (number < 0 || number > s.maxMftNumAllow)) return Fit::kGap;
  if (number != -1) {
    if (f.first == -1 && f.count > 0) {
      const int64_t first = forward ? int64_t(number) - f.count - gap : int64_t(number) + 1 + gap;
      if (first < 0) return Fit::kMisfit;
      f.first = int32_t(first);
    } else if (f.first != -1 && f.count > 0) {
      const int64_t expect = forward ? int64_t(f.first) + f.count + gap : int64_t(f.first) - 1 - gap;
      if (expect != number) return Fit::kMisfit;
    } else {
      f.first = number;
    }
  }
  if ((f.clusterSize && sum.clusterSize && f.clusterSize != sum.clusterSize) ||
      (f.indexSize && sum.indexBlockSize && f.indexSize != sum.indexBlockSize))
    return Fit::kMisfit;
  const int32_t index = forward ? f.count + gap : -1 - gap;  // of this record, from the first record before it
  f.count += gap + 1;
  if (damaged) f.gapRecords += gap;
  if (!forward) {
    if (f.first != -1) f.first -= gap + 1;
    f.position -= int64_t(gap + 1) * f.fileSize;
    b.front += gap + 1;
    // Gap indices are counted from the front once the walk is done; keep
    // them relative to the record found until then.
    if (damaged && gap) f.gaps.insert(f.gaps.begin(), FragGap{index + 1, int16_t(gap)});
  } else if (damaged && gap) {
    f.gaps.push_back(FragGap{index - gap, int16_t(gap)});
  }
  if (!f.clusterSize) f.clusterSize = sum.clusterSize;
  if (!f.indexSize) f.indexSize = sum.indexBlockSize;
  // Clusters past the device are no evidence of the volume's size.
  if (!f.clusterSize || sum.highestLcn < s.deviceBytes / f.clusterSize) f.maxClus = std::max(f.maxClus, sum.highestLcn);
  if (f.coffs == -1 && f.clusterSize && f.first != -1) {
    const int64_t recordPos = f.position;  // of record f.first
    if (f.fileSize < f.clusterSize)
      f.coffs = int32_t(NonNegativeMod(recordPos - int64_t(f.fileSize) * (f.first % (f.clusterSize / f.fileSize)),
                                       f.clusterSize));
    else
      f.coffs = int32_t(NonNegativeMod(recordPos, f.clusterSize));
  }
  const int32_t own = number != -1 ? number : (f.first != -1 ? (forward ? f.first + f.count - 1 : f.first) : -1);
  if (!sum.dataAttr.empty() || !sum.contentAttr.empty()) b.holdsData = true;
  if (!sum.dataAttr.empty() && (own == 0 || own == 1)) {
    const int64_t lcn = NtfsAttrFirstLcn(sum.dataAttr);
    if (lcn > 0) (own == 0 ? f.mftCluster : f.mirrCluster) = lcn;
    if (own == 0 && f.fileSize) {
      const auto a = sum.dataAttr;
      const int64_t least = std::min({int64_t(LoadLe64(a.data() + kNtfsAttrDataSizeAt)),
                                      int64_t(LoadLe64(a.data() + kNtfsAttrInitializedSizeAt)),
                                      int64_t(LoadLe64(a.data() + kNtfsAttrAllocatedSizeAt))});
      f.maxMftNums = int32_t(std::clamp<int64_t>(least / f.fileSize, 0, INT32_MAX));
    }
  }
  const bool base = NtfsRecordIsBase(record);
  if (own == kBadClusRecord && base && NtfsRecordIsInUse(record))
    f.volumeClusters = BadStreamClusters(record.first(std::min<size_t>(record.size(), f.fileSize)), f.clusterSize);
  const bool dir = !sum.i30Allocation.empty();
  if (!dir && !base) {
    const uint64_t ref = NtfsRecordBaseRef(record);
    const int32_t baseNumber = int32_t(ref & 0x7FFFFFFF);
    PairSetAdd(f.extBases, baseNumber, uint16_t(ref >> 48));
    if (baseNumber == 0) b.extOfRecord0 = true;
  }
  if (!dir && !sum.dataAttr.empty()) NtfsScanReportDataFile(s, f, record, sum.dataAttr);
  if (dir && base && own != -1) {
    const int64_t lcn = NtfsAttrFirstLcn(sum.i30Allocation);
    if (lcn >= 0) {
      const bool inUse = NtfsRecordIsInUse(record);
      uint16_t q = NtfsRecordSequenceField(record);
      if (!inUse) q = q == 1 ? 0xFFFF : q ? uint16_t(q - 1) : q;
      const uint32_t key = uint32_t(own) | (inUse ? 0 : kDirNotInUse);
      if (forward) {
        f.dirs.push_back(key);
        f.dirRefs.push_back(DirIndexRef{q, lcn});
      } else {
        f.dirs.insert(f.dirs.begin(), key);
        f.dirRefs.insert(f.dirRefs.begin(), DirIndexRef{q, lcn});
      }
    }
  }
  return Fit::kAccepted;
}

// A record's bytes as the walks see them: zeros of a never-written slot,
// a record that holds up, or neither.
enum class Slot { kFree, kRecord, kBad };

Slot Classify(std::span<uint8_t> r) {
  if (NtfsRecordNeverWritten(r)) return Slot::kFree;
  if (LoadLe32(r.data()) == kNtfsSigBaad) StoreLe32(r.data(), kNtfsSigFile);
  return NtfsRecordCheckFile(r, uint32_t(r.size())) ? Slot::kRecord : Slot::kBad;
}

// Follows the records in one direction; ends at a misfit, after more than
// kMaxGapRecords records that are not taken, at the bound, or at the
// device's end.
void Walk(NtfsScanState& s, Builder& b, bool forward, int64_t bound, std::span<const uint8_t> buffered) {
  const uint32_t R = b.f.fileSize;
  std::vector<uint8_t> chunk(size_t(kChunkRecords) * R);
  int32_t gap = 0;
  bool damaged = false;
  size_t bufferedUsed = 0;
  for (;;) {
    if (!forward && b.f.first == 0) return;
    // The next slot to look at: just behind or in front of the fragment and
    // the gap so far.
    const int64_t next = forward ? b.f.End() + int64_t(gap) * R : b.f.position - int64_t(gap + 1) * R;
    int64_t n = kChunkRecords;
    int64_t from = next;
    if (forward) {
      n = std::min<int64_t>(n, (std::min(bound, s.deviceBytes) - next) / R);
    } else {
      n = std::min<int64_t>(n, (next + R - std::max<int64_t>(bound, 0)) / R);
      from = next - (n - 1) * R;
    }
    if (n <= 0) return;
    uint32_t bytes = uint32_t(n * R);
    uint32_t got = 0;
    // What the caller's buffer still holds of the slots ahead is taken
    // from there, the rest read.
    const size_t held = forward && bufferedUsed < buffered.size() ? (buffered.size() - bufferedUsed) / R * R : 0;
    if (held > 0) {
      bytes = uint32_t(std::min<size_t>(bytes, held));
      n = bytes / R;
      std::memcpy(chunk.data(), buffered.data() + bufferedUsed, bytes);
      bufferedUsed += bytes;
      got = bytes;
    } else {
      bufferedUsed = buffered.size();
      got = NtfsScanRead(s, chunk.data(), bytes, from);
    }
    const int64_t usable = forward ? got / R : n;
    if (usable == 0) return;
    for (int64_t i = 0; i < usable; ++i) {
      const int64_t k = forward ? i : n - 1 - i;
      const std::span<uint8_t> r(chunk.data() + k * R, R);
      const Slot slot = Classify(r);
      Fit fit = Fit::kGap;
      if (slot == Slot::kRecord) fit = AddTracedRecord(s, b, r, forward, gap, damaged);
      if (fit == Fit::kMisfit) return;
      if (fit == Fit::kAccepted) {
        gap = 0;
        damaged = false;
        continue;
      }
      if (slot != Slot::kFree) damaged = true;
      if (++gap > kMaxGapRecords) return;
    }
    if (b.f.count > 1)
      NtfsTraceProgressShow(s, kReadingText, ArgRecord().i32(s.table.Count()).i32(b.f.count), kNoPercent);
    if (forward && got < bytes) return;
  }
}

// Directory votes of a fragment for the starts its INDX records imply.
void VoteDirIndexes(NtfsScanState& s, MftFragment& f, uint32_t dir, uint16_t q, int64_t lcn) {
  if (dir & kDirNotInUse) return;
  int32_t place = 0;
  IndxRecFind(s, int32_t(dir), q, place, INT64_MIN);
  for (size_t i = size_t(place); i < s.indx.size() && s.indx[i].record == int32_t(dir) && s.indx[i].sequence == q; ++i)
    StartVoteAdd(f.starts.get(), int32_t(dir), 1, 0, lcn, s.indx[i].position - lcn * int64_t(f.clusterSize));
}

// Votes of records 0 and 1: the start their $DATA's first cluster implies.
void VoteSystemRecords(Builder& b, int64_t& mftStart, int64_t& mirrStart, int32_t& mftWeight, int32_t& mirrWeight) {
  MftFragment& f = b.f;
  const int64_t cs = f.clusterSize;
  const bool small = f.count <= kSmallMirrorRecords || int64_t(f.count) * f.fileSize <= cs;
  mftStart = mirrStart = -1;
  if (f.first == 0 && f.mftCluster && f.mftCluster * cs <= f.position) {
    mftStart = f.position - f.mftCluster * cs;
    mftWeight = small ? 1 : 2;
    StartVoteAdd(f.starts.get(), kVoteSourceMft, mftWeight, 0, f.mftCluster, mftStart);
  }
  const int64_t zero = f.position - int64_t(f.first) * f.fileSize;
  if (int64_t(f.first) + f.count > 1 && f.mirrCluster && f.mirrCluster * cs <= zero) {
    mirrStart = zero - f.mirrCluster * cs;
    mirrWeight = small ? 2 : 1;
    StartVoteAdd(f.starts.get(), kVoteSourceMirr, mirrWeight, 0, f.mirrCluster, mirrStart);
  }
}

int32_t MftFragInsert(NtfsScanState& s, MftFragment&& f) {
  MftFragTable& t = s.table;
  int32_t first = 0, end = 0;
  MftFragCoveringFirst(t, first, end, f.position);
  for (int32_t e = std::max(0, first - 1); e < end; ++e) {
    const int32_t i = t.posIndex[size_t(e)];
    const MftFragment& m = t.frags[size_t(i)];
    if (m.position == f.position && m.fileSize == f.fileSize && m.count == f.count) return i;
  }
  if (!FragTableReserve(t, int64_t(t.Count()) + 1)) return -1;
  const int32_t h = MftFragUpperBound(t, f.position);
  // The depth: back to the earliest fragment that still reaches f.
  int32_t reach = h;
  if (h > 0) {
    const int32_t from = std::max(0, h - 1 - t.frags[size_t(t.posIndex[size_t(h - 1)])].overlapDepth);
    reach = from;
    while (reach < h && t.frags[size_t(t.posIndex[size_t(reach)])].End() <= f.position) ++reach;
  }
  f.overlapDepth = h - reach;
  const int64_t fEnd = f.End();
  const int32_t index = t.Count();
  t.maxExtent = std::max(t.maxExtent, int64_t(f.count) * f.fileSize);
  t.frags.push_back(std::move(f));
  t.posIndex.insert(t.posIndex.begin() + h, index);
  // Entries behind that f reaches, or whose reach spans f's place, look one
  // further back now.
  for (int32_t e = h + 1; e < int32_t(t.posIndex.size()); ++e) {
    MftFragment& m = t.frags[size_t(t.posIndex[size_t(e)])];
    if (e - 1 - m.overlapDepth < h)
      ++m.overlapDepth;
    else if (m.position < fEnd)
      m.overlapDepth = e - h;
    else
      break;
  }
  t.procLimit = std::min(t.Count(), NtfsScanSettingsInForce().maxProcMftRuns);
  if (t.frags.back().first == 0 && t.frags.back().clusterSize) s.unwalked.push_back(index);
  if (t.frags.back().volumeClusters) s.sizedFrags.push_back(index);
  return index;
}

void MftPseudoAdd(NtfsScanState& s, int32_t count, uint32_t recordSize, int64_t position) {
  auto& p = s.table.pseudo;
  auto it = std::lower_bound(p.begin(), p.end(), position,
                             [](const MftPseudoFragment& a, int64_t v) { return a.position < v; });
  const int64_t near = int64_t(std::max(NtfsScanSettingsInForce().restoredRunLength, 0)) * recordSize;
  if (it != p.end() && it->position == position) return;
  if (it != p.begin()) {
    const MftPseudoFragment& before = *(it - 1);
    if (before.fileSize == recordSize && position - before.position <= near && (position - before.position) % recordSize == 0)
      return;
  }
  p.insert(it, MftPseudoFragment{position, count, recordSize});
}

struct Traced {
  int32_t fragment = -1;
  bool isNew = false;
};

Traced NtfsScanTraceFragment(NtfsScanState& s, std::span<uint8_t> record, int64_t position, int64_t lowerBound,
                             std::span<const uint8_t> buffered) {
  Traced out;
  const uint32_t R = uint32_t(record.size());
  if (R == 0) return out;
  const int32_t known = MftFragFindAt(s.table, R, position);
  if (known >= 0) {
    out.fragment = known;
    return out;
  }
  int64_t lower = lowerBound;
  if (lowerBound < position) lower = std::max(lowerBound, MftFragAlignedEndBefore(s.table, R, position));
  Builder b;
  b.f.fileSize = R;
  b.f.position = position;
  if (AddTracedRecord(s, b, record, true, 0, false) != Fit::kAccepted) return out;
  Walk(s, b, false, lower, {});
  const int64_t upper = MftFragNextStart(s.table, position, s.deviceBytes);
  Walk(s, b, true, upper, buffered);
  // Slots not taken behind the last record are no part of the fragment.
  MftFragment& f = b.f;
  if (!b.holdsData && f.dirs.empty()) return out;
  for (FragGap& g : f.gaps)
    if (g.index < 0) g.index += b.front;
  const int32_t valid = f.count - f.gapRecords;
  if (f.dirs.empty() && !b.extOfRecord0 && valid <= NtfsScanSettingsInForce().restoredRunLength &&
      (f.first == -1 || f.first > 1)) {
    int64_t at = f.position;
    int32_t from = 0;
    for (const FragGap& g : f.gaps) {
      if (g.index > from) MftPseudoAdd(s, g.index - from, R, at + int64_t(from) * R);
      from = g.index + g.length;
    }
    if (f.count > from) MftPseudoAdd(s, f.count - from, R, at + int64_t(from) * R);
    return out;
  }
  const bool system = f.first == 0 || f.first == 1;
  if (!s.modeC && f.clusterSize && (!f.dirs.empty() || system)) {
    f.starts = StartVoteTableCreate(kFragStartRows);
    for (size_t k = 0; k < f.dirs.size(); ++k) {
      const int32_t percent = int32_t(k * 100 / f.dirs.size());
      NtfsTraceProgressShow(s, kDirectoriesText, ArgRecord().i32(s.table.Count()).i32(percent), percent);
      VoteDirIndexes(s, f, f.dirs[k], f.dirRefs[k].sequence, f.dirRefs[k].cluster);
    }
  }
  int64_t mftStart = -1, mirrStart = -1;
  int32_t mftWeight = 0, mirrWeight = 0;
  if (f.starts && system) VoteSystemRecords(b, mftStart, mirrStart, mftWeight, mirrWeight);
  if (f.starts && !s.modeC) {
    int32_t unconfirmed = int32_t(f.dirs.size());
    // The rows move while they are voted: take them as they stand now.
    std::vector<StartVote> rows(f.starts->rows.begin(), f.starts->rows.begin() + f.starts->count);
    for (const StartVote& r : rows) {
      if (r.flag) continue;
      NtfsScanVoteStart(s, r.source, r.votes, r.second, r.key);
      int32_t row = -1;
      StartVoteFind(f.starts.get(), row, r.key);
      if (r.votes >= unconfirmed && r.votes >= 2) {
        StartVoteRaise(f.starts.get(), row, r.votes, 1, r.key);
        continue;
      }
      const int32_t g = StartVoteFindFlagged(s.starts.get(), r.key);
      if (g < 0) continue;
      int32_t n = NtfsScanCountConfirmedDirs(s, f, r.key);
      unconfirmed = std::max(unconfirmed - n, 0);
      f.passed += n;
      if (r.key == mftStart) n += mftWeight;
      if (r.key == mirrStart) n += mirrWeight;
      if (n > 0) StartVoteRaise(s.starts.get(), g, n, 0, r.key);
      StartVoteFind(f.starts.get(), row, r.key);
      StartVoteRaise(f.starts.get(), row, n, 1, r.key);
    }
  }
  const bool keepStarts = s.table.Count() < NtfsScanSettingsInForce().maxProcMftRuns && (!f.dirs.empty() || system);
  if (!keepStarts) {
    f.starts.reset();
  } else if (f.starts && s.noPerVolume && f.starts->count > kNoPerVolumeRows) {
    auto fresh = StartVoteTableCreate(kNoPerVolumeRows);
    std::copy_n(f.starts->rows.begin(), kNoPerVolumeRows, fresh->rows.begin());
    fresh->count = kNoPerVolumeRows;
    f.starts = std::move(fresh);
  }
  f.dirs.shrink_to_fit();
  f.dirRefs.shrink_to_fit();
  MftFragStartsChanged(f);
  out.fragment = MftFragInsert(s, std::move(f));
  out.isNew = out.fragment >= 0;
  if (out.isNew && s.volumes.selected == -1) s.selectedChanged = true;
  return out;
}

}  // namespace

TraceResult NtfsScanTraceSpan(NtfsScanState& s, std::span<const uint8_t> buffered, uint32_t R, int64_t position,
                              int64_t lowerBound, int64_t span, int32_t displayNumber) {
  const NtfsTraceProgressScope progress(s);
  TraceResult out;
  if (R == 0 || position < 0 || position + R > s.deviceBytes) return out;
  if (position + span > s.deviceBytes) span = s.deviceBytes - position;
  std::vector<uint8_t> record(R);
  bool usable = false;
  if (span == 0 && buffered.size() >= R) {
    std::memcpy(record.data(), buffered.data(), R);
    usable = Classify(record) == Slot::kRecord;
  } else {
    usable = NtfsScanRead(s, record.data(), R, position) == R && Classify(record) == Slot::kRecord;
  }
  int64_t step = kSpanStep;
  if (span / R < kShortSpan) step = std::max<int64_t>(span / (kFewProbes * R), 1);
  if (span / R > kLongSpan) step = std::max<int64_t>(span / (kManyProbes * R), 1);
  int64_t back = position - R, fwd = position + R;
  if (usable) {
    const std::span<const uint8_t> after = buffered.size() > R ? buffered.subspan(R) : std::span<const uint8_t>{};
    const Traced t = NtfsScanTraceFragment(s, record, position, lowerBound, span == 0 ? after : std::span<const uint8_t>{});
    out.fragment = t.fragment;
    out.changed = t.isNew;
    if (span == 0) return out;
    back = position - step * R;
    fwd = position + step * R;
    if (t.fragment >= 0) {
      const MftFragment& f = s.table.frags[size_t(t.fragment)];
      back = std::min(back, f.position);
      fwd = std::max(fwd, f.End());
      fwd = position + R * ((fwd - position) / R);
      back = position - R * ((position - back) / R);
    }
  } else if (span == 0) {
    return out;
  }
  // Backward, while records keep being traced.
  while (back > lowerBound && back >= 0) {
    if (NtfsScanRead(s, record.data(), R, back) < R || Classify(record) != Slot::kRecord) break;
    const Traced t = NtfsScanTraceFragment(s, record, back, lowerBound, {});
    if (t.fragment < 0) break;
    out.changed |= t.isNew;
    const MftFragment& f = s.table.frags[size_t(t.fragment)];
    if (back < f.position || f.position < R) break;
    back = f.position - R;
  }
  // Forward through the span: a trace wherever records are found.
  while (fwd + R <= s.deviceBytes && fwd < position + span) {
    const auto notFound = [&] {
      NtfsTraceProgressShow(s, kNotFoundText, ArgRecord().i32(displayNumber).u64(uint64_t(position + span - fwd)),
                            kNoPercent);
      fwd += step * R;
    };
    if (NtfsScanRead(s, record.data(), R, fwd) < R || Classify(record) != Slot::kRecord) {
      notFound();
      continue;
    }
    const Traced t = NtfsScanTraceFragment(s, record, fwd, lowerBound, {});
    if (t.fragment < 0) {
      notFound();
      continue;
    }
    out.changed |= t.isNew;
    const MftFragment& f = s.table.frags[size_t(t.fragment)];
    if (f.position <= fwd && fwd < f.End())
      fwd = position + R * ((f.End() - position + R - 1) / R);
    else
      fwd += step * R;
  }
  return out;
}

TraceResult NtfsScanTakeFileRecord(NtfsScanState& s, std::span<const uint8_t> record, uint32_t size, int64_t position,
                                   int64_t lowerBound) {
  const NtfsTraceProgressScope progress(s);
  TraceResult t = NtfsScanTraceSpan(s, record, size, position, lowerBound, 0);
  if (t.changed && !s.noPerVolume) NtfsScanCheckAllFragmentRecords(s);
  return t;
}

namespace {

// The volume start of round k of a runs walk: the fragment's start row k,
// or with a structure group its alternative k; -1 when there is none or
// it has fewer than two votes.
int64_t WalkStart(const NtfsScanState& s, const MftFragment& f, int32_t group, int32_t k) {
  if (group < 0) return StartVoteKeyAt(f.starts.get(), k);
  const ScanAlternativeList& list = s.structures->groups[group].alternatives;
  if (k >= list.count) return -1;
  const FsFragmentAlternative& a = list.items[k];
  return a.start >= 0 && a.totalVotes >= kSureWalkVotes ? a.start : -1;
}

// Probes every run of record 0's $DATA with the volume at start. False in
// read when record 0 or its runs cannot be had.
bool ProbeMftRuns(NtfsScanState& s, int32_t index, int64_t start, bool& read) {
  const MftFragment& f = s.table.frags[size_t(index)];
  const uint32_t R = f.fileSize;
  const int64_t cs = f.clusterSize;
  std::vector<uint8_t> record(R, 0);
  read = false;
  if (NtfsScanRead(s, record.data(), R, f.position) < R || Classify(record) != Slot::kRecord) return false;
  MftRecordSummary sum;
  sum.recordSize = R;
  if (!NtfsAnalyzeMftRecord(record, false, sum) || sum.dataAttr.empty()) return false;
  read = true;
  const std::span<const uint8_t> runs = NtfsAttrRuns(sum.dataAttr);
  const NtfsRunList list = NtfsDecodeRunList(runs.first(std::min<size_t>(runs.size(), kMaxRunListBytes)),
                                             NtfsAttrLowestVcn(sum.dataAttr), NtfsAttrHighestVcn(sum.dataAttr));
  bool found = false;
  for (size_t r = 0; r < list.runs.size(); ++r) {
    const NtfsRun& run = list.runs[r];
    if (run.lcn < 0) continue;
    int64_t p = start + run.lcn * cs;
    // A run that begins inside a record: the next whole record.
    const int64_t inside = (run.vcn * cs) % R;
    if (inside) p += R - inside;
    const int64_t length = run.length * cs - (inside ? R - inside : 0);
    if (length < R || p < 0) continue;
    found |= NtfsScanTraceSpan(s, {}, R, p, 0, length, int32_t(r)).changed;
  }
  return found;
}

}  // namespace

bool NtfsScanCheckFragmentRecords(NtfsScanState& s, int32_t index, int32_t group) {
  if (index < 0) {
    if (group < 0 || group >= s.structures->groupCount) return false;
    const ScanGroup& g = s.structures->groups[group];
    if (g.alternatives.count == 0) return false;
    index = g.firstRecord;
  }
  if (index < 0 || index >= s.table.Count()) return false;
  {
    const MftFragment& f = s.table.frags[size_t(index)];
    if (f.runsWalked || f.first != 0 || !f.clusterSize) return false;
  }
  const NtfsTraceProgressScope progress(s);
  bool found = false;
  for (int32_t k = 0;; ++k) {
    // Tracing may move the table: the fragment is looked up each round.
    MftFragment& f = s.table.frags[size_t(index)];
    const int64_t start = WalkStart(s, f, group, k);
    if (start == -1) break;
    f.runsWalked = true;
    bool read = false;
    found |= ProbeMftRuns(s, index, start, read);
    if (!read) break;
  }
  return found;
}

void NtfsScanCheckAllFragmentRecords(NtfsScanState& s) {
  const NtfsTraceProgressScope progress(s);
  // The queue only holds fragments of record 0 not walked yet, so that the
  // work stays linear however many fragments there are; one that has no
  // sure start yet waits for the next call.
  std::vector<int32_t> waiting;
  while (!s.unwalked.empty()) {
    const int32_t f = s.unwalked.back();
    s.unwalked.pop_back();
    NtfsScanCheckFragmentRecords(s, f);
    if (f < s.table.Count() && !s.table.frags[size_t(f)].runsWalked) waiting.push_back(f);
  }
  s.unwalked.insert(s.unwalked.end(), waiting.begin(), waiting.end());
}

}  // namespace zova
