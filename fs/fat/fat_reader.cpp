#include "fs/fat/fat_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/endian.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_names.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/transfer.h"

namespace zova {
namespace {

constexpr uint64_t kFirstCluster = 2;
// A cluster larger than this is no cluster of a real volume (exFAT allows
// 32 MiB).
constexpr uint64_t kMaxClusterBytes = uint64_t(32) << 20;
constexpr char16_t kNoBreakSpace = 0x00A0;
constexpr int kKindRoom = 5;  // the space and quotes around the name, and its terminator

int64_t Saturate(__int128 v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return int64_t(v);
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return b ? a / b + (a % b != 0) : 0; }

bool IsDeletedEntry(const FatEntryRecord& r) { return r.entry[0] == kFatNameDeleted; }

uint32_t ClusterSizeOf(const FatParams& p) {
  const uint64_t bytes = uint64_t(p.bytesPerSector) * p.sectorsPerCluster;
  return bytes <= kMaxClusterBytes ? uint32_t(bytes) : 0;
}

}  // namespace

FatReader::FatReader(DeviceObject* dev, const FatParams& p)
    : FsReader(dev, p.fatType == kFatTypeExfat ? kFsExfat : kFsFat),
      params(FatParamsOnDevice(p, dev ? DevSizeBytes(*dev) : 0)),
      source(dev),
      cache(source, params) {
  bytesPerSector = params.bytesPerSector;
  sectorsPerCluster = params.sectorsPerCluster;
  clusterSize = ClusterSizeOf(params);
  reservedSectors = params.reservedSectors;
  fatCount = params.fatCount;
  totalSectors = std::max<int64_t>(params.totalSectors, 0);
  sectorsPerFat = params.sectorsPerFat;
  volumeStart = params.volumeStart;
  rootCluster = params.rootCluster;
  dataStartSector = params.dataStartSector;
  dataOffset = int64_t(uint64_t(dataStartSector) * bytesPerSector);
  dataPosition = Saturate(__int128(volumeStart) + dataOffset);
  clusterCount = params.clusterCount;
  highestCluster = clusterCount + 1;
  if (HasFixedRoot()) {
    rootRegionOffset = int64_t((uint64_t(reservedSectors) + uint64_t(fatCount) * sectorsPerFat) * bytesPerSector);
  } else if (rootCluster >= kFirstCluster) {
    rootRegionOffset = dataOffset + int64_t((rootCluster - kFirstCluster) * uint64_t(clusterSize));
  }
  invalidatedAt = dev ? dev->changeSeq : 0;
  area.position = dataPosition;
  area.clusterBytes = clusterSize;
  area.highestCluster = clusterSize ? highestCluster : 0;
  area.exfat = IsExfat();
  area.fixedRoot = HasFixedRoot();
  runSource.regionStart = dataPosition;
  runSource.regionSize = Saturate(__int128(clusterCount) * clusterSize);
  runSource.unitSize = clusterSize;
  SetRunMapping(true);
}

uint64_t FatReader::HighestClusterOnDevice() const {
  if (!device || clusterSize == 0) return highestCluster;
  const int64_t room = DevSizeBytes(*device) - dataPosition;
  if (room < int64_t(clusterSize)) return kFirstCluster - 1;
  return std::min(highestCluster, uint64_t(room) / clusterSize + kFirstCluster - 1);
}

void FatReader::SetRunMapping(bool enabled) {
  if (!enabled) {
    RunSourceSetDefaults(runSource);
    runSource.unitToPosition = nullptr;
    return;
  }
  RunSourceUseExtentLists(runSource);
  const int64_t size = clusterSize;
  // Clusters below 2 land before the data area and read as holes.
  runSource.unitToPosition = [size](int64_t cluster) { return Saturate(__int128(cluster - 2) * size); };
}

int64_t FatReader::VolumeSectorCount() { return FatSectorsToBytes(bytesPerSector, uint64_t(totalSectors)); }

BlockPosition FatReader::FsReaderPositionToBlock(int64_t position) {
  if (clusterSize == 0 || position < dataPosition) return BlockPosition{-1, 0};
  const uint64_t rel = uint64_t(position - dataPosition);
  const uint64_t cluster = rel / clusterSize + kFirstCluster;
  if (cluster > highestCluster) return BlockPosition{-1, 0};
  return BlockPosition{int64_t(cluster), int32_t(rel % clusterSize)};
}

FatHandle* FatReader::AsFat(FsHandle* handle) const { return dynamic_cast<FatHandle*>(handle); }

uint8_t FatReader::HandleTypeFlags(FsHandle* handle) {
  const FatHandle* h = AsFat(handle);
  return h && !h->directory ? 1 : 0;
}

int32_t FatReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool withKind,
                                 bool kindForDirectoriesOnly) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  const FatHandle* h = AsFat(handle);
  if (!h) return 0;
  int32_t n = 0;
  if (withKind && (h->directory || !kindForDirectoriesOnly)) {
    char16_t kind[64];
    const int k = TextCopyWide(kind, h->directory ? kMsgDirectory : kMsgFile, 63);
    if (k + kKindRoom < capacity) {
      std::copy(kind, kind + k, buffer);
      n = k;
      buffer[n++] = kNoBreakSpace;
      buffer[n++] = u'"';
    }
  }
  const bool quoted = n > 0;
  const int32_t room = capacity - n - (quoted ? 2 : 1);
  if (room > 0)
    n += FatEntryWideName(h->entry.entry, h->longName, h->longNameLength, !h->directory, room, buffer + n);
  if (quoted) buffer[n++] = u'"';
  buffer[n] = 0;
  return n;
}

FsHandle* FatReader::DuplicateHandle(FsHandle* handle) {
  const FatHandle* h = AsFat(handle);
  if (!h) return nullptr;
  auto* copy = new (std::nothrow) FatHandle(*h);
  return copy;
}

int64_t FatReader::GetFileSize(FsHandle* handle, bool allocated) {
  const FatHandle* h = AsFat(handle);
  if (!h) return 0;
  if (!h->directory && !allocated) return int64_t(std::min<uint64_t>(h->entry.validSize, INT64_MAX));
  return FatSectorsToBytes(bytesPerSector, uint64_t(h->allocatedSectors));
}

int64_t FatReader::FsReaderBlockCount(FsHandle* handle) {
  const FatHandle* h = AsFat(handle);
  return h ? h->allocatedSectors : 0;
}

int32_t FatReader::GetBlockSize(FsHandle* handle) { return AsFat(handle) ? int32_t(bytesPerSector) : 0; }

ExtentList* FatReader::GetExtentList(FsHandle* handle) {
  FatHandle* h = AsFat(handle);
  return h && !IsRootRegion(h) ? &h->extents : nullptr;
}

int64_t FatReader::FatClusterOffset(uint64_t cluster) const {
  if (cluster < kFirstCluster || cluster > highestCluster || clusterSize == 0) return -1;
  return dataOffset + int64_t((cluster - kFirstCluster) * clusterSize);
}

int64_t FatReader::FsReaderOffsetToLba(FsHandle* handle, int64_t offset) {
  const FatHandle* h = AsFat(handle);
  if (!h || offset < 0) return -1;
  if (IsRootRegion(h)) return offset < RootRegionBytes() ? volumeStart + rootRegionOffset + offset : -1;
  if (clusterSize == 0) return -1;
  const int64_t cluster = ExtentListDevicePosAt(h->extents, offset / clusterSize);
  if (cluster < int64_t(kFirstCluster)) return -1;
  const int64_t at = FatClusterPosition(area, uint64_t(cluster));
  return at < 0 ? -1 : at + offset % clusterSize;
}

FilePlace FatReader::FsReaderBlockToLba(FsHandle* handle, int64_t position) {
  const FatHandle* h = AsFat(handle);
  if (!IsRootRegion(h)) return FsReader::FsReaderBlockToLba(handle, position);
  FilePlace place;
  const int64_t rel = position - (volumeStart + rootRegionOffset);
  if (position >= volumeStart + rootRegionOffset && rel < RootRegionBytes()) {
    place.offset = rel;
    place.block = bytesPerSector ? rel / bytesPerSector : -1;
  }
  return place;
}

bool FatReader::FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) {
  run = ReaderRun{};
  const FatHandle* h = AsFat(handle);
  if (!h) return false;
  if (IsRootRegion(h)) {
    if (index != 0) return false;
    run.devPos = volumeStart + rootRegionOffset;
    run.length = std::max<int64_t>(RootRegionBytes(), 0);
    run.status = kFsOk;
    return true;
  }
  ExtentRun r;
  if (!ExtentListGetRun(h->extents, index, r)) return false;
  run.status = r.status;
  const int64_t at = r.devPos < int64_t(kFirstCluster) ? -1 : FatClusterPosition(area, uint64_t(r.devPos));
  if (at < 0) {
    r.gap = Saturate(__int128(r.gap) + r.length);
    r.length = 0;
  }
  run.devPos = at;
  run.gap = Saturate(__int128(r.gap) * clusterSize);
  run.length = Saturate(__int128(r.length) * clusterSize);
  return true;
}

FsRead FatReader::ReadRootAt(int64_t offset, int32_t count, uint8_t* buffer, ReadOptions flags, int32_t setId) {
  const int64_t size = std::max<int64_t>(RootRegionBytes(), 0);
  if (count <= 0) return FsRead{kFsOk, 0, 0};
  if (offset < 0 || offset >= size) {
    if (flags.stopAtError) return FsRead{kFsNotMapped, 0, 0};
    if (buffer) std::memset(buffer, 0, size_t(count));
    return FsRead{kFsNotMapped, count, 0};
  }
  const int32_t n = int32_t(std::min<int64_t>(count, size - offset));
  FsRead r{kFsOk, n, 0};
  if (buffer) {
    if (n < count) std::memset(buffer + n, 0, size_t(count - n));
    const DevStatus s =
        DevReadWrite(*device, buffer, uint32_t(n), volumeStart + rootRegionOffset + offset, nullptr,
                                     TransferDeviceFlags(flags), setId);
    r.status = FsStatusFromIo(s, TransferDeviceFlags(flags));
  }
  if (n < count && r.status == kFsOk) r.status = kFsNotMapped;
  if (!flags.stopAtError) r.done = count;
  return r;
}

bool FatReader::IsFixedRoot(const ExtentList& list) const {
  return HasFixedRoot() && list.items.size() == 1 && list.items[0].filePos == 0 && list.items[0].devPos == 0;
}

FsRead FatReader::ReadListAt(const ExtentList& list, int64_t offset, int32_t count, uint8_t* buffer, ReadOptions flags,
                             int32_t setId) {
  if (!device) return FsRead{kFsNotMapped, 0, 0};
  if (IsFixedRoot(list)) return ReadRootAt(offset, count, buffer, flags, setId);
  TransferCursor cursor{buffer, count, flags, setId, TransferMode::Read};
  FsRead r;
  r.status = ExtentRead(runSource, const_cast<ExtentList*>(&list), cursor, offset);
  r.done = cursor.count;
  r.clean = cursor.clean;
  return r;
}

FsRead FatReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                                   int32_t setId) {
  FatHandle* h = AsFat(handle);
  if (!h || count < 0) return FsRead{kFsNotMapped, 0, 0};
  if (!h->directory && !flags.negativeRuns) {
    const uint64_t valid = h->entry.validSize;
    if (offset < 0 || uint64_t(offset) >= valid)
      count = 0;
    else if (uint64_t(offset) + uint64_t(count) > valid)
      count = int32_t(valid - uint64_t(offset));
  }
  if (count == 0) return FsRead{kFsOk, 0, 0};
  FsRead r = IsRootRegion(h) ? ReadRootAt(offset, count, buffer, flags, setId)
                             : ReadListAt(h->extents, offset, count, buffer, flags, setId);
  if (h->directory || flags.stopAtError) return r;
  if (r.done < count) {
    if (buffer) std::memset(buffer + std::max(r.done, 0), 0, size_t(count - std::max(r.done, 0)));
    if (r.status == kFsOk) r.status = kFsNotMapped;
  }
  r.done = count;
  return r;
}

FsRead FatReader::ReadBlock(FsHandle* handle, uint8_t* buffer, int64_t block, int32_t count, ReadOptions flags,
                            uint8_t, int32_t setId) {
  FatHandle* h = AsFat(handle);
  if (!h || count < 0) return FsRead{kFsNotMapped, 0, 0};
  const int64_t offset = FsReaderBlockToOffset(handle, 0, block);
  int32_t n = count;
  if (!h->directory) {
    const uint64_t valid = h->entry.validSize;
    n = offset < 0 || uint64_t(offset) >= valid ? 0 : int32_t(std::min<uint64_t>(uint64_t(count), valid - offset));
  }
  FsRead r = n > 0 ? FsReaderReadData(handle, n, offset, buffer, flags | kTransferNegativeRuns, setId) : FsRead{};
  const int32_t done = std::max(r.done, 0);
  if (buffer && done < count) std::memset(buffer + done, 0, size_t(count - done));
  if (done < count && r.status == kFsOk) r.status = kFsNotMapped;
  r.extra = 0;
  return r;
}

void FatReader::FatReaderSelectFat(const FatParams& p) {
  params.fatUse = p.fatUse;
  cache.Select(params);
}

void FatReader::FatReaderInvalidateCache() {
  cache.Free();
  invalidatedAt = device ? device->changeSeq : 0;
}

bool FatReader::FatFileRefInit(FileRef& ref, bool sectorView) {
  if (sectorView) {
    FileRefInitSectors(ref, device, this, int32_t(bytesPerSector));
    return ref.reader != nullptr;
  }
  ref = FileRef{};
  ref.device = device;
  ref.reader = this;
  ref.handle = new (std::nothrow) FatHandle;
  return ref.handle != nullptr;
}

FatExtents FatReader::FatBuildExtents(const FatObject& object, ExtentList& list) {
  return zova::FatBuildExtents(cache, source, area, object, list);
}

FsStatus FatReader::FatHandleOpen(FileRef& ref, const FatOpenRequest& q) {
  const bool noData = q.firstCluster == 1 || q.firstCluster < 0;
  if ((q.directory && noData) || q.firstCluster > UINT32_MAX) return kFsNotMapped;
  if (!FatFileRefInit(ref, false)) return kFsNoMemory;
  FatHandle& h = *static_cast<FatHandle*>(ref.handle);
  uint32_t first = noData ? 0 : uint32_t(q.firstCluster);
  // Cluster 0 names the root of any FAT type; on FAT32 and exFAT its
  // clusters start at the root cluster.
  if (q.directory && first == 0 && !HasFixedRoot()) first = rootCluster;
  const bool isRoot = q.directory && !HasFixedRoot() && first == rootCluster;
  h.firstCluster = isRoot ? 0 : first;
  h.callerFlags = q.callerFlags;
  h.place[0] = q.place;
  h.directory = q.directory;
  if (q.entry) {
    h.entry = *q.entry;
  } else {
    h.entry.entry[fat_entry::kAttributes] = q.directory ? kFatAttrDirectory : 0;
    FatLostShortName(h.entry.entry, h.firstCluster);
    h.entry.exfat = IsExfat();
  }
  h.entry.validSize = q.validSize;
  h.entry.allocatedSize = q.dataSize;
  h.entry.noFatChain = q.noFatChain;
  if (first != 0 || q.directory) {
    FatObject o;
    o.firstCluster = first;
    o.noFatChain = q.noFatChain;
    o.directory = q.directory;
    o.deleted = q.entry && IsDeletedEntry(*q.entry) && !isRoot;
    o.size = q.dataSize;
    o.flags = q.flags;
    const FatExtents x = FatBuildExtents(o, h.extents);
    if (!x.built) {
      FileRefClose(ref);
      return kFsNotMapped;
    }
    h.extentStatus = x.status;
    h.overwrittenClusters = x.overwritten;
  }
  if (IsRootRegion(&h)) {
    h.allocatedSectors = bytesPerSector ? int64_t(CeilDiv(uint64_t(std::max<int64_t>(RootRegionBytes(), 0)),
                                                          bytesPerSector))
                                        : 0;
  } else {
    const uint64_t clusters = std::max<uint64_t>(uint64_t(ExtentListEnd(h.extents)), CeilDiv(q.dataSize, clusterSize));
    h.allocatedSectors = int64_t(clusters * sectorsPerCluster);
  }
  return kFsOk;
}

FsStatus FatReader::FatHandleOpenFrom(FileRef& ref, const FatHandle& src, DevIoFlags flags) {
  const FatEntryRecord& e = src.entry;
  const uint32_t first = FatDirEntryFirstCluster(e.entry);
  const bool directory = e.entry[fat_entry::kAttributes] & kFatAttrDirectory;
  uint64_t valid = e.validSize;
  uint64_t size = e.allocatedSize;
  if (valid == 0 && size == 0 && !e.exfat) valid = size = LoadLe32(e.entry + fat_entry::kSize);
  if (first == 1 || (first == 0 && (directory || size != 0))) return kFsNotMapped;
  FatOpenRequest q;
  q.firstCluster = first;
  q.noFatChain = e.noFatChain;
  q.flags = flags;
  q.place = src.place[0];
  q.entry = &e;
  q.callerFlags = src.callerFlags;
  q.directory = directory;
  q.dataSize = size;
  q.validSize = valid;
  const FsStatus s = FatHandleOpen(ref, q);
  if (s != kFsOk) return s;
  FatHandle& h = *static_cast<FatHandle*>(ref.handle);
  h.parent = src.parent;
  if (!HasFixedRoot() && h.parent.cluster == int64_t(rootCluster)) h.parent.cluster = 0;
  h.place[1] = src.place[1];
  h.longNameLength = std::clamp(src.longNameLength, 0, kFatHandleNameUnits);
  std::copy(src.longName, src.longName + h.longNameLength, h.longName);
  h.longName[h.longNameLength] = 0;
  ref.requestedViewType = !directory ? EditorDefaultViewMode() : IsExfat() ? kExfatViewDirectory : kFatViewDirectory;
  return kFsOk;
}

FsStatus FatReader::FatHandleOpenRoot(FileRef& ref, DevIoFlags flags) {
  if (!HasFixedRoot() && rootCluster < kFirstCluster) return kFsNotMapped;
  FatOpenRequest q;
  q.firstCluster = HasFixedRoot() ? 0 : rootCluster;
  q.flags = flags;
  q.directory = true;
  const FsStatus s = FatHandleOpen(ref, q);
  if (s == kFsOk) ref.requestedViewType = IsExfat() ? kExfatViewDirectory : kFatViewDirectory;
  return s;
}

}  // namespace zova
