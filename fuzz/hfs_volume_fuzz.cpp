// An HFS+ volume with mutated header, B-tree nodes, catalog records and
// attributes, opened as the program opens it (header probe, catalog check,
// reader) and walked fully: every folder read, every file's data read (hard
// links, compressed files and resource forks included), then the assembly
// of extents, catalog and journal nodes and a second walk. Nothing may
// crash, loop or read outside the buffers. The input is the start of the
// volume; the rest of the disk reads as zeros.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/transfer.h"
#include "fs/hfs/hfs_module.h"
#include "fs/hfs/hfs_volume.h"
#include "fuzz/fuzz_volume_disk.h"
#include "volume/file_ref.h"
#include "volume/recovery_options.h"
#include "volume/volume_tree_walk.h"

namespace {

constexpr size_t kMaxInput = 256 << 10;
constexpr int64_t kDiskBytes = 8 << 20;
constexpr int32_t kReadBytes = 64 << 10;
constexpr int kMaxItems = 4096;

void ReadSome(zova::HfsVolume& volume, zova::VfsItemId id) {
  zova::FileRef ref;
  if (zova::VolumeWalkOpen(volume, id, ref)) {
    std::vector<uint8_t> buffer(kReadBytes);
    zova::FileRefReadData(ref, kReadBytes, buffer.data(), 0, zova::ReadOptions{}, 0);
    zova::RecoveryOptions o;
    o.fileRef = &ref;
    zova::ItemFileRecord entry;
    if (volume.FsVolumeNextExtraStream(o, true, &entry) && volume.FsVolumeOpenExtraStream(o))
      zova::FileRefReadData(ref, kReadBytes, buffer.data(), 0, zova::ReadOptions{}, 0);
  }
  zova::FileRefClose(ref);
}

void WalkAndRead(zova::HfsVolume& volume) { zova::fuzz::WalkFiles<zova::HfsVolume>(volume, kMaxItems, ReadSome); }

void OpenAndWalk(zova::DeviceObject& device, const uint8_t* data, size_t size) {
  if (size < size_t(zova::kHfsHeaderOffset) + zova::kHfsHeaderBytes) return;
  zova::HfsModule module;
  zova::HfsParams params;
  zova::VolumeProbe probe;
  if (!module.ProbeBootRecord(data + zova::kHfsHeaderOffset, zova::kHfsHeaderBytes, &params, probe,
                              zova::kProbeSlotPrimary, 512, zova::kHfsHeaderOffset, zova::kDevOk))
    return;
  const zova::HfsDeviceRead read = [&device](int64_t at, std::span<uint8_t> buffer) {
    return zova::DevReadWrite(device, buffer.data(), uint32_t(buffer.size()), at, nullptr, zova::kIoNone, 0);
  };
  zova::CopyState verdict = zova::kCopyAbsent;
  bool aborted = false;
  zova::HfsVerifyParams(read, 512, params, verdict, aborted);
  std::unique_ptr<zova::FsReader> reader = module.CreateReader(device, &params);
  auto* hfs = dynamic_cast<zova::HfsReaderNav*>(reader.get());
  if (!hfs) return;
  zova::HfsVolume volume(*hfs);
  WalkAndRead(volume);
  volume.VolumeAssembleVfs(nullptr, zova::kAssembleUpdate | zova::kAssembleAllFound);
  WalkAndRead(volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  zova::fuzz::RunOnImageDisk("zova-hfsvol-fuzz", data, size, kDiskBytes,
                             [&](zova::DeviceObject& device) { OpenAndWalk(device, data, size); });
  return 0;
}
