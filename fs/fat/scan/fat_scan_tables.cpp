/*
 * Finds, for one candidate, the FAT tables, root directory and boot sectors that belong to its
 * data start. FatScanResolveCandidate runs a Resolver once: it looks for a FAT32 root at the data
 * start, works out how far below it tables can lie, and scans downward, offering sectors to the
 * Take methods in a fixed order until one claims them. Table sectors vote for a table start,
 * Commit accepts one and searches for its boot sector, and Settle fills in what that sector tells.
 * The methods share pos_, work_ and probe_, so a helper that reads into probe_ destroys what a
 * caller left there.
 */
#include "fs/fat/scan/fat_scan_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/scan/fat_scan_boot.h"

namespace zova {
namespace {

constexpr uint64_t kFat16RootHighestCluster = 0xFFF0;
constexpr uint64_t kLooseHighestCluster = 0x0FFFFFFF;
constexpr uint64_t kFat32MaxClusters = 0x0FFFFFF0;
constexpr int64_t kFat16MaxEntries = 0xFFF1;
constexpr int64_t kMaxRootEntries = 65536;
constexpr int64_t kMaxReserved = 8192;
constexpr int64_t kRootProbeUnreadable = 128;
constexpr int64_t kProbeStepBack = 128;
constexpr int32_t kMinRun = 3;
constexpr uint32_t kFat12EndFirst = 0xFF8;
constexpr uint32_t kFat12Bad = 0xFF7;
constexpr uint8_t kLowestMedia = 0xF0;
constexpr uint32_t kFat32EntryMask = 0x0FFFFFFF;
constexpr uint32_t kFat32MediaFill = 0x0FFFFF00;
constexpr uint32_t kFat32EndFirst = 0x0FFFFFF8;
constexpr uint32_t kFat32Bad = 0x0FFFFFF7;
constexpr uint32_t kFat32ReservedFirst = 0x0FFFFFF0;
constexpr uint32_t kFat32EntryBytes = 4;
constexpr uint8_t kFilledByte = 0xFF;
// A FAT16 has at least one cluster more than the largest FAT12, plus the two reserved entries, at
// 2 bytes each.
constexpr int64_t kFat16MinTableBytes = (int64_t(kFat12MaxClusters) + 1 + 2) * 2;

// Bookkeeping of the runs of table sectors of one type.
struct Runs {
  // cur is the table start the latest sectors agree on and run their number; best and bestRun keep
  // the longest earlier unlocked run; same measures the support of the accepted start. lock stops
  // probing for cur, and alt is a second start that may take over without ending the run.
  int64_t cur = -1;
  int32_t run = 0;
  int64_t best = -1;
  int32_t bestRun = 0;
  int32_t same = 0;
  bool lock = false;
  int64_t alt = -1;
};

// With copy set, position is the start of the first table copy. With lock set, a table begins at
// position, but not at the distance two copies would have.
struct ProbeResult {
  bool copy = false;
  bool lock = false;
  int64_t position = -1;
};

class Resolver {
 public:
  Resolver(FatScanState& s, FatScanCandidate& c)
      : s_(s), c_(c), ss_(s.bytesPerSector), d_(c.DataStart), cl_(c.ClusterSectors), total_(s.DeviceSectors()) {
    work_.resize(ss_);
    probe_.resize(ss_);
    blockSectors_ = std::max<uint32_t>(1, kFatResolveBufferBytes / ss_);
    s_.resolveBuffer.resize(size_t(blockSectors_) * ss_);
  }

  void Run() {
    // TakeRoot works only while no boot sector is known, so seeded ones are set aside and come
    // back only if the scan finds neither.
    const int64_t seededBoot = c_.BootSector, seededBackup = c_.BackupBoot;
    c_.BootSector = c_.BackupBoot = kFatScanUnknown;
    RootAtDataStart();
    Limits();
    Scan();
    if (c_.BootSector == kFatScanUnknown && c_.BackupBoot == kFatScanUnknown) {
      c_.BootSector = seededBoot;
      c_.BackupBoot = seededBackup;
    }
    Settle();
  }

 private:
  std::span<const uint8_t> Span(const std::vector<uint8_t>& v) const { return {v.data(), ss_}; }
  DevStatus ReadOne(std::vector<uint8_t>& into, int64_t sector) { return FatScanRead(s_, into.data(), sector, 1); }

  void RootAtDataStart() {
    // Unreadable sectors are stepped over, so the root may turn up late: at 8 sectors per cluster,
    // a hit at d_ + 9 gives cluster 3. Only a hit at d_ itself sets the kind to FAT32.
    for (int64_t pos = d_; pos < total_; ++pos) {
      const DevStatus st = ReadOne(work_, pos);
      const FatDirSectorResult r = FatCheckDirSector(Span(work_), kLooseHighestCluster, true);
      if (!r.isDirectory) {
        if (st != kDevOk && pos - d_ <= kRootProbeUnreadable) continue;
        return;
      }
      if (!r.dotPair) {
        c_.RootCluster = uint32_t((pos - d_) / cl_) + 2;
        if (pos == d_) c_.Kind = kFatKind32;
      }
      return;
    }
  }

  // Bounds how far below d_ the parts can lie. With 512-byte sectors, 8 per cluster, d_ = 32768
  // and 8000000 sectors behind it, a FAT32 table takes at most 7813 sectors, rounded up to 7816,
  // and a FAT16 table 256. The root lies from a_ = 28672 on, FAT16 tables from b16_ = 28160, FAT32
  // tables from c32_ = 17136, and 8192 sectors for the reserved area put low_ at 8944.
  void Limits() {
    uint64_t n32 = std::min<uint64_t>((uint64_t(1) << 32) / cl_, kFat32MaxClusters);
    // A volume cannot have more clusters than the device holds behind its
    // data start.
    if (total_ > d_) n32 = std::min<uint64_t>(n32, uint64_t(total_ - d_) / cl_);
    const int64_t per32 = ss_ / 4, per16 = ss_ / 2;
    q32_ = (int64_t(n32) + 1 + per32 - 1) / per32;
    // Formats that align the data area round the FAT up to whole clusters.
    q32_ = (q32_ + cl_ - 1) / cl_ * cl_;
    if (2 * q32_ + 1 > d_) q32_ = d_ <= 0 ? 0 : (d_ - 1) / 2;
    q16_ = (kFat16MaxEntries + per16 - 1) / per16;
    if (2 * q16_ + 1 > d_) q16_ = d_ <= 0 ? 0 : (d_ - 1) / 2;
    int64_t r = kMaxRootEntries / (ss_ / 32);
    if (r + 1 > d_) r = d_ <= 0 ? 0 : d_ - 1;
    a_ = std::max<int64_t>(0, d_ - r);
    b16_ = std::max<int64_t>(0, a_ - 2 * q16_);
    c32_ = std::max<int64_t>(0, d_ - 2 * q32_);
    const int64_t low = std::min(b16_, c32_);
    low_ = low < kMaxReserved ? 0 : low - kMaxReserved;
  }

  // The sector at pos from the backward scan's block, read when needed.
  const uint8_t* Buffered(int64_t pos) {
    if (pos < bufFirst_ || pos >= bufFirst_ + bufCount_) {
      // The scan runs downward, so the block read ends at pos and serves the sectors below it
      // next.
      const int64_t first = std::max(low_, pos - int64_t(blockSectors_) + 1);
      bufFirst_ = first;
      bufCount_ = pos - first + 1;
      FatScanRead(s_, s_.resolveBuffer.data(), first, uint32_t(bufCount_));
    }
    return s_.resolveBuffer.data() + size_t(pos - bufFirst_) * ss_;
  }
  void Discard() { bufCount_ = 0; }

  void Scan() {
    pos_ = d_;
    while (pos_ > 0 && !done_) {
      --pos_;
      if (pos_ < low_) return;
      const uint8_t* sector = Buffered(pos_);
      std::memcpy(work_.data(), sector, ss_);
      if (TakeRoot()) continue;
      if (TakeTable(true)) continue;
      if (TakeTable(false)) continue;
      if (TakeFat12()) continue;
      if (TakeFat32Start()) continue;
      TakeBoot();
    }
  }

  bool TakeRoot() {
    if (pos_ < a_ || c_.BootSector != kFatScanUnknown || c_.BackupBoot != kFatScanUnknown ||
        c_.RootStart != kFatScanUnknown)
      return false;
    const FatDirSectorResult r = FatCheckDirSector(Span(work_), kFat16RootHighestCluster, false);
    if (!r.isDirectory || r.dotPair) return false;
    int64_t start = pos_;
    Discard();
    // Walks down to the root's first sector. A directory sector with an end mark belongs to
    // another directory, since nothing of the root could follow it, and ends the walk like a
    // readable foreign sector; unreadable sectors are passed over.
    while (pos_ > 0 && pos_ >= a_) {
      --pos_;
      const DevStatus st = ReadOne(probe_, pos_);
      const FatDirSectorResult w = FatCheckDirSector(Span(probe_), kLooseHighestCluster, true);
      if (w.isDirectory && !w.endMark) {
        if (!w.dotPair) start = pos_;
      } else if (st == kDevOk) {
        c_.RootStart = start;
        break;
      }
    }
    if (c_.RootStart == kFatScanUnknown) c_.RootStart = start;
    ++pos_;  // the sector that ended the root is examined next
    return true;
  }

  bool TakeTable(bool fat32) {
    const int64_t bound = fat32 ? c32_ : b16_;
    const int64_t q = fat32 ? q32_ : q16_;
    if (pos_ < bound) return false;
    const FatTableSectorResult t = fat32 ? FatCheckFat32Sector(Span(work_)) : FatCheckFat16Sector(Span(work_));
    if (!t.isTable || t.index >= 2 * q || t.index > pos_) return false;
    Runs& r = fat32 ? runs32_ : runs16_;
    const int64_t i = t.index;
    // A table sector tells its own index, so it votes for a start: sector 6005 with index 5 gives
    // 6000.
    const int64_t fs = pos_ - i;
    if (fs == c_.FatStart) {
      ++r.same;
      return true;
    }
    if (fs == r.cur || fs == r.alt) {
      if (fs == r.alt) r.cur = r.alt;
      ++r.run;
      if (r.lock) return true;
    } else {
      // Another start begins a new run; the old one is kept as best if no longer one was seen, to
      // pair it with a first copy further down.
      if (!r.lock && r.run >= r.bestRun) {
        r.best = r.cur;
        r.bestRun = r.run;
      }
      r.cur = fs;
      r.run = 1;
      r.lock = false;
    }
    if (i == 0 && FirstSectorPair(fat32)) return true;
    if (fat32) {
      if (r.run < r.same) return true;
      // The earlier run is the second copy and this one the first when both have the same size:
      // with d_ = 10000, best 6000 and cur 2000 each table has 4000 sectors.
      if (!r.lock && r.best != -1 && d_ - r.best == r.best - r.cur) {
        c_.Fat1Found = c_.Fat2Found = true;
        c_.FatStart = r.cur;
        Commit(true);
        return true;
      }
      if (r.run < kMinRun) return true;
    } else {
      if (r.run < kMinRun || r.run < r.same) return true;
    }
    // z is the largest distance to the first copy and b the smallest. A FAT32 table that is the
    // second copy ends at d_, so z is its exact size; a FAT16 table is followed by a root of
    // unknown length unless RootStart is known, which leaves a span to try.
    int64_t z, b;
    if (fat32) {
      z = d_ - r.cur;
      b = i + 1;
    } else {
      z = c_.RootStart != kFatScanUnknown ? c_.RootStart - r.cur : d_ - r.cur - 1;
      b = d_ - r.cur - 1;
      if (b > kProbeStepBack) b -= kProbeStepBack;
      b = std::max(std::min(b, z), i + 1);
    }
    const ProbeResult p = Probe(fat32, r.cur, z, b, pos_, q);
    if (p.copy) {
      c_.Fat1Found = c_.Fat2Found = true;
      if (fat32) {
        c_.FatStart = 2 * r.cur - d_;
      } else {
        c_.FatStart = p.position;
        // The root follows the second copy: copies at 1 and 251 put it at 501.
        c_.RootStart = p.position + 2 * (r.cur - p.position);
      }
      Commit(fat32);
      return true;
    }
    if (p.lock) {
      // The other table is not where a copy belongs, so further sectors of either start are only
      // counted and not probed again.
      r.lock = true;
      r.alt = p.position;
      return true;
    }
    // A root directory below d_ and none at the data start speaks for FAT12/16, so this run is
    // held back and not committed.
    if (fat32 && c_.RootCluster == kFatScanUnknown && c_.RootStart != kFatScanUnknown) {
      r.lock = true;
      r.alt = r.cur;
      return true;
    }
    // A single table is taken for the second copy when another of its size fits below it: with d_
    // = 10000 a start at 6000 is the second, one at 4000 the first. Commit may correct this from
    // the boot sector.
    c_.Fat1Found = c_.Fat2Found = false;
    (d_ - r.cur < r.cur ? c_.Fat2Found : c_.Fat1Found) = true;
    c_.FatStart = r.cur;
    // Unless FirstSectorPair finds a pair, a different start has to gather at least this many
    // sectors before it can replace the accepted one.
    r.same = r.run;
    Commit(fat32);
    return true;
  }

  // The first sector of a table that ends where the root (FAT12/16) or
  // the data (FAT32) begins, with an equal first sector one table size
  // below: the two copies, however little of them is in use.
  bool FirstSectorPair(bool fat32) {
    const int64_t end = fat32 ? d_ : c_.RootStart;
    if (end == kFatScanUnknown || end <= pos_) return false;
    const int64_t size = end - pos_;
    if (size > (fat32 ? q32_ : q16_) || pos_ - size < 0 || !SameAsCurrent(pos_ - size)) return false;
    c_.Fat1Found = c_.Fat2Found = true;
    c_.FatStart = pos_ - size;
    Commit(fat32);
    return true;
  }

  bool Accepted(bool fat32, const std::vector<uint8_t>& sector, int64_t& index) {
    const FatTableSectorResult t = fat32 ? FatCheckFat32Sector(Span(sector)) : FatCheckFat16Sector(Span(sector));
    index = t.index;
    return t.isTable;
  }

  bool SameAsCurrent(int64_t sector) {
    ReadOne(probe_, sector);
    return std::memcmp(probe_.data(), work_.data(), ss_) == 0;
  }

  // Looks behind the current run (start S, current sector P) for another
  // copy of the same table, Z at most away.
  ProbeResult Probe(bool fat32, int64_t S, int64_t Z, int64_t B, int64_t P, int64_t Q) {
    ProbeResult out;
    if (S <= Z) return out;
    for (;;) {
      int64_t i = 0;
      int64_t R = P - B;
      ReadOne(probe_, R);
      if (Accepted(fat32, probe_, i)) {
        const int64_t T = R - i;
        if (fat32 && T != S - Z && SameAsCurrent(T + (P - S))) {
          out.position = T;
          out.lock = true;
          return out;
        }
        if (!fat32 && T != S && i < Q && SameAsCurrent(T + (P - S))) {
          out.position = T;
          if (S - Z <= T && T <= S - B) {
            out.copy = true;
          } else {
            out.lock = true;
          }
          return out;
        }
      }
      R = P - Z;
      ReadOne(probe_, R);
      if (Accepted(fat32, probe_, i)) {
        // At distance Z the index alone decides: with S = 6000, Z = 4000 and P = 6005, sector 2005
        // with index 5 belongs to a first copy at 2000.
        if (fat32 && i == P - S) {
          out.position = R - i;
          out.copy = true;
          return out;
        }
        const int64_t T = R - i;
        if (T == S && fat32) {
          out.position = S;
          out.lock = true;
          return out;
        }
        if (T != S && i < Q && SameAsCurrent(T + (P - S))) {
          out.position = T;
          if (!fat32 && S - Z <= T && T <= S - B)
            out.copy = true;
          else
            out.lock = true;
          return out;
        }
      }
      bool again = false;
      while (P > S) {
        --P;
        ReadOne(probe_, P);
        if (Accepted(fat32, probe_, i) && i == P - S) {
          again = true;
          break;
        }
      }
      if (!again) return out;
    }
  }

  // The boot sector of a volume whose table starts at F.
  bool BootSearch(bool fat32, int64_t F) {
    pos_ = F;
    while (pos_ > 0 && pos_ + kMaxReserved >= F) {
      --pos_;
      ReadOne(probe_, pos_);
      bool isFat32 = false;
      if (!FatScanIsBootSector(probe_.data(), ss_, isFat32) || isFat32 != fat32) continue;
      const FatScanBoot f = FatScanBootOf(probe_.data());
      const int64_t eq = FatScanBootDataStart(f, pos_);
      // A backup names the same layout from its own place, so its data start comes out too high by
      // the backup offset: with d_ = 10000 and offset 6 it is 10006.
      if (fat32 && eq >= 0 && f.backup > 0 && eq == d_ + f.backup) {
        c_.BackupBoot = pos_;
        if (f.backup <= pos_) {
          ReadOne(probe_, pos_ - f.backup);
          bool mainFat32 = false;
          if (FatScanIsBootSector(probe_.data(), ss_, mainFat32) && mainFat32 &&
              FatScanBootDataStart(FatScanBootOf(probe_.data()), pos_ - f.backup) == d_) {
            c_.BootSector = pos_ - f.backup;
            return true;
          }
        }
        continue;
      }
      if (eq == d_) {
        c_.BootSector = pos_;
        return true;
      }
    }
    return false;
  }

  void Commit(bool fat32) {
    c_.BootSector = c_.BackupBoot = kFatScanUnknown;
    c_.Kind = fat32 ? kFatKind32 : kFatKind16;
    int64_t F = c_.FatStart;
    Discard();
    bool boot = BootSearch(fat32, F);
    if (boot) {
      // The boot sector says which copy a single table is.
      const FatScanBoot f = FatScanBootOf(probe_.data());
      const int64_t fat1 = c_.BootSector + f.reserved;
      const int64_t size = fat32 ? f.fat32Size : f.fat16Size;
      const bool single = !(c_.Fat1Found && c_.Fat2Found);
      if (single && c_.FatStart == fat1) {
        c_.Fat1Found = true;
        c_.Fat2Found = false;
      } else if (single && f.fats > 1 && c_.FatStart == fat1 + size) {
        c_.Fat1Found = false;
        // The boot sector puts neither copy here; an even distance to d_ leaves room for two equal
        // copies from this start on, so it is taken as the first.
        c_.Fat2Found = true;
      } else if (c_.Fat2Found && !c_.Fat1Found && F == c_.FatStart && (d_ - c_.FatStart) % 2 == 0) {
        c_.Fat2Found = false;
        c_.Fat1Found = true;
      }
    } else if (!(c_.Fat1Found && c_.Fat2Found) && c_.Fat2Found && F == c_.FatStart) {
      // No boot sector near the second copy: the search starts again where the first copy would
      // begin.
      F = 2 * c_.FatStart - d_;
      boot = BootSearch(fat32, F);
    }
    if ((c_.Fat1Found && c_.Fat2Found) || (fat32 && boot)) done_ = true;
  }

  // A FAT12 table start below a known root directory.
  bool TakeFat12() {
    if (c_.RootStart == kFatScanUnknown || c_.FatStart != kFatScanUnknown || pos_ < b16_ || pos_ >= c_.RootStart)
      return false;
    if (!FatScanIsFat12Start(Span(work_))) return false;
    if (fat12Count_ < 2) fat12Starts_[fat12Count_++] = pos_;
    // Scanning downward, the second copy is met first and fills slot 0. With the root at 19,
    // starts at 10 and 1 make a pair, as both distances are 9.
    if (fat12Count_ == 2 && SameTableStart(fat12Starts_[0], fat12Starts_[1])) {
      c_.FatStart = fat12Starts_[1];
      c_.Fat1Found = c_.Fat2Found = true;
      c_.Kind = kFatKind16;
      // The smallest FAT16 needs a larger table than the largest FAT12, and
      // more clusters than FAT12 can have: a table rounded up to whole
      // clusters may be larger, the device behind cluster 2 not.
      c_.Fat12 = (fat12Starts_[0] - fat12Starts_[1]) * ss_ < kFat16MinTableBytes ||
                 (total_ - d_) / cl_ <= int64_t(kFat12MaxClusters);
    }
    return true;
  }
  bool SameTableStart(int64_t a, int64_t b) {
    ReadOne(probe_, a);
    std::vector<uint8_t> other(ss_);
    ReadOne(other, b);
    return a - b == c_.RootStart - a && std::memcmp(probe_.data(), other.data(), ss_) == 0;
  }

  // The first sector of a FAT32's second copy that no run found: a table of
  // one-cluster files is end marks and zeros, with no links to follow.
  bool TakeFat32Start() {
    if (c_.Kind == kFatKind16 || c_.FatStart != kFatScanUnknown || pos_ < c32_) return false;
    if (!FatScanIsFat32Start(Span(work_))) return false;
    FirstSectorPair(true);
    return true;
  }

  // The table start at x is the current or the best run of the type.
  static bool RunAt(const Runs& r, int64_t x) {
    return (r.run > 0 && !r.lock && r.cur == x) || (r.bestRun > 0 && r.best == x);
  }
  bool Fat12At(int64_t x) const {
    for (int32_t k = 0; k < fat12Count_; ++k)
      if (fat12Starts_[k] == x) return true;
    return false;
  }

  void TakeBoot() {
    bool fat32 = false;
    if (!FatScanIsBootSector(work_.data(), ss_, fat32)) return;
    if ((c_.Kind == kFatKind16 && fat32) || (c_.Kind == kFatKind32 && !fat32)) return;
    const FatScanBoot f = FatScanBootOf(work_.data());
    const int64_t eq = FatScanBootDataStart(f, pos_);
    if (eq < 0) return;
    int64_t b = pos_;
    uint32_t size = f.fat16Size;
    const Runs* r = &runs16_;
    if (fat32) {
      size = f.fat32Size;
      r = &runs32_;
      if (f.backup > 0 && eq == d_ + f.backup) {
        c_.BackupBoot = pos_;
        b = pos_ - f.backup;
      } else if (eq == d_) {
        c_.BootSector = pos_;
      } else {
        return;
      }
    } else {
      if (eq != d_) return;
      c_.BootSector = pos_;
    }
    const int64_t fat1 = b + f.reserved, fat2 = fat1 + size;
    // Runs too short to be committed count here if they begin where the boot sector puts a table.
    if (!c_.Fat1Found && (RunAt(*r, fat1) || (!fat32 && Fat12At(fat1)))) {
      c_.Fat1Found = true;
      c_.FatStart = fat1;
    }
    if (!c_.Fat2Found && f.fats > 1 && (RunAt(*r, fat2) || (!fat32 && Fat12At(fat2)))) {
      c_.Fat2Found = true;
      // Only the second copy is left: it is the table to read.
      if (!c_.Fat1Found) c_.FatStart = fat2;
    }
    // A boot sector whose layout ends at the data start names the type.
    if (c_.Kind == kFatKindUnknown) c_.Kind = fat32 ? kFatKind32 : kFatKind16;
    // With only a backup the scan goes on, as the main boot sector may lie below.
    if (c_.BootSector != kFatScanUnknown) done_ = true;
  }

  // What the boot sector found tells: the size, the root cluster, FAT12.
  void Settle() {
    if (c_.Kind == kFatKind16) c_.RootCluster = kFatScanUnknown;
    const int64_t b = c_.BootSector != kFatScanUnknown ? c_.BootSector : c_.BackupBoot;
    if (b == kFatScanUnknown) return;
    ReadOne(probe_, b);
    bool fat32 = false;
    if (!FatScanIsBootSector(probe_.data(), ss_, fat32)) return;
    FatScanBoot f = FatScanBootOf(probe_.data());
    // Seen from a backup, the volume starts f.backup sectors lower.
    const int64_t start = c_.BootSector != kFatScanUnknown ? c_.BootSector : c_.BackupBoot - f.backup;
    // A damaged count reaches no further than the device: the size and the
    // FAT12 test take what the device holds.
    if (start >= 0 && total_ > start) f.totalSectors = uint32_t(std::min<int64_t>(f.totalSectors, total_ - start));
    if (c_.SizeSectors == 0) c_.SizeSectors = f.totalSectors;
    if (c_.Kind == kFatKind16) c_.Fat12 = FatScanBootClusters(f, d_ - start) <= int64_t(kFat12MaxClusters);
  }

  FatScanState& s_;
  FatScanCandidate& c_;
  const uint32_t ss_;
  const int64_t d_;
  const int64_t cl_;
  const int64_t total_;
  std::vector<uint8_t> work_, probe_;
  uint32_t blockSectors_ = 0;
  int64_t bufFirst_ = 0, bufCount_ = 0;
  int64_t q32_ = 0, q16_ = 0, a_ = 0, b16_ = 0, c32_ = 0, low_ = 0;
  int64_t pos_ = 0;
  bool done_ = false;
  Runs runs32_, runs16_;
  int64_t fat12Starts_[2] = {-1, -1};
  int32_t fat12Count_ = 0;
};

// Two entries share three bytes: 03 40 00 at offset 3 hold entry 2 = 3 and entry 3 = 4. The byte
// after b[at] must be inside b.
uint32_t Fat12Entry(std::span<const uint8_t> b, size_t i) {
  const size_t at = i * 3 / 2;
  const uint32_t pair = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
  return i % 2 ? pair >> 4 : pair & 0xFFF;
}

}  // namespace

bool FatScanIsFat12Start(std::span<const uint8_t> b) {
  if (b.size() < 3 || b[0] < kLowestMedia || b[1] != kFilledByte || b[2] != kFilledByte) return false;
  // Counts only entries wholly inside the sector: 512 bytes hold 341, and the next one runs into
  // the following sector.
  const size_t n = b.size() * 2 / 3;
  for (size_t i = 2; i < n; ++i) {
    const uint32_t v = Fat12Entry(b, i);
    if (v == 1 || (v > kFat12MaxClusters + 1 && v != kFat12Bad && v < kFat12EndFirst)) return false;
  }
  // Only free entries, links and end marks. Whether it is FAT12 or the
  // start of a small FAT16 the table's size tells.
  return true;
}

bool FatScanIsFat32Start(std::span<const uint8_t> b) {
  const size_t n = b.size() / kFat32EntryBytes;
  if (n < 2) return false;
  const auto entry = [&](size_t i) { return LoadLe32(b.data() + i * kFat32EntryBytes) & kFat32EntryMask; };
  const uint32_t media = entry(0);
  if ((media & kFat32MediaFill) != kFat32MediaFill || (media & ~kFat32MediaFill) < kLowestMedia ||
      entry(1) < kFat32EndFirst)
    return false;
  for (size_t i = 2; i < n; ++i) {
    const uint32_t v = entry(i);
    if (v == 1 || (v >= kFat32ReservedFirst && v < kFat32Bad)) return false;
  }
  return true;
}

void FatScanResolveCandidate(FatScanState& s, int32_t n) {
  if (n < 0 || n >= s.CandidateCount()) return;
  FatScanCandidate& c = s.candidates[size_t(n)];
  // Limits divides by the cluster size and by the number of 32-byte entries in a sector, so both
  // must be at least 1. A candidate resolved before is left as it is.
  if (c.Resolved || c.ClusterSectors == 0 || s.bytesPerSector < 32) return;
  Resolver(s, c).Run();
  c.Resolved = true;
  ++s.ResolvedCount;
  FatScanMarkChanged(s, n);
}

}  // namespace zova
