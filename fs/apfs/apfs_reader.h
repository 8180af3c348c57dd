#pragma once
// The reader of one opened APFS volume: the volume's object map and the
// root of its file-system tree, and every file served through an
// ApfsFileInfo handle whose run list comes from the file's extent records.
// Compressed files (decmpfs), the resource fork and a symbolic link's target
// come from the file's extended attributes.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_records.h"
#include "volume/extent_list.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {

// The object map and file-system root of a volume.
struct ApfsVolumeTrees {
  std::unique_ptr<ApfsObjectMap> omap;
  ApfsNodePtr fsRoot;
};
// Opens both trees; the record's root-tree id is filled in when it had none.
// The status of the first fault; 0x8003 for an encrypted volume.
FsStatus ApfsVolumeOpenTrees(const ApfsDeviceRead& read, ApfsVolumeParams& params, ApfsVolumeTrees& trees);

// Which data of a file a handle serves.
enum class ApfsStream : uint8_t { kData, kResourceFork };

// One file-system record, copied out of its node.
struct ApfsRecord {
  std::vector<uint8_t> key;
  std::vector<uint8_t> value;
  uint64_t block = 0;  // of the node that holds it
  uint32_t index = 0;
};
// The records of one object id in key order, from a tree other than the
// live one (an older or found tree group); the status of the first fault.
using ApfsRecordSource = std::function<FsStatus(uint64_t oid, std::vector<ApfsRecord>& out)>;

class ApfsFileInfo : public FsHandle {
 public:
  bool valid = false;
  uint64_t fileId = 0;
  uint64_t privateId = 0;
  ApfsStream stream = ApfsStream::kData;
  ApfsInode inode;
  bool inodeRead = false;
  char16_t name[kApfsNameUnits + 1] = {};
  int32_t nameLength = 0;
  int64_t dataSize = 0;
  int64_t allocatedSize = 0;
  bool irregular = false;  // extents overlap or do not reach the file's end
  ExtentList extents;      // file blocks to container blocks; holes read as zeros
  // Data made in memory (expanded, embedded or a link's target) served in
  // place of the extents.
  bool expanded = false;
  std::vector<uint8_t> data;
  FsStatus status = kFsOk;
  // Where the inode lies.
  uint64_t inodeBlock = 0;
  uint32_t inodeIndex = 0;
  // The resource fork the file has (0 bytes: none).
  int64_t resourceForkSize = 0;
  // Where the file's records come from when not from the live tree.
  ApfsRecordSource source;
};

ApfsFileInfo* AsApfsHandle(FsHandle* handle);

class ApfsReader : public FsReader {
 public:
  ApfsReader(DeviceObject* device, const ApfsVolumeParams& params);
  ~ApfsReader() override;

  const ApfsVolumeParams& params() const { return params_; }
  uint32_t blockSize() const { return params_.blockSize; }
  FsStatus treeStatus() const { return treeStatus_; }
  bool HasTrees() const { return trees_.omap && trees_.fsRoot; }
  ApfsObjectMap* omap() { return trees_.omap.get(); }
  const ApfsNodePtr& fsRoot() const { return trees_.fsRoot; }
  const ApfsDeviceRead& deviceRead() const { return read_; }
  // A cursor over the file-system tree (the tree must be open).
  ApfsTreeCursor FsCursor();
  // Positions the cursor on the first record of (oid, type); type 0 any.
  bool FsSeek(ApfsTreeCursor& cursor, uint64_t oid, uint32_t type);

  // Fills info for the file's data or resource fork from info.source, else
  // the live tree; false when its inode cannot be found (info.status says
  // why). Without wantData only the inode, the attributes and the sizes are
  // read.
  bool LoadFile(uint64_t fileId, ApfsStream stream, ApfsFileInfo& info, bool wantData = true);
  // A new handle for a file in ref.
  bool OpenFile(uint64_t fileId, ApfsStream stream, FileRef& ref);

  void SetRunMapping(bool enabled) override;
  void FreeHandle(FsHandle* handle) override;
  uint8_t HandleTypeFlags(FsHandle* handle) override;
  int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm,
                        bool emptyForWholeDevice) override;
  FsHandle* DuplicateHandle(FsHandle* handle) override;
  int64_t GetFileSize(FsHandle* handle, bool allocated) override;
  int32_t GetBlockSize(FsHandle* handle) override;
  ExtentList* GetExtentList(FsHandle* handle) override;
  FsStatus GetHandleStatus(FsHandle* handle) override;
  FsRead FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                          int32_t setId) override;

 private:
  // The records of oid with types first to last, in key order.
  FsStatus Collect(uint64_t oid, uint32_t first, uint32_t last, const ApfsRecordSource& source,
                   std::vector<ApfsRecord>& out);
  void LoadExtents(ApfsFileInfo& info, uint64_t streamId, int64_t size, const ApfsRecordSource& source);
  void LoadCompressed(ApfsFileInfo& info, std::span<const uint8_t> decmpfs, const ApfsXattr& resourceFork);
  FsStatus ReadStream(const ApfsXattr& attr, const ApfsRecordSource& source, std::vector<uint8_t>& out);

  ApfsVolumeParams params_;
  ApfsDeviceRead read_;
  ApfsVolumeTrees trees_;
  FsStatus treeStatus_ = kFsOk;
};

// "$F_%IX" of a file id.
int32_t ApfsFallbackName(uint64_t fileId, char16_t* out, int32_t capacity);

}  // namespace zova
