#pragma once
// The reader of an opened ReFS volume: the object-table and container-table
// root pages read once, an optional container map, and every file served
// through handles filled from directory rows (refs_file.h) whose extent
// lists count in the volume's extent unit.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fs/refs/refs_page.h"
#include "fs/refs/refs_params.h"
#include "fs/refs/refs_source.h"
#include "fs/refs/refs_tree.h"
#include "volume/extent_list.h"
#include "volume/reader.h"

namespace zova {

constexpr int32_t kRefsHandleNameUnits = 256;

class RefsFileHandle : public FsHandle {
 public:
  bool valid = false;
  char16_t name[kRefsHandleNameUnits] = {};
  uint64_t nameRecordId = 0;
  uint8_t callerFlag = 0;
  uint64_t parentId = 0;  // the table the row was read from
  uint64_t objectId = 0;  // the entry's own, else the parent's
  uint64_t secondId = 0;
  int32_t rowIndex = -1;
  bool isSubdirectory = false;
  bool usable = false;
  bool isLink = false;
  uint64_t fileSize = 0;
  RefsPagePtr fileTable;  // null for subdirectories
  std::vector<uint64_t> visited;
  bool extentsLoaded = false;
  FsStatus extentStatus = kFsOk;
  ExtentList extents;  // file clusters to device clusters, in RefsExtentUnit
};

RefsFileHandle* AsRefsHandle(FsHandle* handle);

// A table page asked of the page loader.
struct RefsPageRequest {
  int32_t owner = -1;  // the node a technical record of the page goes under
  int32_t level = 0;   // -1 any
  RefsContainerCtx* ctx = nullptr;
  bool otherKinds = false;  // extent and other pages of a directory table
  bool mark = false;        // taken now: refused when taken before in this assembly
  bool live = false;        // reached through a live reference
  uint64_t cluster = 0;
  uint64_t tableId = 0;
};

// The page loader of the volume that owns a reader: a page where the scan
// found it once the volume knows the found pages, else from the device.
using RefsPageLoader = std::function<RefsPagePtr(const RefsPageRequest& request, FsStatus& status)>;

class RefsReader : public FsReader {
 public:
  // Reads through source when given (tests), else through the device.
  RefsReader(DeviceObject* device, const RefsParams& params, DevIoFlags flags = {},
             std::unique_ptr<RefsByteSource> source = nullptr);
  ~RefsReader() override;

  const RefsParams& params() const { return tables_.params; }
  const RefsTables& tables() const { return tables_; }
  RefsByteSource& source() { return *source_; }
  // Installs a container map built by the volume for containers of 2^shift
  // clusters; replaces the previous one. An object-table root that could
  // not be read before is read again through it.
  void SetContainerMap(std::vector<uint32_t> map, uint8_t shift);

  void SetRunMapping(bool enabled) override;
  void FreeHandle(FsHandle* handle) override;
  uint8_t HandleTypeFlags(FsHandle* handle) override;
  int32_t GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm,
                        bool emptyForWholeDevice) override;
  FsHandle* DuplicateHandle(FsHandle* handle) override;
  int64_t GetFileSize(FsHandle* handle, bool allocated) override;
  int32_t GetBlockSize(FsHandle* handle) override;
  ExtentList* GetExtentList(FsHandle* handle) override;

  // Set by the volume that owns the reader, for the pages of a file's
  // table; empty: they are read from the device.
  RefsPageLoader pageLoader;

 private:
  std::unique_ptr<RefsByteSource> source_;
  RefsTables tables_;
};

}  // namespace zova
