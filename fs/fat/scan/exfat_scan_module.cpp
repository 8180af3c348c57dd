#include "fs/fat/scan/exfat_scan_module.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "base/checked_math.h"
#include "base/command_ids.h"
#include "base/endian.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "fs/fat/exfat_boot.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/scan/exfat_scan_log.h"
#include "fs/fat/scan/exfat_system_area.h"
#include "fs/fat/scan/fat_scan_state.h"
#include "partition/table_ranges.h"
#include "scan/cell_writer.h"
#include "scan/raw_ext_index.h"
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
// Two confirmed links put a candidate on the additional page.
constexpr int32_t kAdditionalLinks = 2;
// A file's valid length travels in a reference only below this.
constexpr int64_t kLengthInReference = 0x3FFFFFFF;
// File names are read backwards from their end for at most this many
// characters beyond the longest registered extension.
constexpr int32_t kExtensionSlack = 4;
constexpr int32_t kExtensionMost = 32;
constexpr uint32_t kNameEntryFirst = 2;  // the set's File Name entries follow File and Stream
constexpr size_t kStreamNameLength = 3;
// The allocation bitmap of the largest heap (2^32 - 11 clusters), in bytes.
constexpr uint64_t kExfatMaxBitmapBytes = (uint64_t(UINT32_MAX) - 10 + 7) / 8;
// The main and backup boot regions, before any table.
constexpr int64_t kExfatBootRegionSectors = 24;
// What a format leaves between the boot regions, the table and the heap
// for alignment, at most.
constexpr int64_t kExfatMaxSystemSlack = int64_t(64) << 20;
constexpr int64_t kPartitionAlignBytes = int64_t(1) << 20;
constexpr uint32_t kFatMediaEntry = 0xFFFFFFF8, kFatEndEntry = 0xFFFFFFFF;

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

ExfatScanModule::ExfatScanModule(DeviceScanState& state) : ScanModuleBase(state, kExfatScanKind) {
  fsType = kExfatScanFsType;
  calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  sectionVersion = 0x10000;
}

ExfatScanModule::~ExfatScanModule() { FsFragmentAnalysisFree(calc.analysis); }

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
  sorted.resize(volumes.size());
  for (size_t n = 0; n < sorted.size(); ++n) sorted[n] = int32_t(n);
  // Of equal keys the higher number first, as an insert at the lower bound
  // places it; one sort, since a log may list a million volumes.
  std::sort(sorted.begin(), sorted.end(), [this](int32_t a, int32_t b) {
    const int c = ExfatScanKeyCompare(volumes[size_t(a)].key, volumes[size_t(b)].key);
    return c < 0 || (c == 0 && a > b);
  });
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
  int64_t backupSector = 0;
  const bool asMain = !(r == 0 && CheckedAdd(partition, int64_t(kExfatBackupBootSector), backupSector) &&
                        n == backupSector);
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
    if (f[0] == kExfatTypeBitmap && !u.holdsBitmap) {
      u.holdsBitmap = true;
      u.bitmapBytes = LoadLe64(f + exfat_entry::kDataLength);
    }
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
    } else {
      const int64_t validLength = int64_t(LoadLe64(st + exfat_entry::kValidDataLength));
      if (validLength > 0) ++u.countedEntries;
      FileReference(u, f, valid - off, value, !ExfatEntryInUse(st), uint64_t(validLength));
    }
  }
  units.insert(at, std::move(u));
}

void ExfatScanModule::RecordFatHead(int64_t p) {
  const auto at = std::lower_bound(fatHeads.begin(), fatHeads.end(), p);
  if ((at != fatHeads.end() && *at == p) || int32_t(fatHeads.size()) >= kExfatScanMaxFatHeads) return;
  fatHeads.insert(at, p);
}

// A file whose name ends in the extension of a raw type refers to its
// first cluster. The extension is read backwards from the name's end, over
// the File Name entries that the valid data still hold.
void ExfatScanModule::FileReference(ExfatScanDirUnit& u, const uint8_t* set, uint32_t valid, uint32_t value,
                                    bool deleted, uint64_t validLength) {
  DeviceScanState& s = *ownerState;
  const uint32_t nameLength = set[kExfatEntryBytes + kStreamNameLength];
  if (nameLength < 2 || s.extIndex.count == 0) return;
  const int32_t limit = std::min<int32_t>({s.extIndex.longestRest + kRawExtKeyChars + kExtensionSlack,
                                           kExtensionMost, int32_t(nameLength) - 1});
  char extension[kExtensionMost];
  int32_t length = 0;
  for (uint32_t k = nameLength; k-- > 0;) {
    const uint32_t entry = kNameEntryFirst + k / kExfatNameUnitsPerEntry;
    const uint32_t at = entry * kExfatEntryBytes;
    if (at + kExfatEntryBytes > valid || ExfatEntryType(set + at) != kExfatTypeName) return;
    const uint16_t c = LoadLe16(set + at + exfat_entry::kName + 2 * (k % kExfatNameUnitsPerEntry));
    if (c >= 0x80) return;
    if (c == '.') break;
    if (length == limit) return;
    extension[length++] = char(c);
    if (k == 0) return;  // no dot
  }
  if (length == 0) return;
  std::reverse(extension, extension + length);
  KeyRec r;
  r.key = value;
  r.value = (int64_t(validLength) < kLengthInReference ? uint32_t(validLength) : 0) | (deleted ? kDeletedFlag : 0);
  r.typeIndex = int16_t(RawExtLookup(s, extension, length, false));
  const RawExtIndex& idx = s.extIndex;
  if (r.typeIndex < 0 || idx.rawTypes[size_t(r.typeIndex)] <= 0) return;
  // Fitted to the entry's raw type as RawExtFileAdd fits it.
  if (!idx.noLengthKnown[size_t(r.typeIndex)]) r.value &= ~kKeyRecNoLength;
  if (!idx.sizesKnown[size_t(r.typeIndex)]) r.value &= ~kKeyRecValueMask;
  const auto at = std::lower_bound(u.references.begin(), u.references.end(), r,
                                   [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) < 0; });
  for (auto i = at; i != u.references.end() && KeyRecCompare(*i, r) == 0; ++i)
    if (KeyRecSame(*i, r)) return;
  u.references.insert(at, r);
}

bool ExfatScanModule::ProcessBlock(const ScanBlock& block) {
  DeviceScanState& s = *ownerState;
  bool result = false;
  const uint32_t valid = block.valid;
  if (!busy_ && valid >= kExfatScanUnitBytes) {
    ExamineBlock(block);
    result = true;
  }
  if (busy_) {
    const bool more = CalcStep();
    if (!more && s.run.calcAbortRequest && valid < kExfatScanUnitBytes) return result;
    result = result || busy_;
  }
  if (!block.between) return result;
  if (active && !busy_) {
    int32_t mode = 0;
    uint32_t options = 0;
    if (ScanModuleCheckCalcDue(*this, &table, mode, options, int32_t(units.size())))
      StartCalculation(mode, options, -1);
    result = busy_;
  }
  if (changedFlag) CalculateResults();
  return result;
}

namespace {

// Only a file entry with its stream entry behind it makes a set that
// counts; a unit of other data seldom holds the pair, and the full check
// of its entries is spared.
bool MayHoldFileSet(const uint8_t* u, uint32_t span) {
  for (uint32_t at = 0; at + 2 * kExfatEntryBytes <= span; at += kExfatEntryBytes)
    if (ExfatEntryType(u + at) == kExfatTypeFile && ExfatEntryType(u + at + kExfatEntryBytes) == kExfatTypeStream)
      return true;
  return false;
}

constexpr uint32_t kUnitEntries = kExfatScanUnitBytes / kExfatEntryBytes;

// The type bytes of a unit's entries, each moved to its entry's place among
// the sixteen, then one compare for all of them.
template <size_t... kIndex>
uint32_t FileEntriesAt(const uint8_t* u, std::index_sequence<kIndex...>) {
  static_assert(sizeof...(kIndex) == sizeof(__m128i));
  const __m128i keep = _mm_cvtsi32_si128(uint8_t(~kExfatInUse));
  const auto typeOf = [&keep](const uint8_t* e) {
    __m128i v;
    std::memcpy(&v, e, sizeof v);
    return _mm_and_si128(v, keep);
  };
  const __m128i types = (_mm_slli_si128(typeOf(u + kIndex * kExfatEntryBytes), kIndex) | ...);
  const __m128i file = _mm_set1_epi8(char(kExfatTypeFile & ~kExfatInUse));
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(types, file)));
}

// The file entries of a unit, a bit each; an entry's type is a file's with
// its in-use bit or without it.
uint32_t FileEntries(const uint8_t* u) { return FileEntriesAt(u, std::make_index_sequence<kUnitEntries>()); }

// MayHoldFileSet over a unit and the whole unit after it: a file entry
// with its stream entry behind it starting in the unit, or in the next one
// but for its last entry. The next unit's file entries are carried over in
// `next`; known says that it holds them for u.
bool MayHoldFileSetCarried(const uint8_t* u, uint32_t& next, bool& known) {
  constexpr uint32_t kAllButLast = (1u << (kUnitEntries - 1)) - 1;
  const uint32_t own = known ? next : FileEntries(u);
  next = FileEntries(u + kExfatScanUnitBytes);
  known = true;
  for (uint32_t files = own | (next & kAllButLast) << kUnitEntries; files; files &= files - 1) {
    const uint8_t* e = u + size_t(std::countr_zero(files)) * kExfatEntryBytes;
    if (ExfatEntryType(e + kExfatEntryBytes) == kExfatTypeStream) return true;
  }
  return false;
}

}  // namespace

void ExfatScanModule::ExamineBlock(const ScanBlock& block) {
  // Only what was read into the buffer.
  const uint32_t valid = std::min(block.valid, block.filled);
  const uint8_t* data = block.data;
  int64_t p = block.sector * block.sectorBytes;
  uint32_t next = 0;
  bool nextKnown = false;
  for (uint32_t at = 0; at + kExfatScanUnitBytes <= valid; at += kExfatScanUnitBytes, p += kExfatScanUnitBytes) {
    const uint8_t* u = data + at;
    if (LoadLe16(u + exfat_boot::kBootSignature) == kBootSignatureWord) {
      const CopyState v = ExfatBootSectorTest(u, block.sectorBytes);
      if (CopyStateValid(v)) RecordBootSector(u, v, p);
    }
    if (LoadLe32(u) == kFatMediaEntry && LoadLe32(u + 4) == kFatEndEntry) RecordFatHead(p);
    // An entry set may run into the next unit; the check looks no further.
    const uint32_t span = std::min(valid - at, 2 * kExfatScanUnitBytes);
    const bool may = span == 2 * kExfatScanUnitBytes ? MayHoldFileSetCarried(u, next, nextKnown)
                                                     : MayHoldFileSet(u, span);
    if (!may) continue;
    const int verdict =
        ExfatCheckDirBuffer(std::span<const uint8_t>(u, span), kExfatScanUnitBytes, false, kDirClusterLimit);
    if (verdict == 1 || verdict == 2 || verdict == 4) RecordDirUnit(u, valid - at, p, verdict == 4);
  }
}

// A boot sector away from the place its volume names is taken both as a
// main and as a backup copy; the reading that a volume confirmed by both
// its copies disproves is one of the rest.
bool ExfatScanModule::ShadowOfConfirmed(const ExfatScanVolume& v) const {
  if (v.key.bytesPerSector == 0) return InsideConfirmed(v);
  if (CopyStateValid(v.mainState) && CopyStateValid(v.backupState)) return false;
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

// A heap that only folders place, inside a volume a boot sector confirms
// with that cluster size, is the same folders placed a few clusters off.
bool ExfatScanModule::InsideConfirmed(const ExfatScanVolume& v) const {
  for (const ExfatScanVolume& other : volumes) {
    const ExfatScanKey& k = other.key;
    if (k.bytesPerSector == 0 || k.clusterSize != v.key.clusterSize || k.heapPosition == v.key.heapPosition) continue;
    if (!CopyStateValid(other.mainState) && !CopyStateValid(other.backupState)) continue;
    const int64_t start = k.heapPosition - int64_t(k.bytesPerSector) * k.heapOffset;
    const int64_t end = k.heapPosition + int64_t(k.clusterSize) * k.clusterCount;
    if (v.key.heapPosition >= start && v.key.heapPosition < end) return true;
  }
  return false;
}

void ExfatScanModule::Publish(int32_t n) {
  ExfatScanVolume& v = volumes[size_t(n)];
  v.changed = false;
  const int32_t count = int32_t(volumes.size());
  const ExfatScanSummary& sum = v.summary;
  const bool bothCopies = CopyStateValid(v.mainState) && CopyStateValid(v.backupState);
  // A heap its system structures place is as sure as one a boot sector gives.
  const bool linked = (sum.linkCount >= kExfatMainLinks && sum.groupCount >= 1) || v.systemRoot != 0;
  const int32_t page = ShadowOfConfirmed(v)                                         ? 2
                       : (!manyCandidates && count <= kExfatFewCandidates) || linked ? 0
                       : count <= kExfatFewCandidates || sum.linkCount >= kAdditionalLinks || bothCopies ? 1
                                                                                                         : 2;
  const int64_t b = v.key.bytesPerSector;
  ScanItemValues values;
  if (b != 0) {
    values.size = std::max(b * v.key.volumeLength,
                           b * int64_t(v.key.heapOffset) + int64_t(v.key.clusterSize) * v.key.clusterCount);
    values.start = v.key.heapPosition - b * int64_t(v.key.heapOffset);
  } else {
    values.start = v.key.heapPosition;
    ExfatFoundVolume found;
    FoundExfatVolume(n, found);
    const FatScanState* fat = FatScanStateOf(ownerState->scanDevice);
    if (fat && ExfatPlacedByItsPartition(found, fat->bytesPerSector)) {
      values.start = found.volumeStart;
      values.size = found.volumeEnd - found.volumeStart;
    } else {
      values.size = int64_t(v.key.clusterSize) * found.bitmapClusters;
    }
  }
  if (values.size == 0) values.size = int64_t(v.key.clusterSize) * (sum.maximalReach + 1);
  auto quality = [](uint16_t q) { return q >= kScanQualityNone ? -1 : int32_t(q); };
  values.quality = {-1, quality(sum.combinedRatio), quality(sum.secondRatio), quality(sum.hitRatio)};
  values.checks = sum.objectCount;
  values.files = sum.linkCount;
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

void ExfatScanModule::EnsureCalculated(bool complete, Progress*) {
  if (complete) PlaceRootUnits();
  if (changedFlag || int32_t(volumes.size()) > publishedCount) CalculateResults();
}

int32_t ExfatScanModule::InitResults() {
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  EndCalculation(false);
  return ScanModuleBase::InitResults();
}

bool ExfatScanModule::HandleCommand(int32_t, int32_t command, bool) {
  if (busy_) return false;
  DeviceScanState& s = *ownerState;
  if (command == kCmdScanRecalcRequest) {
    StartCalculation(kFsPassContinue, 0, -1);
    return busy_;
  }
  if (command != kCmdScanRecalcFsVolumes && command != kCmdScanRecalcVolume) return false;
  const bool selected = s.results.focusSlot >= 0 && s.results.focusSlot < kScanModuleSlots &&
                        s.modules.moduleSlots[size_t(s.results.focusSlot)] == this;
  if (!selected) return false;
  int32_t candidate = -1;
  if (command == kCmdScanRecalcVolume) {
    if (s.results.focusItem < 0 || s.results.focusItem >= int32_t(volumes.size())) return false;
    candidate = s.results.focusItem;
  }
  uint32_t options = 0;
  if (!ScanOptionsMenu(nullptr, *this, options)) return false;
  StartCalculation(command == kCmdScanRecalcFsVolumes ? kFsPassComplete : kFsPassSingle,
                   options & ~kCalcOptionsChosen, candidate);
  return busy_;
}

int64_t ExfatScanModule::MemoryUsage(bool quick) {
  if (quick) return ScanTableMemoryUse(table, true);
  int64_t bytes = kVolumeBytes * int64_t(volumes.size()) + kUnitSlotBytes * int64_t(units.capacity()) +
                  int64_t(sizeof(int64_t) * fatHeads.capacity()) +
                  ScanTableMemoryUse(table, false);
  for (const ExfatScanDirUnit& u : units) bytes += ScanTableBufferSize(int32_t(u.references.size()));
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
  int64_t n = int64_t(volumes.size()) + int64_t(units.size()) + ScanTableBlockCount(table);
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
  out.rootCluster = RootClusterOf(v);
  out.fatCount = v.key.fatCount;
  out.volumeFlags = v.volumeFlags;
  out.volumeLength = v.key.volumeLength;
  out.mainState = v.mainState;
  out.backupState = v.backupState;
  out.highestCluster = v.summary.maximalReach;
  // Without a boot sector the table is the last one that starts before
  // the heap with room for the clusters the folders reach.
  if (v.key.bytesPerSector == 0) {
    const auto at = std::lower_bound(fatHeads.begin(), fatHeads.end(), v.key.heapPosition);
    if (at != fatHeads.begin()) {
      const int64_t fat = *(at - 1);
      if (v.key.heapPosition - fat >= (v.summary.maximalReach + 3) * 4) out.fatPosition = fat;
    }
    out.bitmapClusters = BitmapClustersOf(v);
    PlaceInPartition(v, out);
  }
  return true;
}

int64_t ExfatScanModule::BitmapClustersOf(const ExfatScanVolume& v) const {
  if (v.key.bytesPerSector != 0 || v.key.clusterSize == 0) return 0;
  if (v.systemRoot != 0) return v.systemClusters;
  const uint32_t root = RootClusterOf(v);
  if (root < 2) return 0;
  const int64_t at = v.key.heapPosition + int64_t(root - 2) * v.key.clusterSize;
  const auto u = std::lower_bound(units.begin(), units.end(), at,
                                  [](const ExfatScanDirUnit& d, int64_t key) { return d.position < key; });
  if (u == units.end() || u->position != at || u->bitmapBytes == 0) return 0;
  // A bitmap longer than the largest heap can be is no volume's.
  return int64_t(std::min<uint64_t>(u->bitmapBytes, kExfatMaxBitmapBytes)) * 8;
}

// A partition the table still names, that begins a boot region's length or
// more before the volume's table and holds the heap, is where it began.
// Without one, the partition reformatted since, else where formats put the
// FAT, places it.
void ExfatScanModule::PlaceInPartition(const ExfatScanVolume& v, ExfatFoundVolume& out) const {
  const FatScanState* fat = FatScanStateOf(ownerState ? ownerState->scanDevice : nullptr);
  if (!fat || fat->bytesPerSector == 0) return;
  const int64_t bps = fat->bytesPerSector;
  if (!tableRead_ && ownerState->scanDevice) {
    tableRanges_ = PartitionTableRanges(*ownerState->scanDevice);
    tableRead_ = true;
  }
  const int64_t heap = v.key.heapPosition;
  const int64_t clusters = std::max(out.bitmapClusters, out.highestCluster + 1);
  // The boot regions and the table come before the FAT, or the heap; a
  // partition far below them holds other data first.
  const bool fatKnown = out.fatPosition >= 0 && out.fatPosition < heap;
  const int64_t systemEnd = fatKnown ? out.fatPosition : heap;
  const int64_t lowest = systemEnd - kExfatMaxSystemSlack - (fatKnown ? 0 : (clusters + 2) * 4);
  for (const TableRange& r : tableRanges_) {
    if (r.first < 0 || r.end > INT64_MAX / bps) continue;
    if (r.first * bps + kExfatBootRegionSectors * bps > systemEnd || r.first * bps < lowest || r.end * bps <= heap)
      continue;
    out.volumeStart = r.first * bps;
    out.volumeEnd = r.end * bps;
    return;
  }
  if (out.bitmapClusters > 0) PlaceInReformatted(v, out, bps);
  if (out.volumeStart < 0) PlaceBeforeFat(v, out, bps);
}

// A partition reformatted with a quick format keeps its range, so a FAT
// boot sector before the heap whose volume ends where this heap's clusters
// end (within one cluster either way: the heap holds whole clusters, a
// format may round its total down) is where this volume began.
void ExfatScanModule::PlaceInReformatted(const ExfatScanVolume& v, ExfatFoundVolume& out, int64_t bps) const {
  const FatScanState* fat = FatScanStateOf(ownerState->scanDevice);
  const int64_t heap = v.key.heapPosition;
  const int64_t clusters = std::max(out.bitmapClusters, out.highestCluster + 1);
  const int64_t end = heap + clusters * v.key.clusterSize;
  // Room for the boot regions and a table of the clusters, at most.
  const int64_t lowestBoot = heap - (clusters + 2) * 4 - kExfatMaxSystemSlack;
  for (const FatScanCandidate& c : fat->candidates) {
    // The size a FAT candidate's boot sector gives.
    const int64_t boot = c.BootSector * bps, last = boot + int64_t(c.SizeSectors) * bps;
    if (c.BootSector == kFatScanUnknown || c.SizeSectors == 0 || boot >= heap - kExfatBootRegionSectors * bps ||
        boot < lowestBoot || boot <= out.volumeStart)
      continue;
    if (last > end - v.key.clusterSize && last < end + v.key.clusterSize) {
      out.volumeStart = boot;
      out.volumeEnd = std::max(last, end);
    }
  }
}

// Formats put the FAT a set offset into the volume: the start below the
// table found that is on a MiB boundary, or a track, at such an offset. It
// ends where the clusters its bitmap covers end, within the device.
void ExfatScanModule::PlaceBeforeFat(const ExfatScanVolume& v, ExfatFoundVolume& out, int64_t bps) const {
  const int64_t heap = v.key.heapPosition;
  if (out.fatPosition < 0 || out.fatPosition >= heap || out.fatPosition % bps != 0) return;
  const DeviceObject* device = ownerState->scanDevice;
  const int64_t track = device ? device->geometry.sectorsPerTrack : 0;
  const int64_t start = ExfatStartBeforeFat(out.fatPosition / bps, kPartitionAlignBytes / bps, track,
                                            kExfatMaxSystemSlack / bps);
  if (start < 0) return;
  const int64_t clusters = std::max({out.bitmapClusters, out.highestCluster + 1, int64_t(1)});
  int64_t end = SaturatingAdd(heap, SaturatingMul(clusters, int64_t(v.key.clusterSize)));
  if (ownerState->deviceBytes > 0) end = std::min(end, ownerState->deviceBytes / bps * bps);
  if (end <= heap) return;
  out.volumeStart = start * bps;
  out.volumeEnd = end;
}

void ExfatScanModule::FoundDirs(int64_t first, int64_t end,
                                const std::function<void(const FatFoundDirRecord&)>& take) const {
  auto at = std::lower_bound(units.begin(), units.end(), first,
                             [](const ExfatScanDirUnit& u, int64_t key) { return u.position < key; });
  for (; at != units.end() && at->position < end; ++at) take({at->position, -1, -1});
}

uint32_t ExfatScanModule::RootClusterOf(const ExfatScanVolume& v) const {
  if (v.key.bytesPerSector != 0 || v.key.clusterSize == 0) return v.key.rootCluster;
  if (v.systemRoot != 0) return v.systemRoot;
  const int64_t heap = v.key.heapPosition, size = v.key.clusterSize;
  const int64_t end = heap + (v.summary.maximalReach + 1) * size;
  auto at = std::lower_bound(units.begin(), units.end(), heap,
                             [](const ExfatScanDirUnit& u, int64_t key) { return u.position < key; });
  for (; at != units.end() && at->position < end; ++at)
    if (at->holdsBitmap && (at->position - heap) % size == 0) return uint32_t((at->position - heap) / size + 2);
  return 0;
}

int32_t ExfatScanModule::FindItemByKey(int64_t key) {
  ExfatScanKey k;
  k.heapPosition = key;
  const int32_t slot = LowerBound(k);
  if (slot >= int32_t(sorted.size())) return -1;
  const int32_t n = sorted[size_t(slot)];
  return volumes[size_t(n)].key.heapPosition == key ? n : -1;
}

bool ExfatScanModule::GetResultLink(int32_t item, int64_t key, int32_t value, bool, ScanLinkRecord& link) {
  if (ScanTableGrow(table, int32_t(units.size()), 0)) {
    for (size_t j = 0; j < units.size(); ++j) {
      const ExfatScanDirUnit& u = units[j];
      ScanRecord& row = table.records[j];
      row.position = u.position;
      row.parameterValue = u.sizeBound ? uint32_t(1) << u.sizeBound : 0;
      row.clusterValue = 0;
      ScanTableEntrySetRef(row, -1);
      row.length = 0;
      row.classWord = 0;
    }
  }
  ScanModuleGetResultLink(*this, item, key, value, link);
  link.table = &table;
  link.subIndex = kScanLinkSubWholeList;
  if (link.item >= 0 && link.item < int32_t(volumes.size()) && volumes[size_t(link.item)].fragment > 0)
    link.subIndex = volumes[size_t(link.item)].fragment - 1;
  return true;
}

int64_t ExfatScanModule::ItemField(const ScanTable& t, int32_t entry, int32_t code) {
  if (&t == &table && entry >= 0 && entry < int32_t(units.size())) {
    const ExfatScanDirUnit& u = units[size_t(entry)];
    switch (code) {
      case kExfatFieldHighestCluster: return u.highestCluster;
      case kExfatFieldReferences: return int64_t(u.references.size());
      case kItemFieldSize: return 0;
      default: break;
    }
  }
  return ScanModuleItemField(*this, t, entry, code);
}

ScanModuleBase* MakeExfatScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<ExfatScanModule>(state));
}

bool IsExfatScanSection(const char* line) {
  return line && std::strncmp(line, kExfatScanHeader, sizeof kExfatScanHeader - 1) == 0;
}

}  // namespace zova
