// APFS node parsing over bytes from the input: the input is one node block
// (cut or zero-filled to 4096 bytes, or 8192 when it is longer), parsed as a
// B-tree node of an object map and of a file-system tree; every entry the
// table of contents gives is decoded as each record kind (inode and its
// extended fields, directory record, sibling link, file extent, extended
// attribute) and as an object-map value. The input's tail also goes through
// the extended-field walk on its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/endian.h"
#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_records.h"

namespace {

using namespace zova;

void Decode(const ApfsEntry& e) {
  ApfsInode inode;
  ApfsDecodeInode(e.key, e.value, inode);
  ApfsInodeDateRange(inode);
  ApfsNamedRecord named;
  ApfsDecodeDirRecord(e.key, e.value, named);
  ApfsDecodeSiblingLink(e.key, e.value, named);
  ApfsSiblingParentId(e.value);
  ApfsExtent extent;
  ApfsDecodeExtent(e.key, e.value, extent);
  ApfsXattr xattr;
  ApfsDecodeXattr(e.key, e.value, xattr);
  ApfsOmapValueAddress(e.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t blockSize = size > 4096 ? 8192 : 4096;
  std::vector<uint8_t> block(blockSize, 0);
  std::copy(data, data + std::min(size, blockSize), block.begin());
  for (const uint32_t subtype : {kApfsSubtypeOmap, kApfsSubtypeFsTree}) {
    ApfsNode node;
    node.bytes = block;
    StoreLe32(node.bytes.data() + kApfsObjSubtype, subtype);
    if (!ApfsNodeParse(node)) continue;
    for (uint32_t i = 0; i < node.count && i < 4096; ++i)
      if (const std::optional<ApfsEntry> e = node.Entry(i)) Decode(*e);
  }
  ApfsInode inode;
  ApfsXfieldsDecode(std::span(data, size), inode);
  return 0;
}
