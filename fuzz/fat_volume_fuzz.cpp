// A small FAT volume with mutated boot, FAT and directory sectors, opened
// as the program opens a partition and walked fully: every folder read,
// every file's data read, then the virtual file-system assembly and a second
// walk. Nothing may crash, loop or read outside the buffers. The input is
// the start of the volume; the rest of the disk reads as zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_volume.h"
#include "fuzz/fuzz_volume_disk.h"
#include "volume/file_ref.h"
#include "volume/volume_tree_walk.h"

namespace {

constexpr size_t kSector = 512;
constexpr size_t kMaxInput = 256 << 10;
constexpr int64_t kDiskBytes = 8 << 20;  // the disk the input starts
constexpr int32_t kReadBytes = 64 << 10;  // of each file
constexpr int kMaxItems = 4096;

void ReadSome(zova::FatVolume& volume, zova::VfsItemId id) {
  zova::FileRef ref;
  if (zova::VolumeWalkOpen(volume, id, ref)) {
    std::vector<uint8_t> buffer(kReadBytes);
    zova::FileRefReadData(ref, kReadBytes, buffer.data(), 0, zova::ReadOptions{}, 0);
  }
  zova::FileRefClose(ref);
}

void WalkAndRead(zova::FatVolume& volume) { zova::fuzz::WalkFiles<zova::FatVolume>(volume, kMaxItems, ReadSome); }

void OpenAndWalk(zova::DeviceObject& device, const uint8_t* boot) {
  zova::FatParams params;
  zova::VolumeProbe probe;
  zova::FatModule fat;
  zova::ExfatModule exfat;
  const bool found = fat.ProbeBootRecord(boot, kSector, &params, probe, zova::kProbeSlotPrimary, kSector, 0,
                                         zova::kDevOk) ||
                     exfat.ProbeBootRecord(boot, kSector, &params, probe, zova::kProbeSlotPrimary, kSector, 0,
                                           zova::kDevOk);
  if (!found) return;
  std::unique_ptr<zova::FsReader> reader = fat.CreateReader(device, &params);
  auto* fatReader = dynamic_cast<zova::FatReader*>(reader.get());
  if (!fatReader) return;
  zova::FatVolume volume(*fatReader);
  WalkAndRead(volume);
  zova::FatAssembleVfs(volume, zova::FatAssemblyChoice::kRescan);
  WalkAndRead(volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSector || size > kMaxInput) return 0;
  zova::fuzz::RunOnImageDisk("zova-fatvol-fuzz", data, size, kDiskBytes,
                             [&](zova::DeviceObject& device) { OpenAndWalk(device, data); });
  return 0;
}
