#pragma once
// The reader of an opened HFS+ or HFSX volume: the extents-overflow and
// catalog files opened as B-tree files, and every file of the volume served
// through handles whose run lists come from catalog records and, where a
// fork has more than eight extents, from the extents-overflow tree.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_params.h"
#include "volume/extent_list.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {

constexpr int32_t kHfsHandleNameUnits = 288;
constexpr size_t kHfsKeyHeadBytes = 8;

class HfsFileHandle : public FsHandle {
 public:
  uint32_t unitSize = 0;  // block size; a B-tree file's node size
  char16_t name[kHfsHandleNameUnits] = {};
  int32_t nameLength = 0;
  VfsItemId item{-1, -1};
  uint32_t cnid = 0;
  uint32_t parentCnid = 0;
  bool resourceFork = false;
  int64_t logicalSize = 0;
  int64_t totalBlocks = 0;
  ExtentList runs;  // fork blocks to volume blocks
  bool hasFork = false;
  FsStatus runStatus = kFsOk;
  uint8_t keyHead[kHfsKeyHeadBytes] = {};
  uint8_t fileRecord[kHfsFileRecordBytes] = {};  // as on disk; zero when none
  // A compressed file's data once expanded; served instead of the runs.
  bool expanded = false;
  int64_t expandedSize = 0;  // as the compression header states it
  std::vector<uint8_t> data;
  FsStatus dataStatus = kFsOk;
};

HfsFileHandle* AsHfsHandle(FsHandle* handle);

class HfsReader : public FsReader {
 public:
  HfsReader(DeviceObject* device, const HfsParams& params, ReadOptions flags = {});
  ~HfsReader() override;

  const HfsParams& params() const { return params_; }
  uint32_t blockSize() const { return params_.blockSize; }
  uint32_t extentsNodeSize() const { return extentsNodeSize_; }
  uint32_t catalogNodeSize() const { return catalogNodeSize_; }
  uint32_t catalogNodeCount() const { return catalogNodeCount_; }
  void SetCatalogNodeCount(uint32_t count) { catalogNodeCount_ = count; }
  HfsFileHandle& extentsHandle() { return extents_; }
  HfsFileHandle& catalogHandle() { return catalog_; }
  const HfsBtreeHeader& extentsHeader() const { return extentsHeader_; }
  const HfsBtreeHeader& catalogHeader() const { return catalogHeader_; }
  // The attributes tree, opened on first use; node size 0 when unusable.
  HfsFileHandle& attributesHandle();
  const HfsBtreeHeader& attributesHeader() { return attributesHandle(), attributesHeader_; }
  uint32_t attributesNodeSize() { return attributesHandle().unitSize; }
  CopyState catalogVerdict() const { return catalogVerdict_; }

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
  FsStatus GetHandleStatus(FsHandle* handle) override;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override;

  // Bytes of a handle's fork at a byte offset; the rest of the buffer zeroed
  // when the read is cut short.
  FsStatus ReadForkBytes(HfsFileHandle& handle, int64_t offset, std::span<uint8_t> buffer, ReadOptions flags);
  // A node of the catalog or extents tree by number.
  FsStatus ReadNode(HfsFileHandle& tree, uint32_t node, std::span<uint8_t> buffer, ReadOptions flags);
  HfsNodeReader NodeReader(HfsFileHandle& tree, ReadOptions flags);

 private:
  void OpenTree(HfsFileHandle& handle, uint32_t cnid, const HfsForkBytes& fork, ReadOptions flags,
                HfsBtreeHeader& header, uint32_t& nodeSize);

  HfsParams params_;
  CopyState catalogVerdict_ = kCopyAbsent;
  bool oldFormat_ = false;
  HfsFileHandle extents_;
  HfsFileHandle catalog_;
  HfsBtreeHeader extentsHeader_;
  HfsBtreeHeader catalogHeader_;
  HfsFileHandle attributes_;
  HfsBtreeHeader attributesHeader_;
  bool attributesOpen_ = false;
  uint32_t extentsNodeSize_ = 0;
  uint32_t catalogNodeSize_ = 0;
  uint32_t catalogNodeCount_ = 0;
};

// The item, CNID and read flags a handle is made with.
struct HfsHandleSource {
  VfsItemId item{-1, -1};
  uint32_t cnid = 0;
  ReadOptions flags;
  FsStatus runStatus = kFsOk;
};

// Fills the handle from a catalog record (key and data; may be empty) or
// bare fork data (80 bytes, may be null); parent 0 takes the key's.
void HfsHandleFromRecord(HfsFileHandle& handle, HfsReader& reader, const HfsHandleSource& source, bool resource,
                         const uint8_t* forkData, std::span<const uint8_t> record, uint32_t parent);
// Rebuilds the run list from fork data (null: no fork), looking up
// extents-overflow records past the first eight extents.
void HfsHandleLoadFork(HfsFileHandle& handle, HfsReader& reader, const uint8_t* forkData, ReadOptions flags,
                       bool resource);
// ref over the reader with a new handle filled from the record.
bool HfsFileRefFromRecord(HfsReader& reader, const HfsHandleSource& source, std::span<const uint8_t> record,
                          FileRef& ref);
// "HFSExtentsFile" … for the special CNIDs, else "File <cnid>".
int32_t HfsSpecialFileName(uint32_t cnid, char16_t* out, int32_t capacity);

// The records of one catalog folder, in key order.
class HfsFolderCursor {
 public:
  explicit HfsFolderCursor(HfsReader& reader, ReadOptions flags = {}) : reader_(reader), flags_(flags) {}
  // True when the cursor stands on the folder's first child; with an
  // expected parent the folder's thread must name it.
  bool Open(uint32_t folder, uint32_t expectedParent, FsStatus& status);
  bool Next(FsStatus& status);
  // The current record: key and data, up to its offset-table entry.
  std::span<const uint8_t> Record() const;
  uint32_t node() const { return pos_.node; }
  int32_t recordIndex() const { return pos_.record; }

 private:
  HfsReader& reader_;
  ReadOptions flags_;
  uint32_t folder_ = 0;
  std::vector<uint8_t> buffer_;
  HfsTreePos pos_;
  uint32_t offset_ = 0;
};

}  // namespace zova
