#pragma once
// Opening a ReFS file or directory from its directory row: the handle's
// ids and name, its embedded file table, the name record and data size
// found by walking that table, and the extent list gathered from the data
// attribute's extent table.
#include <cstdint>

#include "fs/refs/refs_reader.h"
#include "volume/file_ref.h"

namespace zova {

struct RefsOpenRequest {
  RefsContainerCtx* ctx = nullptr;  // null: a temporary one on the reader's container table
  bool wantName = true;
  bool wantExtents = true;
  uint8_t callerFlag = 1;
  int32_t rowIndex = -1;        // in the directory page
  uint64_t parentId = 0;        // the directory's table id
  int32_t subdirRow = -1;       // row of subdirPage holding the subdirectory's own table
  const RefsPage* subdirPage = nullptr;
  const RefsPage* linkPage = nullptr;  // the parent's table, for the link look-up
};

bool RefsFileOpenFromRow(RefsFileHandle& h, RefsReader& reader, const RefsOpenRequest& request,
                         const RefsPage& directory);
void RefsFileHandleClear(RefsFileHandle& h);
// ref over the reader with a new, empty handle.
void RefsFileRefInit(FileRef& ref, DeviceObject* device, RefsReader& reader, RefsFileHandle* handle);
// ref over the reader with a new handle that takes over a finished one;
// the source is left invalid.
bool RefsFileRefFromHandle(RefsFileHandle& source, RefsReader& reader, FileRef& ref);
// ref over the reader with a new handle filled from the directory row.
bool RefsFileRefOpenRow(RefsReader& reader, const RefsPage& directory, int32_t rowIndex, FileRef& ref,
                        uint8_t callerFlag, uint64_t parentId);

}  // namespace zova
