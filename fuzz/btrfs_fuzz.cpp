// The Btrfs engine over bytes from the input: the superblock test and probe
// with a system chunk array whose size field may claim more than 2048
// bytes; a small DUP volume of 1 KiB tree blocks taken from the input
// (bytenrs and checksums set right on request, so the walk gets past the
// checks) walked, searched, used as a chunk tree (and built into a chunk
// map), and read for an inode's items into a file handle; and every leaf
// item met parsed as directory entry, inode reference, inode, root, chunk
// and file extent item (inline bytes decoded as zlib, LZO and zstd). Item
// counts past the block, levels above 7, shared and cyclic pointers,
// striped and foreign-device chunks all come from the input; no walk may
// take more steps than the blocks can hold items, a handle's extents stay
// sorted and apart, and so do the chunk map's rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_block_read.h"
#include "fs/btrfs/btrfs_chunk.h"
#include "fs/btrfs/btrfs_chunk_walk.h"
#include "fs/btrfs/btrfs_decompress.h"
#include "fs/btrfs/btrfs_dir_iter.h"
#include "fs/btrfs/btrfs_extent.h"
#include "fs/btrfs/btrfs_handle.h"
#include "fs/btrfs/btrfs_items.h"
#include "fs/btrfs/btrfs_mapper.h"
#include "fs/btrfs/btrfs_path.h"
#include "fs/btrfs/btrfs_super.h"
#include "fs/btrfs/btrfs_test_volume.h"
#include "fuzz/fuzz_input.h"

namespace {

using zova::fuzz::Input;

constexpr uint32_t kBlock = 1024;
constexpr int kBlocks = 16;
constexpr uint64_t kLogical = 0x10000;
constexpr uint64_t kCopy0 = 0x10000;
constexpr uint64_t kCopy1 = 0x20000;
constexpr size_t kImageBytes = 0x30000;
constexpr size_t kMaxInput = 1 << 16;
// A walk enters each block once, and each step stands on an item or a
// pointer of it; blocks may start at any byte a pointer names, so the
// bound allows one for every eighth byte of the chunk, far below what
// re-walking shared children would take.
constexpr int kItemsPerBlock = (kBlock - zova::btrfs_node::kHeaderBytes) / zova::btrfs_node::kItemBytes;
constexpr int kMaxSteps = kBlocks * kBlock / 8 * kItemsPerBlock;

void Take(Input& in, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = in.Byte();
}

void Superblock(Input& in) {
  std::vector<uint8_t> sb(zova::kBtrfsSuperblockBytes);
  Take(in, sb.data(), 512);
  const uint8_t fix = in.Byte();
  if (fix & 1) {
    std::memcpy(sb.data() + zova::btrfs_super::kMagic, "_BHRfS_M", 8);
    zova::StoreLe32(sb.data() + zova::btrfs_super::kNodeSize, 1024u << (fix >> 5));
    zova::StoreLe32(sb.data() + zova::btrfs_super::kLeafSize, 1024u << (fix >> 5));
  }
  // The system chunk array: its size field and up to 2048 bytes.
  zova::StoreLe32(sb.data() + zova::btrfs_super::kSysChunkArraySize, in.Word() % 4096);
  Take(in, sb.data() + zova::btrfs_super::kSysChunkArray, in.Word() % (zova::kBtrfsSysChunkArrayMax + 1));
  if (fix & 2) zova::test::BtrfsSealBlock(sb);
  const uint32_t count = (fix & 4) ? 512 : zova::kBtrfsSuperblockBytes;
  bool primary = false;
  zova::BtrfsSuperblockTest(sb.data(), count, primary);
  zova::VolumeProbe probe;
  zova::BtrfsParams p;
  const int64_t position = (fix & 8) ? int64_t(zova::LoadLe64(sb.data() + zova::btrfs_super::kBytenr)) : 65536;
  zova::BtrfsProbeSuperblock(sb.data(), count, nullptr, probe, position, 0);
  if (!zova::BtrfsProbeSuperblock(sb.data(), count, &p, probe, position, 0)) return;
  zova::BtrfsChunkRow rows[zova::kBtrfsSysChunkRowsMax];
  const int n = zova::BtrfsSysChunkList(p.sysChunkArray, p.sysChunkArraySize, rows);
  for (int i = 0; i < n; ++i)
    for (uint32_t copy = 0; copy < 3; ++copy) {
      const uint64_t at = uint64_t(rows[i].logical) + uint64_t(rows[i].length) / 2;
      zova::BtrfsMapLogicalSys(p.sysChunkArray, p.sysChunkArraySize, p.deviceId, copy, at);
    }
}

void Items(const zova::BtrfsItem& it) {
  char16_t name[256];
  zova::BtrfsDirEntryParse(it.data, it.size, name, 255);
  int32_t index = -1;
  uint32_t left = it.size;
  zova::BtrfsDirEntryFind(it.data, index, left, it.key.offset);
  index = int32_t(it.key.type % 4);
  left = it.size;
  zova::BtrfsDirEntryFind(it.data, index, left, 0);
  zova::BtrfsInodeRefParse(it.data, it.size, name, 255);
  int64_t size = 0, nbytes = 0;
  zova::BtrfsInodeItemSizes(it.data, it.size, &size, &nbytes);
  zova::BtrfsTreeRef ref;
  zova::BtrfsRootItemRef(it.data, it.size, ref);
  zova::BtrfsChunkMapCopy(it.data, it.size, it.key.objectid & 3, uint32_t(it.key.offset & 3), it.key.offset);
  // File extents, and their inline bytes as each compressed form.
  zova::BtrfsFileExtent fe;
  if (zova::BtrfsFileExtentParse(it.data, it.size, fe) && fe.inlineData) {
    uint8_t out[2 * kBlock];
    const uint32_t n = uint32_t(std::min<uint64_t>(fe.ramBytes, sizeof out));
    zova::BtrfsDecompress(uint8_t(it.key.offset % 4), fe.inlineData, fe.inlineBytes, out, n, 512 << (it.key.type % 5));
  }
}

// The DUP volume: block n at logical kLogical + n KiB; copy 1 may differ.
struct Volume {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kImageBytes, 0);
  zova::BtrfsParams params;
};

Volume MakeVolume(Input& in) {
  Volume v;
  v.params.nodeSize = v.params.leafSize = kBlock;
  v.params.deviceId = in.Byte() & 3;
  const uint8_t array = in.Byte();
  if (array & 1) {
    v.params.sysChunkArraySize = in.Word();
    Take(in, v.params.sysChunkArray, std::min<uint32_t>(v.params.sysChunkArraySize, zova::kBtrfsSysChunkArrayMax));
  } else {
    v.params.sysChunkArraySize =
        zova::BtrfsBuildChunkEntry(v.params.sysChunkArray, kLogical, kBlocks * kBlock, kCopy0, kCopy1);
    if (array & 2) zova::StoreLe64(v.params.sysChunkArray + 17 + zova::btrfs_chunk::kType, in.Word());
  }
  for (int n = 0; n < kBlocks && !in.empty(); ++n) {
    std::vector<uint8_t> block(kBlock);
    const uint8_t flags = in.Byte();
    Take(in, block.data(), std::min<size_t>(kBlock, 64 + in.Word() % kBlock));
    if (flags & 1) zova::StoreLe64(block.data() + zova::btrfs_node::kBytenr, kLogical + n * kBlock);
    if (flags & 2) block[zova::btrfs_node::kLevel] %= 9;
    if (flags & 4) zova::test::BtrfsSealBlock(block);
    std::memcpy(v.bytes.data() + kCopy0 + n * kBlock, block.data(), kBlock);
    if (flags & 8) block[in.Byte() % kBlock] ^= 0x5A;
    std::memcpy(v.bytes.data() + kCopy1 + n * kBlock, block.data(), kBlock);
  }
  return v;
}

void Walk(zova::BtrfsTreePath& path) {
  int steps = 0;
  do {
    if (path.AtLeaf()) Items(path.item());
    if (++steps > kMaxSteps) __builtin_trap();
  } while (path.Step(true));
  path.Progress();
}

void Searches(Input& in, zova::BtrfsTreePath& path) {
  for (int i = 0; i < 4; ++i) {
    zova::BtrfsSearchKey key;
    const uint8_t flags = in.Byte();
    key.any = flags & 1;
    key.exact = flags & 2;
    key.atOrBefore = flags & 4;
    key.atOrAfter = flags & 8;
    key.ignoreOffset = flags & 16;
    key.objectid = in.Byte();
    key.type = in.Byte();
    key.offset = in.Word();
    if (!path.Search(key, !(flags & 32))) continue;
    int steps = 0;
    while (path.Next(true))
      if (++steps > kMaxSteps) __builtin_trap();
  }
}

void Handle(Input& in, zova::BtrfsBlockSource& source, const zova::BtrfsParams& params, zova::BtrfsChunkMapper& mapper,
            const zova::BtrfsNodeRef& root) {
  zova::BtrfsHandle h;
  const zova::BtrfsHandleContext context{source, params, &mapper, kBlock, 512};
  zova::BtrfsOpenRequest request;
  request.treeRoot = root;
  request.inode = in.Byte();
  request.wantName = true;
  char16_t name[256];
  zova::FsStatus status = zova::kFsOk;
  zova::BtrfsHandleOpen(h, context, request, name, 255, status);
  zova::BtrfsHandleName(h, name, 255, true);
  for (size_t i = 1; i < h.extents.size(); ++i)
    if (h.extents[i - 1].End() > h.extents[i].fileOffset) __builtin_trap();
  zova::BtrfsHandleRelease(h);
}

void Trees(Input& in) {
  Volume v = MakeVolume(in);
  zova::BtrfsMemorySource source(v.bytes);
  zova::FsStatus status = zova::kFsOk;
  zova::BtrfsBlockExpect any;
  any.bytenr = kLogical;
  const zova::BtrfsNodeRef root = zova::BtrfsReadTreeBlock(source, v.params, nullptr, any, status);
  if (!root) return;
  zova::BtrfsTreePath path(source, v.params, nullptr);
  if (path.Init(root)) {
    Walk(path);
    Searches(in, path);
  }
  // The same blocks as a chunk tree: file-system blocks mapped through it.
  zova::BtrfsChunkMapper mapper(source, v.params, root, nullptr);
  zova::BtrfsVolumeAccess access{&source, &v.params, root, nullptr};
  for (int i = 0; i < 4; ++i) mapper.Map(i & 1, kLogical + in.Word() * 16);
  // The chunk map an assembly builds from them: rows in order and apart.
  zova::BtrfsChunkMap map;
  zova::BtrfsBuildChunkMap(access, v.params.deviceId, map);
  for (size_t i = 1; i < map.rows.size(); ++i)
    if (__int128(map.rows[i].logical) < __int128(map.rows[i - 1].logical) + map.rows[i - 1].length) __builtin_trap();
  // The block as a found dev-tree leaf: second copies, never new rows.
  const size_t rows = map.rows.size();
  zova::BtrfsChunkMapAddDevLeaf(*root, v.params.deviceId, map);
  if (map.rows.size() != rows) __builtin_trap();
  zova::BtrfsChunkMapper mapped(source, v.params, root, &map);
  for (int i = 0; i < 4; ++i) mapped.Map(i & 1, kLogical + in.Word() * 16);
  Handle(in, source, v.params, mapper, root);
  zova::BtrfsDirList list;
  if (list.Open(access, root, in.Byte(), in.Byte(), status)) {
    int steps = 0;
    while (list.Next(status))
      if (++steps > kMaxSteps) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  Input in(data, size);
  if (in.Byte() & 1)
    Superblock(in);
  else
    Trees(in);
  return 0;
}
