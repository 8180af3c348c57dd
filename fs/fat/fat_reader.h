#pragma once
// The reader of an opened FAT12, FAT16, FAT32 or exFAT volume: the volume's
// geometry from its FatParams, its FAT copy in use (read through the table
// cache), objects opened as FatHandles with their cluster run lists, and the
// data read through them. The FAT12/16 root directory has no clusters and is
// read in place from its fixed region. The reader never writes.
#include <cstdint>

#include "fs/fat/fat_cache.h"
#include "fs/fat/fat_device_source.h"
#include "fs/fat/fat_entry_record.h"
#include "fs/fat/fat_extents.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_params.h"
#include "volume/reader.h"

namespace zova {

struct FileRef;

// Units of a handle's long name.
constexpr int kFatHandleNameUnits = 262;

// Editor views an opened object asks for.
constexpr int32_t kFatViewDirectory = 13;
constexpr int32_t kExfatViewDirectory = 136;

// What the volume keeps about an object's parent; carried over when a child
// is opened from a handle.
struct FatParentInfo {
  int64_t cluster = -1;  // -1 unknown; 0 the root
  int32_t words[2] = {};
  bool flags[2] = {};
  int32_t word = 0;
};

class FatHandle : public FsHandle {
 public:
  uint32_t firstCluster = 0;  // 0: the root directory (any FAT type), or a file without data
  uint8_t callerFlags = 0;
  int32_t place[2] = {0, -1};  // the volume's: the object's place in its parent
  FatEntryRecord entry;
  char16_t longName[kFatHandleNameUnits + 1] = {};
  int32_t longNameLength = 0;
  FatParentInfo parent;
  bool directory = false;
  ExtentList extents;  // clusters
  int64_t allocatedSectors = 0;
  uint64_t overwrittenClusters = 0;  // of a deleted object, now in use by another
  FsStatus extentStatus = kFsOk;     // how the run list was built
};

// What FatHandleOpen opens.
struct FatOpenRequest {
  int64_t firstCluster = 0;  // 1 or -1: a directory fails, a file has no data
  bool noFatChain = false;
  DevIoFlags flags = {};
  int32_t place = 0;
  const FatEntryRecord* entry = nullptr;  // null: a synthetic entry
  uint8_t callerFlags = 0;
  bool directory = false;
  uint64_t dataSize = 0;
  uint64_t validSize = 0;
};

class FatReader : public FsReader {
 public:
  FatReader(DeviceObject* device, const FatParams& params);

  void SetRunMapping(bool enabled) override;
  int64_t VolumeStartLba() override { return volumeStart; }
  int64_t VolumeSectorCount() override;
  BlockPosition FsReaderPositionToBlock(int64_t position) override;
  uint8_t HandleTypeFlags(FsHandle* handle) override;
  int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool withKind,
                        bool kindForDirectoriesOnly) override;
  FsHandle* DuplicateHandle(FsHandle* handle) override;
  int64_t GetFileSize(FsHandle* handle, bool allocated) override;
  int64_t FsReaderBlockCount(FsHandle* handle) override;
  int32_t GetBlockSize(FsHandle* handle) override;
  ExtentList* GetExtentList(FsHandle* handle) override;
  int64_t FsReaderOffsetToLba(FsHandle* handle, int64_t offset) override;
  FilePlace FsReaderBlockToLba(FsHandle* handle, int64_t position) override;
  bool FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) override;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override;
  FsRead ReadBlock(FsHandle* handle, uint8_t* buffer, int64_t block, int32_t count, ReadOptions flags, uint8_t byte,
                   int32_t setId) override;

  // Follows params.fatUse again and empties the cache.
  void FatReaderSelectFat(const FatParams& params);
  // Empties the cache, so that edits made since are seen.
  void FatReaderInvalidateCache();
  // The byte offset of a cluster from the volume start, -1 for clusters
  // below 2 or past the highest.
  int64_t FatClusterOffset(uint64_t cluster) const;

  // With sectorView a view of the volume's sectors; else the ref gets a
  // fresh handle.
  bool FatFileRefInit(FileRef& ref, bool sectorView);
  FsStatus FatHandleOpen(FileRef& ref, const FatOpenRequest& request);
  // Opens the object a handle's entry names (its parent, name and place
  // carried over) into ref.
  FsStatus FatHandleOpenFrom(FileRef& ref, const FatHandle& source, DevIoFlags flags);
  FsStatus FatHandleOpenRoot(FileRef& ref, DevIoFlags flags);
  // Builds an object's run list.
  FatExtents FatBuildExtents(const FatObject& object, ExtentList& list);
  // Reads count bytes of the object a run list maps (the FAT12/16 root when
  // it maps position 0 to cluster 0); short parts zero-filled.
  FsRead ReadListAt(const ExtentList& list, int64_t offset, int32_t count, uint8_t* buffer, ReadOptions flags,
                    int32_t setId);
  // Whether a list is the FAT12/16 root's marker.
  bool IsFixedRoot(const ExtentList& list) const;
  bool IsExfat() const { return params.fatType == kFatTypeExfat; }
  bool HasFixedRoot() const { return params.fatType == kFatType12 || params.fatType == kFatType16; }
  // The highest cluster that lies on the device: a damaged total sector
  // count cannot send a walk of every cluster past the device's end.
  uint64_t HighestClusterOnDevice() const;

  FatParams params;
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t clusterSize = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  int64_t totalSectors = 0;
  uint32_t sectorsPerFat = 0;
  int64_t volumeStart = 0;
  uint32_t rootCluster = 0;
  uint32_t bitmapCluster = 0;  // exFAT, met by the directory cursor in the root
  uint32_t upcaseCluster = 0;
  ExtentList bitmapExtents;  // exFAT allocation bitmap, attached by the volume
  bool bitmapPresent = false;
  int64_t rootRegionOffset = 0;  // from the volume start
  uint32_t dataStartSector = 0;
  int64_t dataOffset = 0;    // from the volume start
  int64_t dataPosition = 0;  // on the device
  uint64_t clusterCount = 0;
  uint64_t highestCluster = 0;
  int32_t invalidatedAt = 0;  // the device's change sequence at the last invalidation
  DeviceObjectSource source;
  FatTableCache cache;
  FatDataArea area;

 protected:
  FatHandle* AsFat(FsHandle* handle) const;
  bool IsRootRegion(const FatHandle* h) const { return h && HasFixedRoot() && h->directory && h->firstCluster == 0; }
  int64_t RootRegionBytes() const { return dataOffset - rootRegionOffset; }
  FsRead ReadRootAt(int64_t offset, int32_t count, uint8_t* buffer, ReadOptions flags, int32_t setId);
};

}  // namespace zova
