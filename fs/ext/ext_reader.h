#pragma once
// The reader of an opened ext2/3/4 volume: group descriptors and inodes found
// on the device, and file handles whose data lies in their inode (inline) or
// in the blocks of their run list. Holes and uninitialised extents read as
// zeros without an error.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/ext/ext_block_list.h"
#include "fs/ext/ext_params.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {

constexpr size_t kExtHandleInodeBytes = 156;  // the core and the start of the extra fields
constexpr int kExtHandleNameUnits = 256;
constexpr int32_t kExtViewDirectory = 133;  // the disk editor's ext directory template

// The flags and change set of the device reads of one request.
struct ExtIo {
  ReadOptions flags;
  int32_t setId = 0;
};

class ExtHandle : public FsHandle {
 public:
  bool damaged = false;  // the block list failed a check while it was built
  char16_t name[kExtHandleNameUnits] = {};  // empty when opened by number
  uint8_t inode[kExtHandleInodeBytes] = {};
  // Inline data past the block array, and where it lies in the inode.
  std::vector<uint8_t> inlineTail;
  int32_t inlineTailOffset = 0;
  FsStatus status = kFsOk;  // of reading the inode
  int32_t inodeNumber = 0;
  int64_t inodePosition = -1;  // device byte position; -1 not known
  int64_t size = 0;
  int64_t blockCount = 0;
  bool directory = false;
  bool inlineData = false;  // the data lies in the inode
  ExtentList runs;  // empty for inline data
};

class ExtReader : public FsReader {
 public:
  ExtReader(DeviceObject* device, const ExtParams& params);

  const ExtParams& params() const { return params_; }
  CopyState verifyVerdict;

  void SetRunMapping(bool enabled) override;
  void FreeHandle(FsHandle* handle) override;
  uint8_t HandleTypeFlags(FsHandle* handle) override;
  int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm,
                        bool emptyForWholeDevice) override;
  FsHandle* DuplicateHandle(FsHandle* handle) override;
  int64_t GetFileSize(FsHandle* handle, bool allocated) override;
  int64_t FsReaderBlockCount(FsHandle* handle) override;
  int32_t GetBlockSize(FsHandle* handle) override;
  ExtentList* GetExtentList(FsHandle* handle) override;
  int64_t FsReaderOffsetToLba(FsHandle* handle, int64_t offset) override;
  FilePlace FsReaderBlockToLba(FsHandle* handle, int64_t position) override;
  bool FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) override;
  FsStatus GetHandleStatus(FsHandle* handle) override;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override;

 protected:
  ExtParams params_;
};

// The handle of an ext reader, or null.
ExtHandle* AsExtHandle(FsHandle* handle);

// Reads at most 64 bytes and the descriptor size of group's descriptor into
// buffer, zeroing the rest; 0x8005 (all zeros) for a group past the volume.
FsStatus ExtReadGroupDescriptor(ExtReader& reader, uint32_t group, std::span<uint8_t> buffer, const ExtIo& io);
// The group's inode-table block, -1 for none; status 0x8005 (the block still
// returned) when it lies past the volume.
int64_t ExtInodeTableBlock(ExtReader& reader, uint32_t group, const ExtIo& io, FsStatus& status);

struct ExtInodeAt {
  int64_t block = -1;  // of the volume; -1 none
  uint32_t offset = 0;  // in that block
  FsStatus status = kFsOk;
};

// Where inode n (from 1) lies; block -1 with 0x8005 for a number outside the
// volume.
ExtInodeAt ExtInodePosition(ExtReader& reader, int64_t n, const ExtIo& io);

struct ExtInodeRead {
  bool ok = false;
  int64_t position = -1;  // device byte position of the inode
  FsStatus status = kFsOk;
};

// Reads at most the inode size of inode n into buffer, zeroing the rest.
ExtInodeRead ExtReadInode(ExtReader& reader, int64_t n, std::span<uint8_t> buffer, const ExtIo& io);

// The runs of a file through the reader's run source.
ExtBlockListResult ExtReaderBuildBlockList(ExtReader& reader, ExtentList& list, std::span<const uint8_t> inode,
                                           uint64_t sizeLimit, const ExtIo& io);

// ref over reader with handle, or a new empty ext handle; with unit > 0 the
// whole volume in sectors of unit bytes (the record navigation's file).
void ExtFileRefInit(FileRef& ref, DeviceObject* device, ExtReader* reader, FsHandle* handle, int32_t unit = 0);

// Opens inode n, whose bytes (the whole inode as read) and read status are
// given, as a file of ref; name may be null (opened by number).
bool ExtOpenInodeFileRef(ExtReader& reader, int64_t n, const char16_t* name, std::span<const uint8_t> inode,
                         int64_t inodePosition, FsStatus status, const ExtIo& io, FileRef& ref);

}  // namespace zova
