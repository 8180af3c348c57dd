#include "fs/ntfs/scan/ntfs_mft_dump.h"

#include <algorithm>
#include <climits>

#include "base/dos_file.h"
#include "base/durable_file.h"
#include "base/endian.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist_write.h"
#include "raid/range_dump.h"

namespace zova {

// ---- placeholder records ------------------------------------------------

namespace {

constexpr uint32_t kSigFile = 0x454C4946;  // "FILE"
constexpr uint16_t kUsaAtNumbered = 0x30;
constexpr uint16_t kUsaAtUnnumbered = 0x2A;
constexpr uint32_t kUsaSector = 512;
constexpr uint32_t kSequenceMask = 0xF;
constexpr uint16_t kNoNumberSequence = 15;
constexpr uint32_t kEndMarker = 0xFFFFFFFF;
constexpr uint32_t kDataAttrLength = 0x20;  // value offset 0x18 + 8 bytes of value
constexpr uint32_t kDataValueLength = 8;
constexpr uint16_t kDataValueOffset = 0x18;
constexpr uint32_t kEndMarkerAt = 32;  // from the attribute

}  // namespace

void MftSyntheticFileRecord(std::span<uint8_t> b, uint32_t s, int32_t n, uint16_t q) {
  const uint16_t usa = n == -1 ? kUsaAtUnnumbered : kUsaAtNumbered;
  const uint16_t words = uint16_t(s / kUsaSector + 1);
  const uint16_t attr = uint16_t((usa + 2 * words + 7) / 8 * 8);
  if (b.size() < s || s < size_t(attr) + kEndMarkerAt + 8) return;
  StoreLe32(b.data(), kSigFile);
  StoreLe16(b.data() + 4, usa);
  StoreLe16(b.data() + 6, words);
  StoreLe16(b.data() + 0x10, q);
  StoreLe16(b.data() + 0x12, 1);  // links
  StoreLe16(b.data() + 0x14, attr);
  StoreLe16(b.data() + 0x16, 1);  // in use
  // Bytes in use as the tool that defined these records wrote them: the
  // header and eight bytes, short of the attribute's end.
  StoreLe32(b.data() + 0x18, uint32_t(attr) + 8);
  StoreLe32(b.data() + 0x1C, s);
  if (n != -1) StoreLe32(b.data() + 0x2C, uint32_t(n));
  StoreLe16(b.data() + usa, 1);
  uint8_t* a = b.data() + attr;
  StoreLe32(a, kNtfsAttrData);
  StoreLe32(a + 4, kDataAttrLength);
  StoreLe16(a + 14, 1);  // attribute id
  StoreLe32(a + 16, kDataValueLength);
  StoreLe16(a + 20, kDataValueOffset);
  StoreLe32(a + kEndMarkerAt, kEndMarker);
}

bool MftDumpFillRecords(RangeDumpContext& job, int64_t length, const MftDumpNumbering& numbering) {
  const uint32_t s = numbering.recordSize;
  if (length <= 0) return true;
  if (s == 0) return false;
  std::vector<uint8_t> record(s);
  int32_t n = numbering.next;
  for (int64_t at = 0; at < length; at += s) {
    std::fill(record.begin(), record.end(), 0);
    const uint16_t q = n == -1 ? kNoNumberSequence : uint16_t(uint32_t(n) & kSequenceMask);
    MftSyntheticFileRecord(record, s, n, q);
    const uint32_t part = uint32_t(std::min<int64_t>(s, length - at));
    uint32_t written = 0;
    if (!DosWriteHandle(job.handle, record.data(), part, &written) || written != part) return false;
    if (n != -1 && n < INT32_MAX) ++n;
  }
  return true;
}

// ---- dumps --------------------------------------------------------------

namespace {

constexpr int32_t kPseudoChunkRecords = 63;
constexpr const char* kDumpTitle = "Dump MFT to a Virtual RAID";
constexpr const char* kRaidSection = "[RAID]";

int32_t NumberAt(const MftFragment& f, int64_t x) {
  if (f.first == -1 || f.fileSize == 0) return -1;
  return int32_t(std::min<int64_t>(INT32_MAX, f.first + (x - f.position) / f.fileSize));
}

// x moved up to the next record boundary of f.
int64_t OnGrid(const MftFragment& f, int64_t x) {
  if (f.fileSize == 0) return x;
  const int64_t rem = ((x - f.position) % f.fileSize + f.fileSize) % f.fileSize;
  return rem ? x + f.fileSize - rem : x;
}

class Walk {
 public:
  Walk(RangeDumpContext& job, const MftFragTable& t, const FragIndexList& list, bool pseudo, MftDumpNumbering& n)
      : job_(job), t_(t), list_(list), pseudo_(pseudo), numbering_(n) {}

  // The fragments at the places their numbers give, in list order.
  bool ByNumbers() {
    uint32_t g = 0;
    int64_t lowest = 0;
    for (const int32_t ref : list_.refs) {
      const MftFragment* f = At(ref);
      if (!f || !f->checked || f->first < 0 || f->count < 1) continue;
      if (g ? f->fileSize && f->fileSize != g : f->fileSize == 0) {
        ++skipped;
        continue;
      }
      if (!g) g = f->fileSize;
      if (f->first < lowest) {
        ++skipped;
        continue;
      }
      const int64_t target = int64_t(g) * f->first;
      if (!Dump(*f, f->position, target, int64_t(g) * f->count)) return false;
      lowest = int64_t(f->first) + f->count;
    }
    return true;
  }

  // The fragments at their own places; a fragment that begins inside
  // another is laid into it, the rest of the outer one around it.
  bool ByPosition() {
    const int32_t count = list_.Count();
    for (int32_t i = 0; i < count;) {
      const MftFragment* r = At(list_.refs[size_t(i)]);
      if (!r || !r->checked) {
        ++i;
        continue;
      }
      cursor_ = std::max(cursor_, r->position);
      int64_t end = r->End();
      int32_t resume = -1;
      for (int32_t j = i + 1; j < count; ++j) {
        const MftFragment* s = At(list_.refs[size_t(j)]);
        if (!s) continue;
        if (s->position >= end) break;
        if (!s->checked) continue;
        if (s->position > end - r->fileSize) {
          end = s->position;
          break;
        }
        int64_t limit = s->End();
        if (limit > end - r->fileSize) {
          limit = end - r->fileSize;
          if (resume == -1) resume = j;
        } else if (resume == -1) {
          resume = j + 1;
        }
        if (!Stretch(*r, *s, limit)) return false;
      }
      if (cursor_ < end) {
        cursor_ = Grid(*r, cursor_);
        if (cursor_ < end && !Write(*r, cursor_, end - cursor_)) return false;
        cursor_ = std::max(cursor_, end);
      }
      i = resume != -1 ? resume : i + 1;
    }
    return true;
  }

  int32_t skipped = 0;

 private:
  const MftFragment* At(int32_t ref) const {
    return ref >= 0 && ref < t_.Count() ? &t_.frags[size_t(ref)] : nullptr;
  }

  // What is already in the dump: sectors are never written twice, so a
  // range is cut to begin behind them (a placeholder range on its own
  // record grid).
  // Placeholders begin on their records; device data may begin anywhere.
  int64_t Grid(const MftFragment& f, int64_t x) const { return pseudo_ ? OnGrid(f, x) : x; }

  int64_t Dumped() const { return job_.nullSet.totalSectors * int64_t(job_.bytesPerSector); }

  bool Dump(const MftFragment& f, int64_t read, int64_t target, int64_t length) {
    const int64_t end = target + length;
    int64_t from = std::max(target, Dumped());
    if (pseudo_ && from != target) from = target + (OnGrid(f, f.position + (from - target)) - f.position);
    if (from >= end) {
      ++skipped;  // all of it is in the dump already
      return true;
    }
    numbering_.recordSize = f.fileSize;
    numbering_.next = NumberAt(f, read + (from - target));
    return DumpLbaRange(job_, read + (from - target), from, end - from);
  }

  bool Write(const MftFragment& f, int64_t x, int64_t n) { return Dump(f, x, x, n); }

  // s inside r up to limit: the bytes of s, and of r before it.
  bool Stretch(const MftFragment& r, const MftFragment& s, int64_t limit) {
    int64_t d = s.position;
    size_t k = 0;
    while (d < limit) {
      if (d > cursor_) {
        cursor_ = Grid(r, cursor_);
        if (d > cursor_ && !Write(r, cursor_, d - cursor_)) return false;
      }
      int64_t n = limit - d;
      cursor_ = d;
      if (!pseudo_) {
        if (!Write(s, cursor_, n)) return false;
        d = limit;
      } else {
        const int64_t chunkLimit = int64_t(kPseudoChunkRecords) * r.fileSize;
        const int64_t p = k < s.gaps.size() ? s.position + int64_t(s.gaps[k].index) * s.fileSize : -1;
        const int64_t chunk = s.fileSize ? int64_t(s.fileSize) * (chunkLimit / s.fileSize) : 0;
        if (p > d && p < d + n) {
          // The invalid records of s go out as records of r.
          n = p - d;
          d = p + int64_t(std::max<int16_t>(s.gaps[k].length, 0)) * s.fileSize;
          ++k;
        } else if (n < chunkLimit || chunk <= 2 * int64_t(r.fileSize)) {
          d += n;
        } else {
          d += chunk;
          n = chunk - 2 * int64_t(r.fileSize);
        }
        if (!Write(s, cursor_, n)) return false;
      }
      cursor_ += n;
    }
    return true;
  }

  RangeDumpContext& job_;
  const MftFragTable& t_;
  const FragIndexList& list_;
  const bool pseudo_;
  MftDumpNumbering& numbering_;
  int64_t cursor_ = 0;
};

}  // namespace

MftDumpOutcome MftDumpToVirtualRaid(DeviceObject* device, const MftFragTable& table, const FragIndexList& list,
                                    bool pseudo, bool byNumbers, const char16_t* folder) {
  MftDumpOutcome out;
  if (!device) return out;
  RangeDumpContext job;
  MftDumpNumbering numbering;
  DumpOptions o;
  o.title = TextPtr(kDumpTitle);
  o.folder = folder;
  o.singleFile = true;
  o.noDeviceData = pseudo;
  o.twoSets = !byNumbers;
  if (pseudo)
    o.write = [&numbering](RangeDumpContext& c, int64_t length) { return MftDumpFillRecords(c, length, numbering); };
  if (!DumpDialog(job, *device, o)) return out;  // cancelled, or dump.bin not made: no definition
  Walk walk(job, table, list, pseudo, numbering);
  bool ok = byNumbers ? walk.ByNumbers() : walk.ByPosition();
  if (ok && !byNumbers) ok = DumpDeviceWhole(job);
  out.skipped = walk.skipped;
  // The definitions of what went out are written also after a failure.
  const bool listed = RaidMemberListFiles(job, kRaidSection);
  if (!ok) {
    out.result = MftDumpResult::kFailed;
  } else if (!listed) {
    out.result = MftDumpResult::kDefinitionsFailed;
    out.failedPath = job.filePath;
  } else {
    out.result = MftDumpResult::kDone;
  }
  return out;
}

// ---- the rebuilt $DATA of $MFT ------------------------------------------

namespace {

constexpr int64_t kStartBackRecords = 48;
constexpr uint16_t kRebuiltAttrId = 0xFF;
constexpr size_t kResidentHeaderBytes = 24;

std::vector<uint8_t> EmptyDataAttr() {
  uint8_t resident[kResidentHeaderBytes] = {};
  StoreLe32(resident + kNtfsAttrTypeAt, kNtfsAttrData);
  StoreLe32(resident + kNtfsAttrLengthAt, uint32_t(kResidentHeaderBytes));
  StoreLe16(resident + kNtfsAttrNameOffsetAt, uint16_t(kResidentHeaderBytes));
  StoreLe16(resident + kNtfsAttrIdAt, kRebuiltAttrId);
  StoreLe16(resident + kNtfsAttrValueOffsetAt, uint16_t(kResidentHeaderBytes));
  return NtfsMakeNonResidentAttr(resident);
}

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

MftRebuildOutcome MftRebuildDataRuns(const NtfsVolCandidate& c, const MftFragTable& t, const FragIndexList& list,
                                     int64_t start, const MftRebuildAsk& ask) {
  MftRebuildOutcome out;
  out.attr = EmptyDataAttr();
  const int64_t file = c.fileSize, clus = c.clusterSize;
  if (out.attr.empty() || file == 0 || clus == 0) return out;
  int64_t d = 0;      // records covered
  int64_t vcn = 0;    // clusters mapped
  bool always = false, carry = false;
  const auto confirm = [&](MftRebuildQuestion q, int64_t a, int64_t b) {
    if (always) return true;
    const MftRebuildAnswer answer = ask ? ask(q, a, b) : MftRebuildAnswer::kOk;
    if (answer == MftRebuildAnswer::kOkAlways) always = true;
    return answer != MftRebuildAnswer::kCancel;
  };
  const auto nextFirst = [&](size_t row) -> int64_t {
    for (size_t k = row + 1; k < list.refs.size(); ++k) {
      const int32_t ref = list.refs[k];
      if (ref < 0) return -1;
      const MftFragment& f = t.frags[size_t(ref)];
      if (f.checked && f.first != -1) return f.first;
    }
    return -1;
  };
  for (size_t row = 0; row < list.refs.size(); ++row) {
    const int32_t ref = list.refs[row];
    if (ref < 0 || ref >= t.Count()) continue;
    const MftFragment& f = t.frags[size_t(ref)];
    if (!f.checked || f.first == -1 || f.count <= 0) continue;
    const int64_t p = f.position, first = f.first;
    const int64_t o = p > start ? (p - start) % clus : 0;
    // A fragment of another record size cannot hold this MFT's records.
    if (p <= start || o % file != 0 || o / file > first || f.fileSize != c.fileSize) {
      if (!confirm(MftRebuildQuestion::kInvalidOffset, first, f.count)) {
        out.cancelled = true;
        return out;
      }
      continue;
    }
    int64_t lcn = (p - start) / clus;
    int64_t u = first - o / file;
    int64_t v = o / file + f.count;
    if (u < d) {
      if (!confirm(MftRebuildQuestion::kIntersection, u, d - u)) {
        out.cancelled = true;
        return out;
      }
      if (u + v <= d) continue;
      v -= d - u;
      lcn += (d - u) * file / clus;
      u = d;
    }
    if (d == 0 && u > 0 && u < kStartBackRecords) {
      // Records lost at the start of the MFT: the run is taken back to
      // record 0 when that lands on a whole cluster.
      const int64_t z = u * file / clus;
      if (u * file % clus == 0 && lcn > z) {
        lcn -= z;
        v += u;
        u = 0;
      }
    }
    if (u > d) {
      // Records missing between the runs: a sparse run keeps the later
      // records at their VCNs, when they begin on a cluster.
      const int64_t holeBytes = u * file - vcn * clus;
      if (carry || holeBytes <= 0 || holeBytes % clus != 0 ||
          NtfsWriteRuns(out.attr, holeBytes / clus, -1) != kFsOk) {
        out.truncated = true;
        out.truncatedAt = d;
        out.truncatedFirst = first;
        out.truncatedCount = f.count;
        break;
      }
      out.gaps.push_back({d, u - d});
      vcn += holeBytes / clus;
      d = u;
    }
    int64_t clusters = CeilDiv(v * file, clus);
    if (carry) {
      --lcn;
      ++clusters;
      carry = false;
    }
    int64_t g = clusters * clus / file;
    if (clus < file && nextFirst(row) == u + g + 1) {
      // One record missing before the next fragment: this run takes its
      // first cluster, the next run starts one cluster earlier.
      ++clusters;
      ++g;
      carry = true;
    }
    if (lcn < 0 || NtfsWriteRuns(out.attr, clusters, lcn) != kFsOk) {
      out.truncated = true;
      out.truncatedAt = d;
      out.truncatedFirst = first;
      out.truncatedCount = f.count;
      break;
    }
    vcn += clusters;
    d = u + g;
  }
  out.records = d;
  const uint64_t bytes = uint64_t(d * file);
  StoreLe64(out.attr.data() + kNtfsAttrAllocatedSizeAt, bytes);
  StoreLe64(out.attr.data() + kNtfsAttrDataSizeAt, bytes);
  StoreLe64(out.attr.data() + kNtfsAttrInitializedSizeAt, bytes);
  return out;
}

MftAttrSaveResult MftSaveDataAttr(const char16_t* path, std::span<const uint8_t> attr) {
  DurableFile file;
  uint32_t written = 0;
  if (!file.Create(path) || !DosWriteHandle(file.Handle(), attr.data(), uint32_t(attr.size()), &written) ||
      written != attr.size() || !file.Commit())
    return MftAttrSaveResult::kNotWritten;
  return MftAttrSaveResult::kSaved;
}

}  // namespace zova
