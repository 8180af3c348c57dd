#pragma once
// The reader of an opened Btrfs volume: the volume's parameters, the roots
// of its chunk tree, root tree and file-system tree, and the chunk map the
// volume builds. Files are BtrfsHandles: inline data is read out of the
// leaf that holds it, other data extent by extent, plain extents straight
// from the device, compressed ones decoded whole and then sliced.
#include <cstdint>
#include <memory>

#include "fs/btrfs/btrfs_block_cache.h"
#include "fs/btrfs/btrfs_chunk_map.h"
#include "fs/btrfs/btrfs_device_source.h"
#include "fs/btrfs/btrfs_handle.h"
#include "fs/btrfs/btrfs_mapper.h"
#include "fs/btrfs/btrfs_params.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {

class BtrfsReader : public FsReader {
 public:
  // Reads the roots; a root that cannot be read stays null and the reader
  // is made all the same.
  BtrfsReader(DeviceObject* device, const BtrfsParams& params);
  ~BtrfsReader() override;

  void SetRunMapping(bool enabled) override;
  void FreeHandle(FsHandle* handle) override;
  int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm,
                        bool emptyForWholeDevice) override;
  FsHandle* DuplicateHandle(FsHandle* handle) override;
  int64_t GetFileSize(FsHandle* handle, bool allocated) override;
  FsStatus GetHandleStatus(FsHandle* handle) override;
  int32_t GetBlockSize(FsHandle* handle) override;
  ExtentList* GetExtentList(FsHandle* handle) override;
  int64_t FsReaderOffsetToLba(FsHandle* handle, int64_t offset) override;
  FilePlace FsReaderBlockToLba(FsHandle* handle, int64_t position) override;
  bool FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) override;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override;

  // Tree 5 is the cached root; another tree's root is read through the
  // root tree.
  BtrfsNodeRef TreeRoot(uint64_t treeId);
  BtrfsVolumeAccess Access() { return {&source_, &params, chunkRoot, &chunkMap}; }
  BtrfsHandleContext HandleContext() { return {source_, params, mapper_.get(), runSource.unitSize, blockSize_}; }
  // Volume start + physical offset of the first copy, or -1.
  int64_t LogicalToDevicePos(uint64_t logical) { return BtrfsLogicalToDevicePos(params, mapper_.get(), logical); }
  BtrfsBlockSource& Source() { return source_; }

  BtrfsParams params;
  BtrfsNodeRef chunkRoot;
  BtrfsNodeRef rootTreeRoot;
  BtrfsNodeRef fsTreeRoot;  // tree 5, or the tree of the parameters' reference
  BtrfsChunkMap chunkMap;   // filled by the volume; used once complete
  int32_t bytesPerSector = 0;

 private:
  FsRead ReadInline(BtrfsHandle& h, int32_t count, int64_t offset, uint8_t* buffer);
  FsRead ReadExtents(BtrfsHandle& h, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags, int32_t setId);
  // n in: the bytes asked for; out: the bytes served.
  FsStatus ReadPiece(BtrfsHandle& h, int32_t index, int64_t pos, int64_t& n, uint8_t* out, ReadOptions flags,
                     int32_t setId);
  FsStatus Decode(BtrfsHandle& h, int32_t index, ReadOptions flags, int32_t setId);
  FsStatus DecodeInline(BtrfsHandle& h);

  BtrfsDeviceSource deviceSource_;
  BtrfsCachedSource source_;  // over deviceSource_
  std::unique_ptr<BtrfsChunkMapper> mapper_;
  uint32_t blockSize_ = 0;
};

// With a sector size: a sector view of the volume; with 0: a file of the
// reader, with a new, empty handle.
void BtrfsFileRefInit(FileRef& ref, DeviceObject* device, BtrfsReader* reader, int32_t sectorSize);

}  // namespace zova
