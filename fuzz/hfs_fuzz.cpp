// The HFS+ B-tree engine over bytes from the input: the first byte chooses
// the node size (512 to 4096) of a tree file that is the rest of the input,
// node 0 its header (its root, leaves, node count and links as the input
// says). Every node is classified with known and unknown sizes, walked
// record by record as a catalog and as an extents leaf, and searched by
// parent and by extent key; each record's key name and dates are read. The
// tree is searched for folders 1 to 32 and every one is walked to its end,
// then searched for extents of files 1 to 32; no walk may visit more nodes
// than the tree holds. The input also goes through the decmpfs expansion
// of both kinds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_decmpfs.h"

namespace {

using namespace zova;

constexpr uint32_t kFolders = 32;

void OneNode(const uint8_t* node, uint32_t nodeSize) {
  uint32_t size = 0;
  HfsCheckBtreeNode(node, nodeSize, size);
  size = nodeSize;
  HfsCheckBtreeNode(node, nodeSize, size);
  for (const bool extents : {false, true}) {
    HfsLeafIter it;
    if (!HfsLeafIterInit(node, nodeSize, extents, it)) continue;
    do {
      if (!HfsLeafIterValid(it)) continue;
      const std::span<const uint8_t> record(node + it.offset, it.tablePos - it.offset);
      char16_t name[256];
      HfsUnpackKeyName(record, name);
      const uint32_t keyEnd = 2 + (record[0] << 8 | record[1]);
      if (keyEnd < record.size()) HfsRecordDateRange(record.subspan(keyEnd));
    } while (HfsLeafIterNext(it));
  }
  uint32_t length = 0;
  HfsLeafRecordAt(node, nodeSize, false, length, 3);
  HfsLeafFindFolder(node, nodeSize, 2, length, 20);
  int32_t record = -1;
  FsStatus status = kFsOk;
  HfsNodeSearchParent(node, nodeSize, 2, record, status, 0);
  HfsNodeSearchParent(node, nodeSize, 1, record, status, 2);
  const HfsExtentSearchKey key{kHfsForkData, 20, 8};
  HfsNodeSearchExtentKey(node, nodeSize, key, record, status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t nodeSize = 512u << (data[0] % 4);
  std::vector<uint8_t> file(data + 1, data + size);
  file.resize(std::max<size_t>(nodeSize, (file.size() + nodeSize - 1) / nodeSize * nodeSize), 0);
  const uint32_t nodes = uint32_t(file.size() / nodeSize);
  for (uint32_t n = 0; n < nodes; ++n) OneNode(file.data() + size_t(n) * nodeSize, nodeSize);
  uint32_t reads = 0;
  const HfsNodeReader read = [&](uint32_t n, std::span<uint8_t> buffer) {
    ++reads;
    if (n >= nodes) return kFsNotMapped;
    std::copy_n(file.begin() + ptrdiff_t(n) * nodeSize, nodeSize, buffer.begin());
    return kFsOk;
  };
  HfsBtreeHeader header = HfsParseBtreeHeader(file);
  // The walks are bounded by the header's count; a count past the file
  // would only make the fuzzer slow.
  header.totalNodes = std::min(header.totalNodes, nodes);
  std::vector<uint8_t> buffer(nodeSize);
  for (uint32_t folder = 1; folder <= kFolders; ++folder) {
    for (const bool extents : {false, true}) {
      HfsTreePos pos;
      FsStatus status = kFsOk;
      const HfsExtentSearchKey key{kHfsForkData, folder, 0};
      reads = 0;
      for (uint32_t off = HfsBtreeSearch(read, header, buffer, folder, extents ? &key : nullptr, pos, status);
           off != 0; off = HfsBtreeNextRecord(read, header, buffer, folder, extents ? &key : nullptr, pos, status)) {
      }
      if (reads > 2 * header.totalNodes + 64) __builtin_trap();
    }
  }
  std::vector<uint8_t> out;
  const std::span<const uint8_t> input(data, size);
  HfsInflateInline(input, 1 << 16, out);
  HfsInflateResourceFork(input, 1 << 17, out);
  return 0;
}
