// A ReFS volume from the input: the first byte chooses the format
// generation, cluster and page size and container shift, the rest is the volume image (clusters past
// it read as zeros). The tables are located as the module does, a reader is
// made on the record, and every row of the root directory table is opened
// as a file; cyclic trees, bad references and gapped pages must end in
// bounded time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fs/refs/refs_file.h"
#include "fs/refs/refs_module.h"
#include "fs/refs/refs_page_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zova;
  if (size < 2) return 0;
  RefsParams p;
  p.version3 = data[0] & 1;
  p.bytesPerSector = 512;
  p.clusterSize = p.version3 ? (data[0] & 2 ? 65536 : 4096) : 16384;
  p.pageSize = std::max<uint32_t>(p.clusterSize, 16384);
  // Damaged records: page sizes of 0 and 3000, a container shift from the input.
  if (data[0] & 4) p.pageSize = data[0] & 8 ? 3000 : 0;
  p.containerShift = uint8_t(data[0] >> 4);
  p.totalSectors = (size - 1 + 511) / 512;
  const std::span<const uint8_t> image(data + 1, size - 1);
  RefsMemorySource source(image);
  CopyState c0 = kCopyAbsent;
  CopyState c1 = kCopyAbsent;
  RefsVerifyParams(source, p, c0, c1);
  RefsReader reader(nullptr, p, DevIoFlags{}, std::make_unique<RefsMemorySource>(image));
  FsStatus s = kFsOk;
  const uint64_t root = RefsReaderLookupObject(reader.tables(), s, kRefsTableRootDir);
  if (root == 0) return 0;
  RefsPagePtr dir = RefsReaderReadPage(reader.tables(), nullptr, -2, s, kRefsNoPosition, root, kRefsTableRootDir);
  if (!dir) return 0;
  for (int32_t i = 0; i < dir->desc.rowCount; ++i) {
    RefsFileHandle h;
    RefsOpenRequest q;
    q.rowIndex = i;
    q.parentId = kRefsTableRootDir;
    q.linkPage = dir.get();
    RefsFileOpenFromRow(h, reader, q, *dir);
  }
  return 0;
}
