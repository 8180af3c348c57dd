// The ext structures from random bytes: the superblock with its verdict,
// placement, parameter record and the module's probe; a descriptor table
// with given and unknown hints; an inode against a neighbour, its inline-data
// attribute, and its block map or extent tree over a volume made of the
// bytes; directory blocks and entries, walked as a folder's. The walk must end within the blocks
// the volume has, its runs ascending and apart; a valid superblock must give
// sizes the reader can use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fs/ext/ext_block_list.h"
#include "fs/ext/ext_dir_check.h"
#include "fs/ext/ext_dir_entries.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_group.h"
#include "fs/ext/ext_inline.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_memory_source.h"
#include "fs/ext/ext_module.h"
#include "fs/ext/ext_params.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr size_t kMaxBytes = 1 << 20;
constexpr size_t kMaxDirBlock = 65536;  // the largest ext block
constexpr uint32_t kInodeCount = 4096;

void Superblock(std::span<const uint8_t> bytes) {
  zova::ExtSuperblock sb;
  if (!zova::ExtParseSuperblock(bytes, sb)) return;
  const zova::CopyState verdict = zova::ExtSuperblockTest(sb);
  zova::ExtPlacement place;
  const bool placed = zova::ExtSuperblockPlacement(sb, true, zova::kExtSuperblockOffset, place);
  zova::ExtParams p;
  zova::ExtParamsFromSuperblock(sb, place.start, place.backupPosition, verdict, zova::kCopyAbsent, p);
  if (verdict == zova::kCopyValid && sb.inodeCount != 0 && !zova::ExtParamsSizesValid(p)) std::abort();
  if (verdict == zova::kCopyValid && placed && p.smallestSize != place.size) std::abort();
  const uint32_t groups = zova::ExtGroupCount(p);
  for (uint32_t g : {0u, 1u, groups / 2, groups ? groups - 1 : 0}) zova::ExtGroupDescriptorPosition(g, p);
  zova::ExtInodePlace inode;
  zova::ExtInodeLocation(p, uint64_t(p.inodeCount), inode);
  // The partition search's probe, as the primary and as a backup copy.
  static zova::ExtModule module;
  for (int slot : {zova::kProbeSlotPrimary, zova::kProbeSlotCopy}) {
    zova::ExtParams probed{};
    zova::VolumeProbe probe;
    if (module.ProbeBootRecord(bytes.data(), uint32_t(bytes.size()), &probed, probe, slot, 512, 1024, zova::kDevOk) &&
        (probe.fsType != zova::kFsExt || !zova::CopyStateValid(slot == zova::kProbeSlotPrimary ? probe.primary : probe.copy)))
      std::abort();
  }
}

void Descriptors(std::span<const uint8_t> bytes, zova::fuzz::Input& in) {
  const uint32_t size = uint32_t(in.Byte()) * 8;
  zova::ExtDescriptorHints unknown;
  zova::ExtCheckGroupDescriptors(bytes, bytes.size() / 2, size, unknown);
  zova::ExtDescriptorHints given{uint32_t(1) << (in.Byte() % 20), uint32_t(1) << (in.Byte() % 8), in.Byte(), 0};
  zova::ExtCheckGroupDescriptors(bytes, bytes.size(), size, given);
}

void BlockList(std::span<const uint8_t> bytes, zova::fuzz::Input& in) {
  if (bytes.size() < 256) return;
  zova::ExtParams p{};
  p.blockSize = 1024u << (in.Byte() % 3);
  p.roCompatFeatures = in.Word();
  p.is64Bit = in.Byte() & 1;
  const uint64_t sizeLimit = in.Byte() % 2 ? 0 : uint64_t(in.Word()) * 100;
  zova::test::ExtMemorySource source(bytes);
  zova::ExtentList list;
  const zova::ExtBlockListResult r = zova::ExtBuildBlockList(source, p, bytes.first(256), sizeLimit, list);
  if (uint64_t(source.reads) > bytes.size() / p.blockSize) std::abort();
  int64_t end = 0;
  for (const zova::ExtentEntry& e : list.items) {
    if (e.Length() < 1 || e.filePos < end) std::abort();
    end = e.FileEnd();
  }
  if (!r.mapped && !list.items.empty()) std::abort();
  zova::ExtCheckInode(in.Byte() % 2 ? p.blockSize : 0, bytes.first(256), bytes.subspan(128, 128), in.Byte() & 1);
  const std::span<const uint8_t> tail = zova::ExtInlineDataTail(bytes.first(256));
  if (!tail.empty() && (tail.data() < bytes.data() || tail.data() + tail.size() > bytes.data() + 256)) std::abort();
}

void Directory(std::span<const uint8_t> bytes, zova::fuzz::Input& in) {
  uint32_t dot = in.Byte(), dotDot = 0;
  zova::ExtCheckDirBlock(bytes, in.Byte() % 2 ? bytes.size() : 0, bytes.size(), dot, dotDot);
  for (size_t at = 0; at + zova::kExtDirEntryHeaderBytes <= bytes.size(); at += 4 + in.Byte())
    zova::ExtDirEntryPlausible(bytes.subspan(at), bytes.size() - at);
  // The walk over the block as a folder's, without an inode count and with
  // the fixtures' 4,096: every entry inside it, and no name that can break
  // a line.
  const std::span<const uint8_t> block = bytes.first(std::min<size_t>(bytes.size(), kMaxDirBlock));
  for (const uint32_t inodeCount : {0u, kInodeCount})
    zova::ExtWalkDirBlock(block, inodeCount, [&](const zova::ExtDirEntry& e) {
      if (e.offset + zova::kExtDirEntryHeaderBytes > block.size()) std::abort();
      if (!e.damaged && inodeCount && e.inode > inodeCount) std::abort();
      char16_t name[zova::kExtNameUnits + 1];
      const int32_t n = zova::ExtReadDirEntryName(block, e, name);
      for (int32_t i = 0; i < n; ++i)
        if (name[i] < 0x20 || name[i] == 0x7F) std::abort();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > kMaxBytes) return 0;
  zova::fuzz::Input in(data, 8);
  const std::span<const uint8_t> bytes(data + 8, size - 8);
  Superblock(bytes);
  Descriptors(bytes, in);
  BlockList(bytes, in);
  Directory(bytes, in);
  return 0;
}
