#pragma once
// The accessor of one opened volume. A reader turns a file handle that only
// its own class understands into sizes, blocks, device byte positions, runs
// and data, and hands the disk editor the navigator of its volume
// (volume/navigator.h). Every file system derives its reader from FsReader;
// the base answers every file-system question with a harmless default and
// reads data run by run through its RunSource.
//
// Units: device positions and file offsets are bytes; blocks are units of
// the reader's block size.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "partition/fs_type.h"
#include "volume/extent_list.h"
#include "volume/fs_status.h"
#include "volume/run_source.h"

namespace zova {

struct DeviceObject;
class FsNavigator;

// A file handle; each reader class derives its own.
class FsHandle {
 public:
  virtual ~FsHandle() = default;
};

struct ByteSpan {
  int64_t start = 0;
  int64_t size = 0;
};

// A block and the bytes into it; block -1 for none.
struct BlockPosition {
  int64_t block = -1;
  int32_t remainder = 0;
};

// A device position found in a file: offset -1 for none.
struct FilePlace {
  int64_t offset = -1;
  int64_t block = -1;
};

// What RunInfo says about a stretch of n bytes.
struct RunValidity {
  int32_t validStart = 0;
  int32_t validEnd = 0;
  uint8_t flag = 0;
};

// One run in bytes as FsReaderGetRun reports it: a run without device data
// has devPos -1 and its length counted in the gap.
struct ReaderRun {
  int64_t devPos = -1;
  int64_t gap = 0;
  int64_t length = 0;
  bool skip = false;
  bool inlineData = false;  // the bytes lie inside a file-system record, not in clusters of their own
  FsStatus status = kFsNotMapped;
};

// The outcome of a data transfer: the bytes served, zero-filled ones
// included, and extra for block reads.
struct FsRead {
  FsStatus status = kFsOk;
  int32_t done = 0;
  int32_t extra = 0;
  // With an error: the bytes of done, from the first on, read without one
  // (0 when the reader does not know). A status of kFsOk means all of done.
  int32_t clean = 0;

  int32_t Clean() const { return status == kFsOk ? done : std::clamp(clean, 0, done); }
};

// What RegionTable found for a device block: the run that holds it, in the
// display grid's blocks, and the file block it is.
struct RegionHit {
  int64_t first = 0;
  int64_t end = 0;
  int64_t fileBlock = -1;
};

class FsReader {
 public:
  // type and device fixed; the run source over the device with the default
  // callbacks; for type 0 the unit is the device's sector size.
  FsReader(DeviceObject* device, FsTypeCode type);
  virtual ~FsReader();
  FsReader(const FsReader&) = delete;
  FsReader& operator=(const FsReader&) = delete;

  virtual void SetRunMapping(bool /*enabled*/) {}
  virtual int64_t VolumeStartLba() { return runSource.regionStart; }
  virtual int64_t VolumeSectorCount() { return runSource.regionSize; }
  // With clamp, a volume without a size reaches to the device's end.
  virtual ByteSpan FsReaderGetVolumeExtent(bool clamp);
  virtual int64_t DisplayStartLba() { return VolumeStartLba(); }
  virtual BlockPosition FsReaderPositionToBlock(int64_t position);

  virtual void FreeHandle(FsHandle* handle) { delete handle; }
  virtual uint8_t HandleTypeFlags(FsHandle* /*handle*/) { return 0; }
  // Units written into buffer (capacity units with the terminating NUL).
  virtual int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm,
                                bool emptyForWholeDevice);
  virtual FsHandle* DuplicateHandle(FsHandle* /*handle*/) { return nullptr; }
  virtual ByteSpan GetVolumeExtentClamped(FsHandle* /*handle*/) { return FsReaderGetVolumeExtent(true); }
  virtual int64_t GetFileSize(FsHandle* /*handle*/, bool /*allocated*/) { return 0; }
  virtual int64_t FsReaderBlockCount(FsHandle* handle);
  virtual bool IsBlockInUse(FsHandle* /*handle*/, ReadOptions /*flags*/, int64_t /*block*/, int32_t /*setId*/) {
    return true;
  }
  // False makes the disk editor page through the file by records.
  virtual bool HasPlainBlocks(FsHandle* /*handle*/) { return true; }
  virtual int32_t GetBlockSize(FsHandle* /*handle*/) { return 0; }
  virtual int64_t FsReaderBlockToOffset(FsHandle* handle, int32_t remainder, int64_t block);
  virtual BlockPosition FsReaderSplitOffset(FsHandle* handle, int64_t offset);
  virtual int32_t FsReaderBytesInBlock(FsHandle* handle, int64_t block);
  // The file's run list in blocks; FsReaderReadData hands it to the run
  // source's callbacks (RunSourceUseExtentLists reads it as it is). Null
  // for none.
  virtual ExtentList* GetExtentList(FsHandle* /*handle*/) { return nullptr; }
  // The device byte position of a file offset, -1 for none.
  virtual int64_t FsReaderOffsetToLba(FsHandle* handle, int64_t offset);
  virtual FilePlace FsReaderBlockToLba(FsHandle* handle, int64_t position);
  virtual RunValidity RunInfo(FsHandle* /*handle*/, int32_t length, bool /*flag1*/, bool /*flag2*/) {
    return RunValidity{0, length, 0};
  }
  virtual bool FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run);
  virtual FsStatus GetHandleStatus(FsHandle* /*handle*/) { return kFsOk; }
  // Reads count bytes at a file offset; flags as TransferCursor's.
  virtual FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                                  int32_t setId);
  virtual FsRead ReadBlock(FsHandle* handle, uint8_t* buffer, int64_t block, int32_t count, ReadOptions flags,
                           uint8_t byte, int32_t setId);
  virtual FsRead WriteData(FsHandle* /*handle*/, int32_t /*count*/, int64_t /*offset*/, const uint8_t* /*buffer*/,
                           ReadOptions /*flags*/, int32_t /*setId*/) {
    return FsRead{kFsNotSupported, 0, 0};
  }

  // The handle's other form of its data (such as raw encrypted bytes
  // against the decoded ones): whether it is on, whether the handle has one,
  // and switching it (the new state).
  virtual bool AltViewState(FsHandle* /*handle*/) { return true; }
  virtual bool OffersAltView(FsHandle* /*handle*/) { return false; }
  virtual bool ToggleAltView(FsHandle* /*handle*/) { return true; }

  // The disk editor's navigation over this volume; the base's shows the
  // whole device.
  virtual FsNavigator& Navigator();

  // The block number of the first block of the display grid (the cluster
  // map's first cluster).
  virtual int64_t RegionOrigin() { return 0; }
  // The file's run that holds device block p of the display grid; with a
  // list, the runs that overlap [windowStart, windowEnd) in grid blocks.
  virtual RegionHit RegionTable(FsHandle* handle, ExtentList* list, int64_t p, int64_t windowStart,
                                int64_t windowEnd);

  FsTypeCode type;
  DeviceObject* device;
  int32_t deviceSectorSize;
  RunSource runSource;
  bool negativePositions = false;  // runs stored as negative are used at their magnitude

 protected:
  // Whether a run position stored as negative may be used at its magnitude.
  bool UsesMagnitudes() const { return runSource.lenient || negativePositions; }

 private:
  std::unique_ptr<FsNavigator> plainNavigator_;  // made when first asked for
};

// RegionTable, then with a list the rest of the window up to windowEnd as
// one unallocated run.
RegionHit FsReaderReadToExtents(FsReader& reader, FsHandle* handle, ExtentList* list, int64_t p,
                                int64_t windowStart, int64_t windowEnd);

}  // namespace zova
