/*
 * Decides whether a file version read from a leaf adds to the versions already listed, and reads
 * the first extent block by which versions are told apart.
 */
#include "fs/apfs/apfs_file_versions.h"

#include "fs/apfs/apfs_records.h"

namespace zova {
namespace {

constexpr size_t kExtentLogical = 8;
constexpr size_t kExtentBlock = 8;
constexpr size_t kExtentRecordBytes = 16;

}  // namespace

ApfsVersionMerge ApfsMergeFileVersion(const std::vector<ApfsFileVersion>& known, const ApfsFileVersion& v,
                                      size_t& at) {
  for (size_t i = 0; i < known.size(); ++i) {
    const ApfsFileVersion& k = known[i];
    // A version with no first block is dropped if it has no block count either, or if a listed
    // version has a block: {0, 5} adds nothing to {900, 7}.
    const bool same = v.firstBlock == 0 ? v.blocks == 0 || k.firstBlock != 0
                                        : v.firstBlock == k.firstBlock && v.blocks == k.blocks;
    if (same) return ApfsVersionMerge::kDrop;
  }
  for (size_t i = 0; i < known.size(); ++i) {
    const ApfsFileVersion& k = known[i];
    if (k.firstBlock == 0 && (k.blocks == 0 || v.firstBlock != 0) && k.marks == v.marks) {
      // Set only for kComplete; the other results leave the caller's at untouched.
      at = i;
      return ApfsVersionMerge::kComplete;
    }
  }
  return ApfsVersionMerge::kAdd;
}

uint64_t ApfsFirstExtentBlock(const ApfsNode& leaf, uint32_t index, uint64_t id) {
  for (uint32_t i = index + 1; i < leaf.count; ++i) {
    const std::optional<ApfsEntry> e = leaf.Entry(i);
    if (!e) continue;
    // Records are sorted by id, then type, so another id or a later type ends the search.
    if (ApfsKeyOid(e->key) != id || ApfsKeyType(e->key) > kApfsRecExtent) return 0;
    if (ApfsKeyType(e->key) < kApfsRecExtent) continue;
    if (e->key.size() < kExtentRecordBytes || e->value.size() < kExtentRecordBytes) return 0;
    return LoadLe64(e->key.data() + kExtentLogical) == 0 ? LoadLe64(e->value.data() + kExtentBlock) : 0;
  }
  return 0;
}

}  // namespace zova
