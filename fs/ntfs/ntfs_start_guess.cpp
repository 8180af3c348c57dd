/*
 * Guesses where an NTFS volume starts from one boot sector, by offering candidate starts to a
 * callback until one gives a usable record. Each try snaps the candidate to a known volume nearby,
 * fills the module's parameter block for it and passes both on as a probe. The candidates come
 * from rounding the given start down to cylinders, a track past them, or the granule. When that
 * series is through, it repeats with default geometry for large, then small volumes in place of
 * the boot sector's. The parameter block, the mode and the CHS state are shared by all steps, so
 * their order matters.
 */
#include "fs/ntfs/ntfs_start_guess.h"

#include "base/endian.h"
#include "fs/ntfs/ntfs_facts.h"
#include "partition/display_rows.h"
#include "partition/fs_module.h"
#include "partition/part_device.h"

namespace zova {
namespace {

constexpr uint16_t kStandardHeads = 255;
constexpr uint16_t kStandardSectorsPerTrack = 63;
constexpr int64_t kNearBytes = 0x100000;
constexpr int64_t kLargeVolumeBytes = 0xC0000000;  // where mode 1 puts the MFT, and its lower size bound
constexpr uint32_t kDefaultSector = 512;
constexpr uint32_t kDefaultCluster = 4096;
constexpr uint32_t kDefaultMftRecord = 1024;
constexpr int64_t kSmallMftCluster = 4;
constexpr int64_t kSmallMirrCluster = 2;
constexpr int32_t kViewBoot = 11;
constexpr int32_t kViewBootCopy = 12;
constexpr uint32_t kBootBytes = 512;
constexpr size_t kBytesPerSectorAt = 11;

// Mode 0 reads the boot sector's geometry; 1 and 2 are the default sets
// for large and small volumes.
enum class Mode { kBoot, kLarge, kSmall };

// A row of the volume table the module verified.
bool Usable(const PartitionModel& m, int32_t volume) {
  // Callers may pass -1 for no volume, so the index is checked before the row is read.
  if (volume < 0 || volume >= int32_t(m.volumes.size())) return false;
  const VolumeEntry& e = m.volumes[size_t(volume)];
  return CopyStateValid(e.verified1) || CopyStateValid(e.verified2);
}

bool RecordUsable(const PartitionModel& m, int32_t record) {
  return record >= 0 && record < m.RecordCount() && PartRecordUsable(m, m.records[size_t(record)]);
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

class Guess {
 public:
  // Heads and sectors fall back together, so a half-known geometry is never mixed with the
  // standard one and neither value is zero.
  Guess(PartitionList& list, const StartGuessInput& in, PartFsModule& module)
      : m_(list.model), in_(in), module_(module), params_(module.paramsSize) {
    const DeviceGeometry& g = list.device->Geometry();
    // A device without a CHS geometry gets the usual translation's.
    deviceHeads_ = g.heads && g.sectorsPerTrack ? g.heads : kStandardHeads;
    deviceSectors_ = g.heads && g.sectorsPerTrack ? g.sectorsPerTrack : kStandardSectorsPerTrack;
    heads_ = deviceHeads_;
    sectors_ = deviceSectors_;
    candidate_ = in.start;
  }

  // Returns the last record the callback gave, or -1. The abort flag belongs to the caller and can
  // change during the callback, so it is tested again after each one.
  int32_t Run(const StartGuessAddFn& add, uint8_t& abort) {
    int32_t result = -1;
    int32_t known = -1;  // the record of a usable volume a candidate snapped to
    int64_t first = -1;
    for (int tries = 0; tries < kNtfsGuessMaxTries && !abort; ++tries) {
      int32_t near = -1;
      if (!in_.fixedStart) {
        // A fixed start is never snapped. Otherwise the known volume's exact start replaces the
        // estimate.
        near = FindNtfsVolumeNear(m_, in_, scratch_, candidate_);
        if (near >= 0) {
          candidate_ = m_.volumes[size_t(near)].match.start;
          if (known < 0) known = PartRecordOfVolume(m_, near);
        }
      }
      if (first < 0) first = candidate_;
      if (!Fill(candidate_)) break;
      // A candidate on a known usable volume merges into it.
      const StartGuessAdded added = add(Probe(candidate_), params_.data(), uint32_t(params_.size()), near < 0);
      if (added.record >= 0) result = added.record;
      if (abort || added.known || RecordUsable(m_, added.record)) return result;
      // Must come before Advance, which overwrites the heads, sectors and offset this candidate is
      // computed from.
      const int64_t next = NextCandidate();
      if (!Advance()) break;
      candidate_ = next;
    }
    if (result >= 0 || abort || first < 0) return result;
    // The usable volume is known already: nothing to add.
    if (known >= 0) return known;
    // None verified: the estimate is kept as the search found it.
    mode_ = Mode::kBoot;
    // The mode was reset first because both Fill and Probe depend on it, and the series may have
    // ended in a default set.
    if (!Fill(first)) return -1;
    return add(Probe(first), params_.data(), uint32_t(params_.size()), false).record;
  }

 private:
  uint32_t DefaultSectorSize() const { return IsPowerOfTwo(m_.sectorSize) ? m_.sectorSize : kDefaultSector; }

  // Fills the parameters from the boot sector in every mode, since the default sets still need its
  // total sector count; they then replace only the geometry. False when the module refuses or the
  // byte size overflows.
  bool Fill(int64_t start) {
    if (!module_.GuessParamsFromBoot(in_.boot, in_.bootBytes, in_.primary, in_.backup, in_.backupPosition, start,
                                     params_.data()))
      return false;
    if (mode_ == Mode::kBoot) return true;
    GuessGeometry g;
    g.bytesPerSector = DefaultSectorSize();
    // A cluster cannot be smaller than a sector, so sectors above 4096 bytes become the cluster
    // size.
    g.clusterSize = g.bytesPerSector <= kDefaultCluster ? kDefaultCluster : g.bytesPerSector;
    g.indexRecordSize = g.clusterSize;
    g.mftRecordSize = kDefaultMftRecord;
    const int64_t total = module_.GuessTotalSectors(params_.data());
    if (total < 0 || __builtin_mul_overflow(total, int64_t(g.bytesPerSector), &g.byteSize)) return false;
    // Changing the mode itself, not just the values, keeps the small set from being tried twice:
    // NextMode then ends the series.
    if (mode_ == Mode::kLarge && g.byteSize <= kLargeVolumeBytes) mode_ = Mode::kSmall;
    if (mode_ == Mode::kLarge) {
      // With 4096-byte clusters the MFT lands at cluster 786432; on an 8 GiB volume the mirror
      // lands in the middle, at cluster 1048576.
      g.mftCluster = kLargeVolumeBytes / g.clusterSize;
      g.mftMirrCluster = g.byteSize / (2 * int64_t(g.clusterSize));
    } else {
      g.mftCluster = kSmallMftCluster;
      g.mftMirrCluster = kSmallMirrCluster;
    }
    module_.GuessSetGeometry(params_.data(), g);
    return true;
  }

  VolumeProbe Probe(int64_t start) const {
    VolumeProbe p;
    p.fsType = kFsNtfs;
    p.bytesPerSector = int32_t(mode_ == Mode::kBoot ? LoadLe16(in_.boot + kBytesPerSectorAt) : DefaultSectorSize());
    // The default sets do not rest on the boot sector's geometry, so neither copy is claimed as
    // present.
    p.primary = mode_ == Mode::kBoot ? in_.primary : kCopyAbsent;
    p.copy = mode_ == Mode::kBoot ? in_.backup : kCopyAbsent;
    p.start = start;
    p.size = in_.size;
    p.copyPosition = in_.backupPosition;
    p.recordKind = !CopyStateValid(p.primary) && CopyStateValid(p.copy) ? kViewBootCopy : kViewBoot;
    return p;
  }

  // Worked out from the given start before the state moves on, so each try
  // uses the candidate of the try before it.
  int64_t NextCandidate() const {
    if (in_.fixedStart) return in_.start;
    const int64_t s = in_.start;
    const int64_t ss = m_.sectorSize;
    if (geometryPass_) {
      const int64_t cylinder = int64_t(heads_) * sectors_;
      if (cylinder == 0 || ss == 0) return s;
      // The start is in bytes, the offset in sectors. With 255 heads, 63 sectors and 512-byte
      // sectors, start 10000000 lies in cylinder 1: offset 0 gives sector 16065, byte 8225280, and
      // offset 63 gives byte 8257536.
      return (s / (cylinder * ss) * cylinder + offset_) * ss;
    }
    const int64_t a = m_.granule;
    // For a granule of 1048576, start 10000000 becomes 9437184.
    return a > 0 ? s / a * a : s;
  }

  // False when the series ends.
  bool Advance() {
    // Only the mode can vary here, so a fixed start gets at most three tries.
    if (in_.fixedStart) return NextMode();
    const uint16_t listHeads = m_.guessedHeads, listSectors = m_.guessedSectorsPerTrack;
    if (offset_ == 0) {
      // Each heads and sectors pair is tried at the cylinder's start, then one track in. The
      // branches below pick the next pair and reset the offset; values equal to one already used
      // are skipped.
      offset_ = sectors_;
    } else if (sectors_ == deviceSectors_ && deviceSectors_ != kStandardSectorsPerTrack) {
      sectors_ = kStandardSectorsPerTrack;
      offset_ = 0;
    } else if (sectors_ == kStandardSectorsPerTrack && listSectors != 0 && listSectors != kStandardSectorsPerTrack &&
               listSectors != deviceSectors_) {
      sectors_ = listSectors;
      offset_ = 0;
    } else if (heads_ == deviceHeads_ && deviceHeads_ != kStandardHeads) {
      // New heads restart the sector choices from the device's own, so every pairing is reached.
      heads_ = kStandardHeads;
      sectors_ = deviceSectors_;
      offset_ = 0;
    } else if (heads_ == kStandardHeads && listHeads != 0 && listHeads != kStandardHeads &&
               listHeads != deviceHeads_) {
      heads_ = listHeads;
      sectors_ = deviceSectors_;
      offset_ = 0;
    } else if (geometryPass_) {
      // The CHS pairs are used up: one granule-aligned candidate follows before the mode changes.
      geometryPass_ = false;
    } else {
      if (!NextMode()) return false;
      heads_ = deviceHeads_;
      sectors_ = deviceSectors_;
      offset_ = 0;
      geometryPass_ = true;
    }
    return true;
  }

  bool NextMode() {
    if (mode_ == Mode::kSmall) return false;
    mode_ = mode_ == Mode::kBoot ? Mode::kLarge : Mode::kSmall;
    return true;
  }

  PartitionModel& m_;
  const StartGuessInput& in_;
  PartFsModule& module_;
  std::vector<uint8_t> params_;
  // Work buffer for FindNtfsVolumeNear, kept across tries.
  std::vector<uint8_t> scratch_;
  uint16_t deviceHeads_ = 0, deviceSectors_ = 0;
  uint16_t heads_ = 0, sectors_ = 0;
  int64_t offset_ = 0;  // sectors
  bool geometryPass_ = true;
  Mode mode_ = Mode::kBoot;
  int64_t candidate_ = 0;
};

}  // namespace

// Returns the first usable NTFS row that starts at or up to 1 MiB before the position and whose
// parameters agree with this boot sector, or -1. The scratch buffer is overwritten.
int32_t FindNtfsVolumeNear(const PartitionModel& m, const StartGuessInput& in, std::vector<uint8_t>& scratch,
                           int64_t position) {
  PartFsModule* module = FsModuleByType(kFsNtfs);
  if (!module || module->paramsSize == 0) return -1;
  scratch.assign(module->paramsSize, 0);
  for (int32_t i = 0; i < int32_t(m.volumes.size()); ++i) {
    const VolumeEntry& row = m.volumes[size_t(i)];
    if (row.match.fsType != kFsNtfs || !row.params || row.paramsSize < module->paramsSize) continue;
    if (position < row.match.start || position > row.match.start + kNearBytes) continue;
    // Built for the row's start, not the position, so that the two parameter blocks describe the
    // same place.
    if (!module->GuessParamsFromBoot(in.boot, in.bootBytes, in.primary, in.backup, in.backupPosition,
                                     row.match.start, scratch.data()))
      continue;
    // Argument order and flag switch together: a row with a valid boot sector or copy goes second,
    // any other row first.
    const bool rowRated = CopyStateValid(row.match.primary) || CopyStateValid(row.match.backup);
    const bool same = rowRated ? module->MergeParams(scratch.data(), row.params, true)
                               : module->MergeParams(row.params, scratch.data(), false);
    if (same && Usable(m, i)) return i;
  }
  return -1;
}

// Without a module, a device or 512 boot bytes it returns -1 and never calls back. Probe relies on
// this when it reads the boot sector unchecked.
int32_t NtfsVolumeStartGuess(PartitionList& list, const StartGuessInput& in, const StartGuessAddFn& add,
                             uint8_t& abort) {
  PartFsModule* module = FsModuleByType(kFsNtfs);
  if (!module || module->paramsSize == 0 || !in.boot || in.bootBytes < kBootBytes || !list.device) return -1;
  Guess guess(list, in, *module);
  return guess.Run(add, abort);
}

}  // namespace zova
