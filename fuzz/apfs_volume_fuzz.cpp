// An APFS container over bytes from the input, read as blocks of 4096 from
// position 0 (past the input's end zeros): the container superblock probed,
// the newest checkpoint searched, every volume of the object map listed and
// its trees opened; the file-system tree is walked from its first record to
// its end and sought for the records of ids 1 to 32, as the volume reads
// them. Index self-loops, level chains and object maps of any size must end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fs/apfs/apfs_module.h"
#include "fs/apfs/apfs_reader.h"

namespace {

using namespace zova;

constexpr uint32_t kSoughtIds = 32;
// No walk of a valid tree takes more steps than the input has entries.
constexpr uint64_t kMaxSteps = 1 << 20;

void WalkVolume(const ApfsDeviceRead& read, ApfsVolumeParams v) {
  ApfsVolumeTrees trees;
  ApfsVolumeOpenTrees(read, v, trees);
  if (!trees.omap || !trees.fsRoot) return;
  const ApfsChildReader child = trees.omap->VirtualChildReader(kApfsSubtypeFsTree, v.blockSize);
  const uint64_t limit = v.containerBlocks;
  ApfsTreeCursor cursor(trees.fsRoot, child, limit);
  uint64_t steps = 0;
  for (bool more = cursor.First(); more && steps < kMaxSteps; more = cursor.Next()) ++steps;
  for (uint64_t id = 1; id <= kSoughtIds; ++id) {
    ApfsTreeCursor c(trees.fsRoot, child, limit);
    c.Seek([id](std::span<const uint8_t> key) { return ApfsFsKeyOrder(key, id, 0); });
  }
  ApfsTreeCursor omap(trees.omap->root(), trees.omap->OmapChildReader(), limit);
  steps = 0;
  for (bool more = omap.First(); more && steps < kMaxSteps; more = omap.Next()) ++steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ApfsDeviceRead read = [data, size](int64_t at, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), 0);
    if (at >= 0 && uint64_t(at) < size) {
      const size_t n = std::min(out.size(), size - size_t(at));
      std::copy(data + at, data + at + n, out.begin());
    }
    return DevStatus(kDevOk);
  };
  std::vector<uint8_t> first(kApfsMaxBlockSize, 0);
  read(0, first);
  ApfsContainerParams record;
  VolumeProbe probe;
  if (!ApfsContainerProbe(first.data(), uint32_t(first.size()), &record, probe, true, 0)) return 0;
  // Reads stay inside the input and a little past it.
  record.blockCount = std::min<uint64_t>(record.blockCount, size / record.blockSize + 16);
  ApfsContainerEnumVolumes(record, read, true, [&](int32_t, const ApfsVolumeParams& v, const VolumeProbe&) {
    WalkVolume(read, v);
    return true;
  });
  return 0;
}
