#include "fs/fat/fat_reader_nav.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "fs/fat/fat_dir_cursor.h"
#include "fs/fat/fat_names.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"

namespace zova {
namespace {

constexpr uint64_t kFirstCluster = 2;
constexpr char kDotName[] = ".          ";
// The third character of a lost-item name: the "." entry does not fit, or
// the parent holds no entry for the directory.
constexpr size_t kLostMarkAt = 2;
constexpr uint8_t kDotDoesNotFit = 'R';
constexpr uint8_t kNoParentEntry = 'L';
// Bytes of the allocation bitmap read at a time.
constexpr int32_t kBitmapPiece = 512;

}  // namespace

bool FatReaderNav::FatNavOpenBoot(FileRef& ref) {
  FileRefInitSectors(ref, device, this, int32_t(bytesPerSector));
  if (!ref.reader) return false;
  ref.requestedViewType = IsExfat() ? kExfatViewBoot : params.fatType == kFatType32 ? kFatViewBoot32 : kFatViewBoot16;
  ref.editorPosition = 0;
  ref.editorField = 0;
  return true;
}

bool FatReaderNav::FatNavOpenRoot(FileRef& ref) {
  FileRefClose(ref);
  if (FatHandleOpenRoot(ref, kIoNone) == kFsOk) return true;
  return FatNavOpenBoot(ref);
}

bool FatReaderNav::FatNavOpenCluster(FileRef& ref, int64_t cluster) {
  if (cluster == 0) return FatNavOpenRoot(ref);
  if (cluster < int64_t(kFirstCluster) || uint64_t(cluster) > highestCluster) return false;
  FileRefInitSectors(ref, device, this, int32_t(bytesPerSector));
  if (!ref.reader) return false;
  ref.editorPosition = int64_t((uint64_t(cluster) - kFirstCluster) * sectorsPerCluster + dataStartSector);
  ref.editorField = 0;
  ref.viewMode = EditorDefaultViewMode();
  return true;
}

void FatReaderNav::OpenRecordArea() {
  if (editorFile) {
    FileRefClose(*editorFile);
    FatNavOpenBoot(*editorFile);
  }
}

void FatReaderNav::OpenStartObject() {
  if (editorFile) FatNavOpenRoot(*editorFile);
}

void FatReaderNav::GotoRecord(int64_t cluster) {
  if (!editorFile) return;
  FileRef opened;
  if (!FatNavOpenCluster(opened, cluster)) return;
  FileRefClose(*editorFile);
  *editorFile = opened;
}

// The "." entry names the directory, and the parent's entry for it gives
// its real entry and name; false when the "." entry does not fit.
bool FatReaderNav::ParentEntry(FatHandle& dir, uint64_t cluster, DevIoFlags flags) {
  uint8_t dots[2 * kFatDirEntryBytes] = {};
  const FsRead r = ReadListAt(dir.extents, 0, sizeof dots, dots, ReadOptionsOfDevice(flags), 0);
  if (r.done < int32_t(sizeof dots) || std::memcmp(dots, kDotName, kFatShortNameBytes) != 0 ||
      FatDirEntryFirstCluster(dots) != cluster)
    return false;
  std::memcpy(dir.entry.entry + kFatShortNameBytes, dots + kFatShortNameBytes, kFatDirEntryBytes - kFatShortNameBytes);
  dir.parent.cluster = int64_t(FatDirEntryFirstCluster(dots + kFatDirEntryBytes));
  const uint64_t parent = uint64_t(dir.parent.cluster);
  FatObject o;
  o.firstCluster = parent == 0 && !HasFixedRoot() ? rootCluster : parent;
  o.directory = true;
  o.flags = flags;
  ExtentList parentList;
  if (!FatBuildExtents(o, parentList).built) return true;
  FatEntryRecord entry;
  const int64_t index = FatFindEntryByCluster(*this, cluster, parentList, &entry, dir.longName, &dir.longNameLength);
  BlockFree(parentList);
  if (index < 0) {
    dir.entry.entry[kLostMarkAt] = kNoParentEntry;
    dir.longNameLength = 0;
    dir.longName[0] = 0;
    return true;
  }
  const uint64_t valid = dir.entry.validSize;
  const uint64_t size = dir.entry.allocatedSize;
  dir.entry = entry;
  dir.entry.validSize = valid;
  dir.entry.allocatedSize = size;
  dir.place[0] = int32_t(index);
  return true;
}

FsStatus FatReaderNav::FatOpenDirByCluster(FileRef& ref, uint64_t cluster, DevIoFlags flags) {
  if (cluster == 0 || (!HasFixedRoot() && cluster == rootCluster)) return FatHandleOpenRoot(ref, flags);
  FatOpenRequest q;
  q.firstCluster = int64_t(cluster);
  q.flags = flags;
  q.directory = true;
  const FsStatus s = FatHandleOpen(ref, q);
  if (s != kFsOk) return s;
  FatHandle& h = *static_cast<FatHandle*>(ref.handle);
  if (IsExfat() || !ParentEntry(h, cluster, flags)) h.entry.entry[kLostMarkAt] = kDotDoesNotFit;
  h.entry.entry[fat_entry::kAttributes] |= kFatAttrDirectory;
  ref.requestedViewType = IsExfat() ? kExfatViewDirectory : kFatViewDirectory;
  return kFsOk;
}

bool FatReaderNav::FatNavOpenDirAtEntry(FileRef& ref, const FatHandle& object, int64_t index) {
  if (object.parent.cluster < 0 || bytesPerSector < kFatDirEntryBytes) return false;
  uint64_t parent = uint64_t(object.parent.cluster);
  if (!HasFixedRoot() && parent == rootCluster) parent = 0;
  FileRefClose(ref);
  if (FatOpenDirByCluster(ref, parent, kIoNone) != kFsOk) return false;
  if (index < 0) {
    const auto* dir = static_cast<FatHandle*>(ref.handle);
    const uint32_t first = FatDirEntryFirstCluster(object.entry.entry);
    index = FatFindEntryByCluster(*this, first, dir->extents, nullptr, nullptr, nullptr);
    if (index < 0) return true;
  }
  const int64_t perSector = bytesPerSector / kFatDirEntryBytes;
  ref.editorPosition = index / perSector;
  ref.editorField = int32_t((index % perSector) * kFatDirEntryBytes);
  return true;
}

bool FatReaderNav::HasAllocationInfo() { return IsExfat() ? bitmapPresent : cache.HasTable(); }

FatStateRun FatReaderNav::BitmapState(uint64_t cluster, uint64_t count) {
  if (!bitmapPresent) return {FatClusterState::kUnknown, count};
  const uint64_t bit = cluster - kFirstCluster;
  uint8_t piece[kBitmapPiece];
  const FsRead r = ReadListAt(bitmapExtents, int64_t(bit / 8), kBitmapPiece, piece, ReadOptions{}, 0);
  if (r.done <= 0) return {FatClusterState::kUnknown, count};
  const uint64_t bits = uint64_t(r.done) * 8;
  auto at = [&](uint64_t b) { return (piece[b / 8] >> (b % 8)) & 1; };
  const uint64_t first = bit % 8;
  const int value = at(first);
  uint64_t n = 0;
  while (n < count && first + n < bits && at(first + n) == value) ++n;
  return {value ? FatClusterState::kInUse : FatClusterState::kFree, std::max<uint64_t>(n, 1)};
}

FatStateRun FatReaderNav::FatNavClusterState(uint64_t cluster, uint64_t count) {
  if (cluster < kFirstCluster) return {FatClusterState::kFree, std::min(count, kFirstCluster - cluster)};
  if (cluster > highestCluster) return {FatClusterState::kFree, count};
  count = std::min(count, highestCluster - cluster + 1);
  if (IsExfat()) return BitmapState(cluster, count);
  const FatLookup first = cache.Lookup(cluster, true);
  const FatWalk walk = cache.ChainWalk(cluster, count, FatWalkMode::kAutomatic, true);
  const uint64_t length = std::max<uint64_t>(walk.clusters, 1);
  if (first.kind == kFatRunFree) return {FatClusterState::kFree, length};
  if (first.kind == kFatRunBad) return {FatClusterState::kBad, length};
  // The chain's first run: its clusters lie side by side.
  return {FatClusterState::kInUse, std::min(length, first.count)};
}

bool FatReaderNav::AllocationRun(int64_t& count, int64_t startCluster, int64_t maximum) {
  return (AllocationState(count, startCluster, maximum) & kAllocAllocated) != 0;
}

uint8_t FatReaderNav::AllocationState(int64_t& count, int64_t startCluster, int64_t maximum) {
  if (maximum <= 0 || startCluster < 0) {
    count = std::max<int64_t>(maximum, 0);
    return 0;
  }
  const FatStateRun run = FatNavClusterState(uint64_t(startCluster), uint64_t(maximum));
  count = int64_t(std::min<uint64_t>(std::max<uint64_t>(run.length, 1), uint64_t(maximum)));
  if (run.state == FatClusterState::kInUse) return kAllocAllocated;
  return run.state == FatClusterState::kBad ? kAllocBad : 0;
}

int32_t FatReaderNav::FatNavPositionText(char16_t* buffer, int32_t capacity, int64_t position, int64_t record) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (position < volumeStart || bytesPerSector == 0) return 0;
  const int64_t sector = (position - volumeStart) / bytesPerSector;
  ArgRecord args;
  args.u64(uint64_t(sector));
  int32_t n = FormatWide(buffer, "vol.sec:%I ", args, capacity - 1);
  int64_t inner = -1;
  const uint64_t s = uint64_t(sector);
  const uint64_t fatsEnd = uint64_t(reservedSectors) + uint64_t(fatCount) * sectorsPerFat;
  ArgRecord where;
  const char* format = nullptr;
  if (s < reservedSectors) {
    format = "BOOT sec:%l";
    where.i32(int32_t(s));
  } else if (s < fatsEnd && sectorsPerFat) {
    inner = int64_t((s - reservedSectors) % sectorsPerFat);
    format = "FAT%l sec:%l";
    where.i32(int32_t((s - reservedSectors) / sectorsPerFat + 1)).i32(int32_t(inner));
  } else if (HasFixedRoot() && s < dataStartSector) {
    inner = int64_t(s - fatsEnd);
    format = "ROOT sec:%l";
    where.i32(int32_t(inner));
  } else if (s >= dataStartSector && sectorsPerCluster) {
    const uint64_t cluster = (s - dataStartSector) / sectorsPerCluster + kFirstCluster;
    if (cluster <= highestCluster) {
      format = "Clus:%I sec:%l";
      where.u64(cluster).i32(int32_t((s - dataStartSector) % sectorsPerCluster));
    }
  }
  if (format) n += FormatWide(buffer + n, format, where, capacity - 1 - n);
  if (record != sector && record != inner) {
    ArgRecord rec;
    rec.u64(uint64_t(record));
    n += FormatWide(buffer + n, "  rec:%-12I", rec, capacity - 1 - n);
  }
  return n;
}

int32_t FatReaderNav::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) {
  return FatNavPositionText(buffer, capacity, position, record);
}

}  // namespace zova
