#include "fs/ntfs/ntfs_module.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/bits.h"
#include "base/endian.h"
#include "device/device.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_record_analysis.h"
#include "partition/probe.h"

namespace zova {
namespace {

constexpr uint32_t kDefaultSector = 512;
constexpr uint32_t kDefaultCluster = 4096;
constexpr uint32_t kVolumeRecord = 3;
constexpr uint32_t kBitmapRecord = 6;
constexpr uint32_t kBadClusRecord = 8;
constexpr int32_t kMftRecordsRead = 9;
constexpr int32_t kMirrorFewRecords = 7;
constexpr int32_t kMirrorLeastRecords = 2;
constexpr uint32_t kReadRoom = 65536;
constexpr int64_t kBitmapSlackClusters = 7;
constexpr int64_t kBitmapMoreSlackClusters = 32;
constexpr size_t kTotalSectorsAt = 40;
constexpr std::u16string_view kBadStream = u"$Bad";

bool SizesDiffer(const NtfsParams& a, const NtfsParams& b) {
  return a.bytesPerSector != b.bytesPerSector || a.clusterSize != b.clusterSize || a.mftRecordSize != b.mftRecordSize ||
         a.indexRecordSize != b.indexRecordSize || a.mftCluster != b.mftCluster ||
         a.mftMirrCluster != b.mftMirrCluster || a.startOffset != b.startOffset ||
         std::memcmp(a.mftFileName, b.mftFileName, sizeof a.mftFileName) != 0;
}

int64_t SizeOf(const NtfsParams& p) {
  int64_t s = 0;
  return __builtin_mul_overflow(int64_t(p.bytesPerSector), p.totalSectors, &s) ? INT64_MAX : s;
}

// The volume start that a backup boot sector at position gives; a damaged
// total wider than any disk cannot wrap it round to a plausible place.
int64_t StartBeforeBackup(int64_t position, int64_t bytesPerSector, uint64_t totalSectors) {
  const __int128 start = __int128(position) - __int128(bytesPerSector) * totalSectors;
  return start < INT64_MIN ? INT64_MIN : int64_t(start);
}

bool AnyBootUsable(const NtfsParams& p) { return NtfsVerdictUsable(p.bootSource) || NtfsVerdictUsable(p.copySource); }

// The $VOLUME_NAME of a record 3, into out; its units, or -1.
int VolumeName(std::span<uint8_t> record, char16_t* out, int capacity) {
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || NtfsAttrType(a) != kNtfsAttrVolumeName || NtfsAttrNameLength(a) || NtfsAttrIsNonResident(a))
      continue;
    const std::span<const uint8_t> value = NtfsAttrValue(a);
    const int n = std::min<int>(int(value.size() / 2), capacity);
    for (int i = 0; i < n; ++i) out[i] = char16_t(LoadLe16(value.data() + 2 * i));
    out[n] = 0;
    return n;
  }
  return -1;
}

// Ranks verdicts: 1 above 2 above 4 above 0; 3 never above another, and
// every other above 3.
bool Ranks(uint32_t a, uint32_t b) {
  if (a == kNtfsVerdictInvalid || a == b) return false;
  if (b == kNtfsVerdictInvalid) return true;
  constexpr uint32_t kOrder[] = {kNtfsVerdictValid, kNtfsVerdictQuick, kNtfsVerdictDoubtful, kNtfsVerdictNone};
  for (uint32_t v : kOrder) {
    if (v == a) return true;
    if (v == b) return false;
  }
  return false;
}

// The first records of one MFT copy as read from the device.
struct CopyRead {
  std::vector<uint8_t> bytes;
  int32_t records = 0;
  bool damaged = false;
  int64_t position = 0;
};

struct Analysed {
  MftRecordSummary s;
  bool ok = false;
};

// The analysis works on the record without changing it: its spans point
// into the copy's bytes.
Analysed Analyse(std::span<uint8_t> record, uint32_t size, int64_t expectedLcn) {
  Analysed a;
  a.s.recordSize = size;
  a.s.firstLcn = expectedLcn;
  a.ok = NtfsAnalyzeMftRecord(record, false, a.s);
  return a;
}

bool IsRecord(const Analysed& a, int32_t number) {
  return a.ok && (a.s.recordNumber == number || (a.s.recordNumber == -1 && !a.s.namesComplete));
}

std::span<uint8_t> RecordAt(CopyRead& c, int32_t n, uint32_t size) {
  return std::span<uint8_t>(c.bytes).subspan(size_t(n) * size, size);
}

// The volume's size from $Bitmap (record 6) and $BadClus (record 8): the
// smallest and largest it can be; false on a mismatch.
bool VolumeSizeFromBitmap(CopyRead& c, const NtfsParams& p, uint32_t deviceBlock, int64_t& smallest, int64_t& largest) {
  smallest = largest = 0;
  if (c.records <= int32_t(kBitmapRecord)) return true;
  const Analysed bitmap = Analyse(RecordAt(c, kBitmapRecord, p.mftRecordSize), p.mftRecordSize, -1);
  if (bitmap.ok && bitmap.s.hasAttributeList) return true;
  if (!IsRecord(bitmap, kBitmapRecord) || bitmap.s.dataAttr.empty() ||
      (bitmap.s.clusterSize && bitmap.s.clusterSize != p.clusterSize))
    return false;
  int64_t clusters = 0;
  const int64_t bitmapBytes = NtfsAttrSizes(bitmap.s.dataAttr, clusters);
  if (bitmapBytes <= 0) return false;
  const int64_t c64 = p.clusterSize;
  largest = int64_t(std::min<__int128>(__int128(bitmapBytes) * 8 * c64, INT64_MAX));
  smallest = largest - kBitmapSlackClusters * c64;
  smallest = smallest - kBitmapMoreSlackClusters * c64 > kBitmapMoreSlackClusters * c64
                 ? smallest - kBitmapMoreSlackClusters * c64
                 : c64;
  if (p.clusterSize > deviceBlock) largest += p.clusterSize - deviceBlock;
  bool ok = true;
  if (c.records > int32_t(kBadClusRecord)) {
    const Analysed bad = Analyse(RecordAt(c, kBadClusRecord, p.mftRecordSize), p.mftRecordSize, -1);
    if (!IsRecord(bad, kBadClusRecord)) {
      ok = false;
    } else if (!bad.s.contentAttr.empty() && NtfsAttrType(bad.s.contentAttr) == kNtfsAttrData &&
               NtfsAttrNameIs(bad.s.contentAttr, kBadStream)) {
      const int64_t size = NtfsAttrSizes(bad.s.contentAttr, clusters);
      if (size > 0 && (largest == 0 || size <= largest) && size >= smallest) smallest = size;
    }
  }
  if (largest) largest += p.bytesPerSector;
  return ok;
}

// Reads the first records of a copy at its cluster.
CopyRead ReadCopy(PartDevice& device, const NtfsParams& p, int64_t lcn, int32_t records, uint8_t& abort,
                  int32_t setId) {
  CopyRead c;
  const uint32_t block = std::max<uint32_t>(device.BlockSize(), 1);
  const size_t room = size_t(kMftRecordsRead) * std::max({p.mftRecordSize, kReadRoom, block});
  c.bytes.assign(room, 0);
  size_t length = size_t(records) * p.mftRecordSize;
  length = std::min(room, (length + block - 1) / block * block);
  c.position = p.startOffset + lcn * p.clusterSize;
  const DevStatus st = device.ReadBytes(c.position, c.bytes.data(), uint32_t(length), kIoNone, setId, nullptr);
  if (st == kDevErrAborted) abort = 1;
  c.damaged = st != kDevOk;
  c.records = int32_t(length / p.mftRecordSize);
  std::vector<uint8_t> zero(RecordAt(c, 0, p.mftRecordSize).begin(), RecordAt(c, 0, p.mftRecordSize).end());
  if (NtfsNormalizeRecordHeader(zero, kNtfsSigFile, p.mftRecordSize)) c.damaged = true;
  for (int32_t n = 0; n < c.records; ++n)
    NtfsApplyFixups(RecordAt(c, n, p.mftRecordSize), kNtfsSigFile, p.mftRecordSize);
  return c;
}

// The core of the verification: one copy rated.
struct CopyCheck {
  bool matches = false;
  bool damaged = false;
  bool beyond = false;
  Analysed zero;
};

CopyCheck CheckCopy(CopyRead& c, const NtfsParams& p, bool isMft, int64_t lastCluster) {
  CopyCheck k;
  k.damaged = c.damaged;
  const int64_t expected = isMft ? p.mftCluster : (p.mftCluster > 0 ? p.mftCluster : -1);
  std::span<uint8_t> r0 = RecordAt(c, 0, p.mftRecordSize);
  k.zero = Analyse(r0, p.mftRecordSize, expected);
  if (!(IsRecord(k.zero, 0) && !k.zero.s.dataAttr.empty())) k.zero = Analyse(r0, 0, -1);
  const auto sizesFit = [&](const Analysed& a) {
    return a.ok && a.s.recordSize == p.mftRecordSize && (a.s.clusterSize == 0 || a.s.clusterSize == p.clusterSize);
  };
  k.matches = sizesFit(k.zero);
  if (isMft) {
    k.matches = k.matches && k.zero.s.firstLcn == p.mftCluster;
  } else if (p.mftCluster <= 0 || k.zero.s.firstLcn != p.mftCluster) {
    bool one = false;
    if (c.records >= 2) {
      const Analysed a1 = Analyse(RecordAt(c, 1, p.mftRecordSize), p.mftRecordSize, p.mftMirrCluster);
      one = IsRecord(a1, 1) && !a1.s.dataAttr.empty() && a1.s.firstLcn == p.mftMirrCluster && sizesFit(a1);
    }
    k.matches = one;
    if (p.mftCluster > 0) k.damaged = true;
  }
  if (k.matches && lastCluster > 0 && k.zero.s.highestLcn >= lastCluster) k.beyond = true;
  return k;
}

// The volume the first records describe, when the record's own geometry
// does not hold (step "alternative" of the verification).
void MakeAlternative(CopyRead& c, const NtfsParams& p, bool isMft, const CopyCheck& k, uint32_t deviceBlock,
                     NtfsParams& alt) {
  alt = p;
  const MftRecordSummary& z = k.zero.s;
  if (z.clusterSize) alt.clusterSize = z.clusterSize;
  alt.mftRecordSize = z.recordSize;
  alt.mftCluster = z.firstLcn;
  alt.mftMirrCluster = 0;
  alt.startOffset = isMft ? c.position - int64_t(alt.clusterSize) * z.firstLcn : -1;
  alt.bootSource = alt.copySource = kNtfsVerdictNone;
  alt.bootCopyPosition = 0;
  alt.totalSectors = alt.knownSize = alt.sizeBound = 0;
  alt.mftState = isMft ? (k.damaged ? kNtfsVerdictDoubtful : kNtfsVerdictValid) : kNtfsVerdictNone;
  alt.mirrState = kNtfsVerdictNone;
  if (c.records >= 2) {
    const Analysed a1 = Analyse(RecordAt(c, 1, alt.mftRecordSize), alt.mftRecordSize, -1);
    if (IsRecord(a1, 1) && !a1.s.dataAttr.empty() && a1.s.recordSize == alt.mftRecordSize) {
      alt.mftMirrCluster = a1.s.firstLcn;
      if (!isMft) {
        alt.mirrState = k.damaged ? kNtfsVerdictDoubtful : kNtfsVerdictValid;
        alt.startOffset = c.position - int64_t(alt.clusterSize) * alt.mftMirrCluster;
      }
    }
  }
  int64_t smallest = 0, largest = 0;
  const bool fits = VolumeSizeFromBitmap(c, alt, deviceBlock, smallest, largest);
  alt.knownSize = smallest;
  alt.sizeBound = largest;
  if (!fits && (alt.mftState == kNtfsVerdictValid || alt.mftState == kNtfsVerdictQuick))
    alt.mftState = kNtfsVerdictDoubtful;
  if (smallest && alt.bytesPerSector) {
    alt.totalSectors = (smallest + alt.bytesPerSector - 1) / alt.bytesPerSector + 1;
    alt.knownSize += alt.bytesPerSector;
  }
}

uint32_t MftVerdict(const CopyCheck& k, CopyRead& c, NtfsParams& p, uint32_t deviceBlock) {
  if (!k.matches) return kNtfsVerdictInvalid;
  if (k.damaged || k.beyond) return kNtfsVerdictDoubtful;
  int64_t smallest = 0, largest = 0;
  if (!VolumeSizeFromBitmap(c, p, deviceBlock, smallest, largest)) return kNtfsVerdictDoubtful;
  if (!smallest || !largest) return kNtfsVerdictQuick;
  if (largest < SizeOf(p) && largest < p.knownSize) return kNtfsVerdictDoubtful;
  if (!AnyBootUsable(p) && p.sizeBound < largest) p.sizeBound = largest;
  return kNtfsVerdictValid;
}

}  // namespace

NtfsModule::NtfsModule() {
  facts = &kNtfsFacts;
  scanKind = kNtfsScanKind;
}

bool NtfsSameParams(NtfsParams a, const NtfsParams& b, bool strict) {
  const bool aUsable = NtfsVerdictUsable(a.bootSource), bUsable = NtfsVerdictUsable(b.bootSource);
  const bool mftUsable = NtfsVerdictUsable(b.mftState) || NtfsVerdictUsable(a.mftState);
  if (a.mftCluster == b.mftCluster && (!bUsable || (!aUsable && mftUsable))) a.mftMirrCluster = b.mftMirrCluster;
  if (SizesDiffer(a, b)) return false;
  if (a.totalSectors && b.totalSectors && a.totalSectors != b.totalSectors) {
    if (strict || (AnyBootUsable(a) && AnyBootUsable(b))) return false;
    const bool aSmaller = a.totalSectors < b.totalSectors;
    if (aSmaller && (SizeOf(a) < b.knownSize || a.sizeBound < SizeOf(b))) return false;
  }
  if (a.totalSectors && SizeOf(a) < b.knownSize) return false;
  return true;
}

bool NtfsModule::MergeParams(const NtfsParams& a, const NtfsParams& b, bool strict) {
  return NtfsSameParams(a, b, strict);
}

void NtfsModule::SetParam(NtfsParams& p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                          CopyState rating) {
  if (sizeChanged) {
    if (value < p.knownSize) return;
    const bool mftSound = p.mftState == kNtfsVerdictValid || p.mftState == kNtfsVerdictQuick;
    if (p.sizeBound && value > p.sizeBound && mftSound) return;
    if (p.bytesPerSector) p.totalSectors = value / p.bytesPerSector;
  } else if (primaryChanged) {
    p.bootSource = uint32_t(rating);
  } else if (backupChanged) {
    p.copySource = uint32_t(rating);
    p.bootCopyPosition = value;
  }
}

int NtfsModule::GetVolumeLabel(PartDevice& device, const NtfsParams* r, int32_t changeSetId, uint8_t& abort,
                               bool& ownLabel, char16_t* out, int capacity) {
  if (out && capacity > 0) out[0] = 0;
  if (!r || !out || capacity <= 0) return -1;
  const NtfsParams& p = *r;
  if (p.mftSource == kNtfsUseNeither || !p.mftRecordSize || p.mftRecordSize > kNtfsMaxRecordSize) return -1;
  const int64_t first = p.mftSource == kNtfsUseMftMirr ? p.mftMirrCluster : p.mftCluster;
  const int64_t other = p.mftSource == kNtfsUseMftMirr ? p.mftCluster : p.mftMirrCluster;
  if (first == 0) return -1;
  std::vector<uint8_t> buffer(p.mftRecordSize);
  for (int64_t lcn : {first, other}) {
    if (lcn == 0) continue;
    const int64_t at = p.startOffset + lcn * int64_t(p.clusterSize) + int64_t(kVolumeRecord) * p.mftRecordSize;
    FsStatus status = kFsOk;
    const bool read = NtfsReadRecordAt(kVolumeRecord, device, buffer, status, ReadOptions{}, changeSetId, at);
    if (status == kFsAborted) {
      abort = 1;
      return -1;
    }
    if (!read) continue;
    const int n = VolumeName(buffer, out, capacity);
    if (n >= 0) ownLabel = true;
    return n;
  }
  return -1;
}

bool NtfsModule::ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t*,
                                  const uint8_t* data, int32_t count, FsStatus, NtfsParams* r) {
  if (viewType != kNtfsKindBoot && viewType != kNtfsKindBackupBoot) return false;
  if (!r) return true;
  if (!data || count < int32_t(kNtfsBootSectorBytes)) return false;
  const std::span<const uint8_t> boot(data, kNtfsBootSectorBytes);
  const uint32_t deviceBlock = device.blockSize ? device.blockSize : kDefaultSector;
  const uint32_t verdict = NtfsBootTest(boot, deviceBlock, true);
  NtfsParams& p = *r;
  if (viewType == kNtfsKindBoot) {
    NtfsParamsFromBoot(boot, verdict, kNtfsVerdictNone, p, position, 0);
    return true;
  }
  const uint32_t stated = LoadLe16(data + 11);
  const bool statedUsable =
      NtfsVerdictUsable(verdict) && IsPowerOfTwo(stated) && (stated >= deviceBlock || stated >= kDefaultSector);
  const int64_t bps = statedUsable ? stated : deviceBlock;
  const int64_t start = StartBeforeBackup(position, bps, LoadLe64(data + kTotalSectorsAt));
  NtfsParamsFromBoot(boot, kNtfsVerdictNone, verdict, p, start, position);
  return true;
}

bool NtfsModule::ProbeBootRecord(const uint8_t* bytes, uint32_t count, NtfsParams* r, VolumeProbe& probe, int copySlot,
                                 uint32_t sectorSize, int64_t position, DevStatus) {
  probe.bytesNeeded = 0;
  if (!bytes) return false;
  if (count < kNtfsBootSectorBytes) {
    probe.bytesNeeded = kNtfsBootSectorBytes;
    return false;
  }
  const std::span<const uint8_t> boot(bytes, kNtfsBootSectorBytes);
  const uint32_t verdict = NtfsBootTest(boot, sectorSize, true);
  if (!NtfsVerdictUsable(verdict)) return false;
  const bool backup = copySlot == kProbeSlotCopy;
  const int64_t bps = LoadLe16(bytes + 11);
  const uint64_t total = LoadLe64(bytes + kTotalSectorsAt);
  probe.fsType = kFsNtfs;
  probe.bytesPerSector = int32_t(bps);
  probe.primary = backup ? kCopyAbsent : CopyState(verdict);
  probe.copy = backup ? CopyState(verdict) : kCopyAbsent;
  probe.start = backup ? StartBeforeBackup(position, bps, total) : position;
  probe.copyPosition = backup ? position : 0;
  probe.size = int64_t(std::min<__int128>((__int128(total) + 1) * bps, INT64_MAX));
  probe.recordKind = backup ? kNtfsKindBackupBoot : kNtfsKindBoot;
  probe.bytesNeeded = kNtfsBootSectorBytes;
  if (r)
    NtfsParamsFromBoot(boot, backup ? kNtfsVerdictNone : verdict, backup ? verdict : kNtfsVerdictNone, *r, probe.start,
                       probe.copyPosition);
  return true;
}

bool NtfsModule::GuessParamsFromBoot(const uint8_t* boot, uint32_t count, CopyState primary, CopyState backup,
                                     int64_t backupPosition, int64_t start, NtfsParams& p) {
  if (!boot || count < kNtfsBootSectorBytes) return false;
  NtfsParamsFromBoot(std::span<const uint8_t>(boot, kNtfsBootSectorBytes), uint32_t(primary), uint32_t(backup), p,
                     start, backupPosition);
  return true;
}

int64_t NtfsModule::GuessTotalSectors(const NtfsParams& p) { return p.totalSectors; }

void NtfsModule::GuessSetGeometry(NtfsParams& p, const GuessGeometry& g) {
  p.bytesPerSector = g.bytesPerSector;
  p.clusterSize = g.clusterSize;
  p.indexRecordSize = g.indexRecordSize;
  p.mftRecordSize = g.mftRecordSize;
  p.mftCluster = g.mftCluster;
  p.mftMirrCluster = g.mftMirrCluster;
  p.mftSource = kNtfsUseMft;
  p.mftState = p.mirrState = kNtfsVerdictNone;
  p.knownSize = p.sizeBound = g.byteSize;
}

bool NtfsVerifyMftCopies(PartDevice& device, NtfsParams& params, uint32_t& mftVerdict, uint32_t& mirrVerdict,
                         NtfsParams* alternative, uint8_t& abort, int32_t changeSetId) {
  NtfsParams p = params;
  if (alternative) alternative->mftState = alternative->mirrState = kNtfsVerdictNone;
  if (!p.bytesPerSector) p.bytesPerSector = kDefaultSector;
  if (!p.clusterSize) p.clusterSize = kDefaultCluster;
  if (!p.mftRecordSize || p.mftRecordSize > kNtfsMaxRecordSize) {
    if (!mftVerdict) mftVerdict = kNtfsVerdictInvalid;
    if (!mirrVerdict) mirrVerdict = kNtfsVerdictInvalid;
    return false;
  }
  const uint32_t block = std::max<uint32_t>(device.BlockSize(), 1);
  const int64_t deviceEnd = int64_t(device.BlockSize()) * device.TotalSectors();
  const int64_t lastCluster =
      p.totalSectors > 0 ? int64_t(__int128(p.totalSectors - 1) * p.bytesPerSector / p.clusterSize) : 0;
  auto dropped = [&](int64_t lcn) {
    const __int128 at = __int128(p.startOffset) + __int128(lcn) * p.clusterSize;
    return lcn < 0 || (p.totalSectors > 0 && lcn > lastCluster) || at < 0 || at >= deviceEnd;
  };
  const bool checkMft = mftVerdict == kNtfsVerdictNone, checkMirr = mirrVerdict == kNtfsVerdictNone;
  if (dropped(p.mftCluster)) {
    p.mftCluster = 0;
    if (checkMft) mftVerdict = kNtfsVerdictInvalid;
  }
  if (dropped(p.mftMirrCluster)) {
    p.mftMirrCluster = 0;
    if (checkMirr) mirrVerdict = kNtfsVerdictInvalid;
  }
  if (!p.mftCluster) p.mftSource = p.mftMirrCluster ? kNtfsUseMftMirr : kNtfsUseNeither;

  bool passed = false;
  if (checkMft && p.mftCluster) {
    CopyRead c = ReadCopy(device, p, p.mftCluster, kMftRecordsRead, abort, changeSetId);
    if (abort) return false;
    const CopyCheck k = CheckCopy(c, p, true, lastCluster);
    if (alternative && k.zero.ok && !k.matches) MakeAlternative(c, p, true, k, block, *alternative);
    mftVerdict = MftVerdict(k, c, p, block);
    if (!Ranks(mirrVerdict, mftVerdict)) p.mftSource = kNtfsUseMft;
    passed = mftVerdict == kNtfsVerdictValid;
  }
  if (checkMirr && p.mftMirrCluster && !passed) {
    const int32_t perCluster = int32_t(p.clusterSize / p.mftRecordSize);
    const int32_t records = perCluster >= kMftRecordsRead     ? kMftRecordsRead
                            : perCluster >= kMirrorFewRecords ? kMirrorFewRecords
                                                              : kMirrorLeastRecords;
    CopyRead c = ReadCopy(device, p, p.mftMirrCluster, records, abort, changeSetId);
    if (abort) return false;
    const CopyCheck k = CheckCopy(c, p, false, lastCluster);
    if (alternative && k.zero.ok && !k.matches && alternative->mftState == kNtfsVerdictNone && c.records >= 2)
      MakeAlternative(c, p, false, k, block, *alternative);
    mirrVerdict = !k.matches ? kNtfsVerdictInvalid : (k.damaged || k.beyond) ? kNtfsVerdictDoubtful : kNtfsVerdictQuick;
    if (NtfsVerdictUsable(mirrVerdict) && Ranks(mirrVerdict, mftVerdict)) p.mftSource = kNtfsUseMftMirr;
    // The mirror never rates valid: a usable $MFT stays the copy read.
    if (NtfsVerdictUsable(mftVerdict)) {
      p.mftSource = kNtfsUseMft;
      passed = true;
    } else if (!NtfsVerdictUsable(mirrVerdict)) {
      p.mftSource = kNtfsUseNeither;
    }
  }
  params.mftSource = p.mftSource;
  params.sizeBound = p.sizeBound;
  return passed || NtfsVerdictUsable(mftVerdict) || NtfsVerdictUsable(mirrVerdict);
}

bool NtfsModule::VerifyParamsOnDevice(PartDevice& device, NtfsParams* r, const VolumeAdder& addVolume, uint8_t& abort,
                                      int32_t changeSetId, CopyState& v1, CopyState& v2) {
  if (!r) return false;
  NtfsParams& p = *r;
  uint32_t mft = uint32_t(v1), mirr = uint32_t(v2);
  NtfsParams alternative{};
  const bool core = NtfsVerifyMftCopies(device, p, mft, mirr, addVolume ? &alternative : nullptr, abort, changeSetId);
  if (abort) return false;
  const bool holds = core || NtfsVerdictUsable(mft) || NtfsVerdictUsable(mirr);
  if (!holds) {
    v1 = v2 = kCopyInvalid;
  } else {
    if (mft) p.mftState = mft;
    if (mirr) p.mirrState = mirr;
    v1 = CopyState(mft);
    v2 = CopyState(mirr);
  }
  // The volume the records describe is worth offering most when the
  // record's own geometry fails.
  if (addVolume && (NtfsVerdictUsable(alternative.mftState) || NtfsVerdictUsable(alternative.mirrState))) {
    FoundVolume found;
    found.match.fsType = kFsNtfs;
    found.match.sectorSize = int32_t(alternative.bytesPerSector);
    found.match.start = alternative.startOffset;
    found.match.size = alternative.knownSize;
    found.callerWord2 = kNtfsKindBoot;
    found.v1 = CopyState(alternative.mftState);
    found.v2 = CopyState(alternative.mirrState);
    addVolume(device, found, alternative, abort);
  }
  return holds;
}

}  // namespace zova
