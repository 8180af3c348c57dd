#pragma once
// A byte range of a device as one file ("sectors.bin"). Every device keeps
// one over the whole device, made on first use and freed when the device
// closes; open-file records over raw sectors share it and never free it.
#include <cstdint>

#include "volume/reader.h"

namespace zova {

constexpr int kSectorRangeNameUnits = 256;

class SectorRangeHandle : public FsHandle {
 public:
  int32_t unit = 0;  // block size in bytes
  int64_t start = 0;  // byte position on the device
  int64_t blockCount = 0;  // ceil(size / unit)
  int64_t size = 0;
  char16_t name[kSectorRangeNameUnits] = {};  // empty: GetHandleName makes one
};

class SectorRangeReader : public FsReader {
 public:
  explicit SectorRangeReader(DeviceObject* device) : FsReader(device, kFsRaw) {}

  int64_t VolumeSectorCount() override;
  BlockPosition FsReaderPositionToBlock(int64_t /*position*/) override { return BlockPosition{}; }
  int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm,
                        bool emptyForWholeDevice) override;
  FsHandle* DuplicateHandle(FsHandle* handle) override;
  ByteSpan GetVolumeExtentClamped(FsHandle* handle) override;
  int64_t GetFileSize(FsHandle* handle, bool allocated) override;
  int64_t FsReaderBlockCount(FsHandle* handle) override;
  int32_t GetBlockSize(FsHandle* handle) override;
  int64_t FsReaderOffsetToLba(FsHandle* handle, int64_t offset) override;
  FilePlace FsReaderBlockToLba(FsHandle* handle, int64_t position) override;
  bool FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) override;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override;
};

// The handle of a sector-range reader, or null.
SectorRangeHandle* AsSectorRange(FsHandle* handle);

// The device's whole-device reader, made when the device has none yet.
SectorRangeReader& WholeDeviceReader(DeviceObject& device);
// Null while the device has none.
const SectorRangeReader* FindWholeDeviceReader(const DeviceObject& device);

}  // namespace zova
