#pragma once
// The volumes a FAT search found, as the FAT module reads them when a found
// volume is opened: the scanner implements the interface, the module asks
// it through the volume core's view of scan modules and rebuilds the
// parameters from what was found.
#include <cstdint>
#include <functional>

#include "device/device.h"
#include "fs/fat/fat_params.h"

namespace zova {

class ScanModule;

// Sector numbers of the device; -1 when not found.
struct FatFoundVolume {
  uint32_t clusterSectors = 0;
  int64_t dataStart = 0;  // cluster 2
  int64_t fatStart = -1;
  int64_t rootStart = -1;  // FAT12/16 root directory
  bool fat1Found = false;
  bool fat2Found = false;
  int64_t bootSector = -1;
  int64_t backupBoot = -1;
  uint32_t fatType = kFatType16;  // kFatType12, 16 or 32
  bool typeKnown = false;
  int64_t rootCluster = -1;
};

class FatFoundVolumes {
 public:
  virtual ~FatFoundVolumes() = default;
  // Found volume n (a result's entry number); false when there is none.
  virtual bool FoundVolume(int32_t n, FatFoundVolume& out) = 0;
};

// A volume the exFAT scanner found: from a boot sector (bytesPerSector not
// 0) or from directories alone.
struct ExfatFoundVolume {
  int64_t heapPosition = 0;  // device byte position of cluster 2
  uint32_t clusterSize = 0;  // bytes
  uint32_t bytesPerSector = 0;
  uint32_t fatOffset = 0, fatLength = 0, heapOffset = 0, clusterCount = 0, rootCluster = 0;
  uint32_t fatCount = 0;
  uint16_t volumeFlags = 0;
  int64_t volumeLength = 0;
  CopyState mainState = kCopyAbsent, backupState = kCopyAbsent;
  int64_t highestCluster = 0;  // seen in directories, 0 none
  int64_t fatPosition = -1;    // without a boot sector: a table start found before the heap
  int64_t bitmapClusters = 0;  // without a boot sector: clusters the root's allocation bitmap covers, 0 unknown
  // Without a boot sector: the device byte range of the partition it filled,
  // from the boot sector of the volume that now fills it; -1 unknown.
  int64_t volumeStart = -1, volumeEnd = -1;
};

class ExfatFoundVolumes {
 public:
  virtual ~ExfatFoundVolumes() = default;
  virtual bool FoundExfatVolume(int32_t n, ExfatFoundVolume& out) = 0;
};

// A directory a scan found on the device: its byte position and, when it
// begins with a "." pair, its own first cluster and its parent's.
struct FatFoundDirRecord {
  int64_t position = 0;
  int64_t own = -1;     // -1: no "." entry
  int64_t parent = -1;  // -1 unknown, 0 the root
};

// Device bytes [start, end) a search went over.
struct FatSearchedRange {
  int64_t start = 0;
  int64_t end = 0;
};

// The directories a FAT Search or the exFAT scanner found, as the volume's
// All Found imports them.
class FatFoundDirSource {
 public:
  virtual ~FatFoundDirSource() = default;
  // Those at byte positions in [first, end) of the device.
  virtual void FoundDirs(int64_t first, int64_t end,
                         const std::function<void(const FatFoundDirRecord&)>& take) const = 0;
  // How far the search itself went; empty when it keeps no range.
  virtual FatSearchedRange SearchedRange() const { return {}; }
};

FatParams ExfatParamsFromFoundVolume(const ExfatFoundVolume& v);
// A volume without a boot sector whose partition's range is known, before
// and behind its heap in whole sectors.
bool ExfatPlacedByItsPartition(const ExfatFoundVolume& v, uint32_t bytesPerSector);
bool ExfatParamsFromScanResult(ScanModule* scan, int32_t n, FatParams& out);

// The parameters of a found volume on the device.
FatParams FatParamsFromSearchResult(DeviceObject& device, const FatFoundVolume& v);
// A format sizes a FAT for the clusters it maps: false when these
// parameters' clusters would leave much of their FAT unused (a wrong cluster
// size, or a volume cut short by the device's end).
bool FatSizedForItsClusters(const FatParams& params);
// A volume rebuilt without a boot sector that a partition of the device's
// table holds exactly, with a FAT sized for the clusters of that partition,
// or rounded up to whole clusters as formats that align the data area do:
// the layout a format leaves. A smaller cluster size than the volume's has
// its FAT end short of the partition's end.
bool FatFillsItsPartition(DeviceObject& device, const FatParams& params);
// Found volume n of the scan module; false (out unchanged) when the module
// finds no FAT volumes or has no such one.
bool FatParamsFromScanResult(DeviceObject& device, ScanModule* scan, int32_t n, FatParams& out);

}  // namespace zova
