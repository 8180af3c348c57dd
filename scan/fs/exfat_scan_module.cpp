#include "scan/fs/exfat_scan_module.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/fat/exfat_boot.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_boot.h"
#include "scan/cell_writer.h"
#include "scan/fs/exfat_scan_log.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

constexpr int32_t kKeyBytes = 48;
constexpr int32_t kResultDataBytes = 12;
constexpr int32_t kBootColumn = 8;
constexpr int32_t kClusterColumn = 9;
constexpr uint64_t kDirClusterLimit = 0x7FFFFFFF;
constexpr uint32_t kMaxEntriesPerUnit = 16;
constexpr uint32_t kMinValidForEntry = 64;
constexpr uint8_t kDirectoryAttribute = 0x10;
constexpr uint32_t kDeletedFlag = 0x80000000u;
constexpr uint32_t kSizeShiftMin = 9;
constexpr int64_t kVolumeBytes = 148;
constexpr int64_t kUnitSlotBytes = 32;
constexpr uint32_t kBootMainValid = 1, kBootMainWarn = 2, kBootBackupValid = 4, kBootBackupWarn = 8;

void KeyBytes(const ExfatScanKey& k, uint8_t* out) {
  std::memset(out, 0, kKeyBytes);
  StoreLe64(out, uint64_t(k.heapPosition));
  StoreLe32(out + 8, k.clusterSize);
  StoreLe32(out + 12, k.bytesPerSector);
  StoreLe64(out + 16, uint64_t(k.volumeLength));
  StoreLe32(out + 24, k.fatOffset);
  StoreLe32(out + 28, k.fatLength);
  StoreLe32(out + 32, k.heapOffset);
  StoreLe32(out + 36, k.clusterCount);
  StoreLe32(out + 40, k.rootCluster);
  out[44] = k.fatCount;
}

bool StrictState(CopyState s) { return s == kCopyValid || s == kCopyValidSecond; }

// A state only improves: none to any, "with warnings" to valid.
bool Improves(CopyState old, CopyState v) { return old == kCopyAbsent || (old == kCopyCorrected && StrictState(v)); }

uint8_t SizeShift(uint64_t length) {
  if (length < kExfatScanUnitBytes || length % kExfatScanUnitBytes != 0 || length >= (uint64_t(1) << 32)) return 0;
  return uint8_t(__builtin_ctzll(length));
}

}  // namespace

int ExfatScanKeyCompare(const ExfatScanKey& a, const ExfatScanKey& b) {
  if (a.heapPosition != b.heapPosition) return a.heapPosition < b.heapPosition ? -1 : 1;
  uint8_t x[kKeyBytes], y[kKeyBytes];
  KeyBytes(a, x);
  KeyBytes(b, y);
  const int c = std::memcmp(x, y, kKeyBytes);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

ExfatScanModule::ExfatScanModule(DeviceScanState& state) : ScanModuleBase(state, kScanKindExfat) {
  fsType = kExfatScanFsType;
  calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  sectionVersion = 0x10000;
}

int32_t ExfatScanModule::LowerBound(const ExfatScanKey& key) const {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), key, [this](int32_t n, const ExfatScanKey& k) {
    return ExfatScanKeyCompare(volumes[size_t(n)].key, k) < 0;
  });
  return int32_t(at - sorted.begin());
}

int32_t ExfatScanModule::FindVolume(int64_t heapPosition, uint32_t clusterSize) const {
  ExfatScanKey key;
  key.heapPosition = heapPosition;
  key.clusterSize = clusterSize;
  for (int32_t slot = LowerBound(key); slot < int32_t(sorted.size()); ++slot) {
    const ExfatScanKey& k = volumes[size_t(sorted[size_t(slot)])].key;
    if (k.heapPosition != heapPosition || k.clusterSize > clusterSize) break;
    if (k.clusterSize == clusterSize) return sorted[size_t(slot)];
  }
  return -1;
}

void ExfatScanModule::SortVolumes() {
  sorted.clear();
  for (int32_t n = 0; n < int32_t(volumes.size()); ++n) sorted.insert(sorted.begin() + LowerBound(volumes[size_t(n)].key), n);
}

void ExfatScanModule::Insert(int32_t slot, const ExfatScanKey& key, uint16_t flags, CopyState main,
                             CopyState backup) {
  if (int32_t(volumes.size()) >= kExfatScanMaxVolumes) return;
  ExfatScanVolume v;
  v.key = key;
  v.volumeFlags = flags;
  v.mainState = main;
  v.backupState = backup;
  v.changed = true;
  volumes.push_back(v);
  sorted.insert(sorted.begin() + slot, int32_t(volumes.size()) - 1);
  // The page rule depends on whether there are more than four.
  if (volumes.size() == kExfatFewCandidates + 1)
    for (ExfatScanVolume& each : volumes) each.changed = true;
  changedFlag = true;
}

void ExfatScanModule::RecordBootSector(const uint8_t* b, CopyState verdict, int64_t p) {
  using namespace exfat_boot;
  const uint32_t fatOffset = LoadLe32(b + kFatOffset), heapOffset = LoadLe32(b + kClusterHeapOffset);
  if (fatOffset == 0 || heapOffset <= fatOffset) return;
  const uint8_t shift = b[kBytesPerSectorShift];
  if (shift < kExfatMinSectorShift || shift > kExfatMaxSectorShift || b[kSectorsPerClusterShift] > 25 - shift) return;
  const int64_t s = int64_t(1) << shift;
  int64_t n = p / s, r = p % s;
  if (r < 0) {
    r += s;
    --n;
  }
  constexpr size_t kPartitionOffset = 64;
  const int64_t partition = int64_t(LoadLe64(b + kPartitionOffset));
  const bool asMain = !(r == 0 && n == partition + kExfatBackupBootSector);
  const bool asBackup = !(r == 0 && n == partition);
  for (int copy = 0; copy < 2; ++copy) {
    const bool backup = copy == 1;
    if ((backup && !asBackup) || (!backup && !asMain)) continue;
    ExfatScanKey key;
    key.heapPosition = p + s * heapOffset - (backup ? int64_t(kExfatBackupBootSector) * s : 0);
    key.clusterSize = uint32_t(s) << b[kSectorsPerClusterShift];
    key.bytesPerSector = uint32_t(s);
    key.volumeLength = int64_t(LoadLe64(b + kVolumeLength));
    key.fatOffset = fatOffset;
    key.fatLength = LoadLe32(b + kFatLength);
    key.heapOffset = heapOffset;
    key.clusterCount = LoadLe32(b + kClusterCount);
    key.rootCluster = LoadLe32(b + kRootCluster);
    key.fatCount = b[kNumberOfFats];
    const uint16_t flags = LoadLe16(b + kVolumeFlags);
    const int32_t slot = LowerBound(key);
    int32_t found = -1;
    for (int32_t at : {slot, slot - 1}) {
      if (at < 0 || at >= int32_t(sorted.size())) continue;
      const ExfatScanKey& k = volumes[size_t(sorted[size_t(at)])].key;
      if (k.heapPosition == key.heapPosition && k.clusterSize == key.clusterSize) {
        found = sorted[size_t(at)];
        break;
      }
    }
    ExfatScanVolume* v = found >= 0 ? &volumes[size_t(found)] : nullptr;
    if (v && v->key.bytesPerSector == 0) {
      v->key = key;
      v->volumeFlags = flags;
      SortVolumes();
    } else if (v && !(v->key == key)) {
      v = nullptr;
    }
    if (!v) {
      Insert(slot, key, flags, backup ? kCopyAbsent : verdict, backup ? verdict : kCopyAbsent);
      continue;
    }
    if (!backup) {
      if (Improves(v->mainState, verdict)) v->mainState = verdict;
      if (CopyStateBetter(verdict, v->backupState) || CopyStateCompatible(verdict, v->backupState))
        v->volumeFlags = flags;
    } else {
      if (Improves(v->backupState, verdict)) v->backupState = verdict;
      if (CopyStateBetter(verdict, v->mainState)) v->volumeFlags = flags;
    }
    v->changed = true;
    changedFlag = true;
  }
}

void ExfatScanModule::RecordDirUnit(const uint8_t* unit, uint32_t valid, int64_t p, bool mixed) {
  const auto at = std::lower_bound(units.begin(), units.end(), p,
                                   [](const ExfatScanDirUnit& u, int64_t key) { return u.position < key; });
  if (at != units.end() && at->position == p) return;
  ExfatScanDirUnit u;
  u.position = p;
  u.mixed = mixed;
  const uint8_t first = unit[0] | kExfatInUse;
  u.startsWithPrimary = first == kExfatTypeBitmap || first == kExfatTypeUpcase || first == kExfatTypeLabel ||
                        first == kExfatTypeFile;
  for (uint32_t e = 0, off = 0; e < kMaxEntriesPerUnit && off + kExfatEntryBytes <= kExfatScanUnitBytes &&
                                valid >= off + kMinValidForEntry;
       ++e, off += kExfatEntryBytes) {
    const uint8_t* f = unit + off;
    if (f[0] == kExfatTypeEnd) break;
    const uint8_t* st = f + kExfatEntryBytes;
    if (ExfatEntryType(f) != kExfatTypeFile || ExfatEntryType(st) != kExfatTypeStream) continue;
    const uint32_t firstCluster = LoadLe32(st + exfat_entry::kFirstCluster);
    if (firstCluster < 2) continue;
    const uint32_t value = firstCluster - 2;
    u.highestCluster = std::max(u.highestCluster, value);
    if (LoadLe16(f + exfat_entry::kAttributes) & kDirectoryAttribute) {
      ++u.countedEntries;
      KeyRec k;
      k.key = value;
      k.value = ExfatEntryInUse(f) ? 0 : kDeletedFlag;
      k.typeIndex = -1;
      const auto r = std::lower_bound(u.references.begin(), u.references.end(), k,
                                      [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) < 0; });
      if (r == u.references.end() || KeyRecCompare(*r, k) != 0) u.references.insert(r, k);
      const uint8_t shift = SizeShift(LoadLe64(st + exfat_entry::kDataLength));
      if (shift >= kSizeShiftMin && (u.sizeBound == 0 || u.sizeBound > shift)) u.sizeBound = shift;
    } else if (int64_t(LoadLe64(st + exfat_entry::kValidDataLength)) > 0) {
      ++u.countedEntries;
    }
  }
  units.insert(at, std::move(u));
}

bool ExfatScanModule::ProcessBlock(uint32_t valid, uint32_t, int64_t bufferSector, int64_t, bool) {
  if (valid < kExfatScanUnitBytes) {
    if (valid == 0) EnsureCalculated(false, nullptr);
    return false;
  }
  const DeviceScanState& s = *ownerState;
  valid = std::min(valid, s.bufferFilled);
  const uint8_t* data = s.scanBuffer;
  int64_t p = bufferSector * s.sectorBytes;
  for (uint32_t at = 0; at + kExfatScanUnitBytes <= valid; at += kExfatScanUnitBytes, p += kExfatScanUnitBytes) {
    const uint8_t* u = data + at;
    if (LoadLe16(u + exfat_boot::kBootSignature) == kBootSignatureWord) {
      const CopyState v = ExfatBootSectorTest(u, s.sectorBytes);
      if (CopyStateValid(v)) RecordBootSector(u, v, p);
    }
    // An entry set may run into the next unit; the check looks no further.
    const uint32_t span = std::min(valid - at, 2 * kExfatScanUnitBytes);
    const int verdict =
        ExfatCheckDirBuffer(std::span<const uint8_t>(u, span), kExfatScanUnitBytes, false, kDirClusterLimit);
    if (verdict == 1 || verdict == 2 || verdict == 4) RecordDirUnit(u, valid - at, p, verdict == 4);
  }
  return true;
}

// A boot sector away from the place its volume names is taken both as a
// main and as a backup copy; the reading that a volume confirmed by both
// its copies disproves is one of the rest.
bool ExfatScanModule::ShadowOfConfirmed(const ExfatScanVolume& v) const {
  if (v.key.bytesPerSector == 0 || (CopyStateValid(v.mainState) && CopyStateValid(v.backupState))) return false;
  const int64_t shift = int64_t(kExfatBackupBootSector) * v.key.bytesPerSector;
  for (const int64_t heap : {v.key.heapPosition - shift, v.key.heapPosition + shift}) {
    const int32_t n = FindVolume(heap, v.key.clusterSize);
    if (n < 0) continue;
    const ExfatScanVolume& other = volumes[size_t(n)];
    ExfatScanKey same = other.key;
    same.heapPosition = v.key.heapPosition;
    if (same == v.key && CopyStateValid(other.mainState) && CopyStateValid(other.backupState)) return true;
  }
  return false;
}

void ExfatScanModule::Publish(int32_t n) {
  ExfatScanVolume& v = volumes[size_t(n)];
  v.changed = false;
  const int32_t count = int32_t(volumes.size());
  const bool bothCopies = CopyStateValid(v.mainState) && CopyStateValid(v.backupState);
  const int32_t page = ShadowOfConfirmed(v)                            ? 2
                       : !manyCandidates && count <= kExfatFewCandidates ? 0
                       : count <= kExfatFewCandidates || bothCopies      ? 1
                                                                         : 2;
  const int64_t b = v.key.bytesPerSector;
  ScanItemValues values;
  if (b != 0) {
    values.size = std::max(b * v.key.volumeLength,
                           b * int64_t(v.key.heapOffset) + int64_t(v.key.clusterSize) * v.key.clusterCount);
    values.start = v.key.heapPosition - b * int64_t(v.key.heapOffset);
  } else {
    values.start = v.key.heapPosition;
  }
  uint32_t flags = StrictState(v.mainState) ? kBootMainValid : v.mainState == kCopyCorrected ? kBootMainWarn : 0;
  flags |= StrictState(v.backupState) ? kBootBackupValid : v.backupState == kCopyCorrected ? kBootBackupWarn : 0;
  uint8_t data[kResultDataBytes];
  StoreLe32(data, v.key.clusterSize);
  StoreLe32(data + 4, 0);
  StoreLe32(data + 8, flags);
  values.data = data;
  values.dataLength = kResultDataBytes;
  ScanModuleSetResultItem(*this, n, values, page);
  publishedCount = std::max(publishedCount, n + 1);
}

void ExfatScanModule::CalculateResults() {
  if (!changedFlag && publishedCount >= int32_t(volumes.size())) return;
  changedFlag = false;
  for (int32_t n = 0; n < int32_t(volumes.size()); ++n)
    if (n >= publishedCount || volumes[size_t(n)].changed) Publish(n);
}

void ExfatScanModule::EnsureCalculated(bool, Progress*) {
  if (changedFlag || int32_t(volumes.size()) > publishedCount) CalculateResults();
}

int32_t ExfatScanModule::InitResults() {
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  return ScanModuleBase::InitResults();
}

int64_t ExfatScanModule::MemoryUsage(bool quick) {
  if (quick) return 0;
  int64_t bytes = kVolumeBytes * int64_t(volumes.size()) + kUnitSlotBytes * int64_t(units.capacity());
  for (const ExfatScanDirUnit& u : units) bytes += int64_t(u.references.capacity() * sizeof(KeyRec));
  return bytes;
}

int32_t ExfatScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  CellWriter w(buffer, capacity);
  w.Add("ExFAT");
  return w.Length();
}

int32_t ExfatScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                      int32_t capacity) const {
  if (column == 0) return ScanModuleBase::FormatColumn(item, column, buffer, capacity);
  CellWriter w(buffer, capacity);
  const uint32_t clusterSize = LoadLe32(item.data.data());
  const uint32_t flags = LoadLe32(item.data.data() + 8);
  if (column == kBootColumn) {
    w.Add(flags & kBootMainValid ? "B+" : flags & kBootMainWarn ? "B~" : "B-");
    w.Add(flags & kBootBackupValid ? "C+" : flags & kBootBackupWarn ? "C~" : "C-");
  } else if (column == kClusterColumn) {
    if (clusterSize % 1024 == 0)
      w.Add("%lK", ArgRecord().u32(clusterSize / 1024));
    else
      w.Add("%l", ArgRecord().u32(clusterSize));
  }
  return w.Length();
}

int32_t ExfatScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  CellWriter w(buffer, capacity);
  if (item == -1) w.Add("exFAT:\\$%l", ArgRecord().i32(int32_t(units.size())));
  return w.Length();
}

int64_t ExfatScanModule::FoundCount() {
  int64_t n = int64_t(volumes.size()) + int64_t(units.size());
  for (const ExfatScanDirUnit& u : units) n += int64_t(u.references.size()) + 1;
  return n;
}

bool ExfatScanModule::FoundExfatVolume(int32_t n, ExfatFoundVolume& out) {
  if (n < 0 || n >= int32_t(volumes.size())) return false;
  const ExfatScanVolume& v = volumes[size_t(n)];
  out = ExfatFoundVolume();
  out.heapPosition = v.key.heapPosition;
  out.clusterSize = v.key.clusterSize;
  out.bytesPerSector = v.key.bytesPerSector;
  out.fatOffset = v.key.fatOffset;
  out.fatLength = v.key.fatLength;
  out.heapOffset = v.key.heapOffset;
  out.clusterCount = v.key.clusterCount;
  out.rootCluster = v.key.rootCluster;
  out.fatCount = v.key.fatCount;
  out.volumeFlags = v.volumeFlags;
  out.volumeLength = v.key.volumeLength;
  out.mainState = v.mainState;
  out.backupState = v.backupState;
  return true;
}

ScanModuleBase* MakeExfatScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<ExfatScanModule>(state));
}

bool IsExfatScanSection(const char* line) {
  return line && std::strncmp(line, kExfatScanHeader, sizeof kExfatScanHeader - 1) == 0;
}

}  // namespace zova
