// An APFS container over the input (blocks of 4096 from position 0, each
// re-summed so that mutations reach the parsers), opened as the program
// opens its first volume, with every B-tree node of the input found as the
// scanner finds it: the found-object folders opened one by one (object maps
// with the blocks they map, index nodes with their found children, leaves
// with their records), every row read and every file's data read; then once
// more after the assembly. Nothing may crash, loop or read outside the
// buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "fs/apfs/apfs_found_test_support.h"
#include "fs/apfs/apfs_module.h"
#include "fuzz/fuzz_volume_disk.h"
#include "volume/file_ref.h"
#include "volume/vfs_link.h"

namespace {

using namespace zova;

constexpr size_t kMaxInput = 1 << 20;
constexpr int64_t kDiskBytes = 2 << 20;
constexpr size_t kBlock = 4096;
constexpr int32_t kReadBytes = 16 << 10;
constexpr size_t kMaxNodes = 2048;

void ReadRow(FsVolume& volume, VfsItemId id) {
  VfsEntryRecord record;
  volume.VfsReadEntry(id, record, kVfsReadComplete, 0);
  FileRef ref;
  if (VolumeWalkOpen(volume, id, ref)) {
    std::vector<uint8_t> buffer(kReadBytes);
    FileRefReadData(ref, kReadBytes, buffer.data(), 0, ReadOptions{}, 0);
  }
  FileRefClose(ref);
}

// Opens the fragment folder and every found node below it, breadth first.
void BrowseFound(FsVolume& volume) {
  std::deque<int32_t> queue{kVfsFragmentsNode};
  std::set<int32_t> seen;
  while (!queue.empty() && seen.size() < kMaxNodes) {
    const int32_t node = queue.front();
    queue.pop_front();
    if (!seen.insert(node).second) continue;
    volume.VolumeVirtualNodeCommand(node);
    const int32_t target = VfsResolveAlias(volume, node);
    if (!volume.InRange(target)) continue;
    const VfsNodeRow& row = volume.Row(target);
    for (int32_t i = 0; i < row.entries.Count(); ++i) ReadRow(volume, VfsItemId{target, i});
    for (int32_t i = 0; i < row.children.Count(); ++i) {
      const int32_t child = row.children.At(i);
      ReadRow(volume, VfsItemId{child, kVfsNodeItem});
      const int32_t resolved = VfsResolveAlias(volume, child);
      if (volume.InRange(resolved) && volume.Node(resolved).key1 == kVfsKindFragments) queue.push_back(child);
    }
  }
}

void OpenAndBrowse(DeviceObject& device, const std::vector<uint8_t>& image) {
  const ApfsDeviceRead read = ApfsDeviceReader(device);
  std::vector<uint8_t> first(kApfsMinBlockSize, 0);
  std::copy_n(image.begin(), std::min(image.size(), first.size()), first.begin());
  ApfsContainerParams container{};
  VolumeProbe probe;
  if (!ApfsContainerProbe(first.data(), kApfsMinBlockSize, &container, probe, true, 0)) return;
  // Reads stay inside the input and a little past it.
  if (!ApfsBlockSizeValid(container.blockSize)) return;
  container.blockCount = std::min<uint64_t>(container.blockCount, image.size() / container.blockSize + 16);
  std::vector<ApfsVolumeParams> volumes;
  ApfsContainerEnumVolumes(container, read, true, [&](int32_t, const ApfsVolumeParams& v, const VolumeProbe&) {
    volumes.push_back(v);
    return true;
  });
  if (volumes.empty()) return;
  apfs_test::ImageNodes nodes(image);
  apfs_test::ScanWithApfs scan;
  scan.module = &nodes;
  ApfsVolumeModule module;
  std::unique_ptr<FsReader> reader = module.CreateReader(device, &volumes[0]);
  if (!reader) return;
  std::unique_ptr<FsVolume> volume = MakeApfsVolume(*reader);
  if (!volume) return;
  BrowseFound(*volume);
  volume->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound);
  BrowseFound(*volume);
  volume.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::vector<uint8_t> image(data, data + size);
  for (size_t at = 0; at + kBlock <= image.size(); at += kBlock) {
    const uint64_t sum = ApfsComputeChecksum(image.data() + at, kBlock);
    StoreLe64(image.data() + at, sum);
  }
  fuzz::RunOnImageDisk("zova-apfsfound-fuzz", image.data(), image.size(), kDiskBytes,
                       [&](DeviceObject& device) { OpenAndBrowse(device, image); });
  return 0;
}
