// A ReFS volume with mutated boot record, superblock, checkpoints, object,
// container and directory tables, opened as the program opens it (boot
// record probe, tables located, reader) and walked fully: every directory
// read, every file's data read, then the assembly (object table, every
// directory table, name records, hard links) and a second walk; then once
// more with the pages of the input found as the scanner finds them (the
// container map rebuilt from them, older and lost directory pages merged).
// Nothing may crash, loop or read outside the buffers. The input is the
// start of the volume; the rest of the disk reads as zeros.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/refs/refs_found_test_support.h"
#include "fs/refs/refs_module.h"
#include "fs/refs/refs_volume.h"
#include "fuzz/fuzz_volume_disk.h"
#include "volume/file_ref.h"
#include "volume/volume_tree_walk.h"

namespace {

constexpr size_t kMaxInput = 2 << 20;
constexpr int64_t kDiskBytes = 4 << 20;
constexpr int32_t kReadBytes = 64 << 10;
constexpr int kMaxItems = 4096;
constexpr uint32_t kBootBytes = 512;

void ReadSome(zova::RefsVolume& volume, zova::VfsItemId id) {
  zova::FileRef ref;
  if (zova::VolumeWalkOpen(volume, id, ref)) {
    std::vector<uint8_t> buffer(kReadBytes);
    zova::FileRefReadData(ref, kReadBytes, buffer.data(), 0, zova::ReadOptions{}, 0);
  }
  zova::FileRefClose(ref);
}

void WalkAndRead(zova::RefsVolume& volume) {
  zova::fuzz::WalkFiles<zova::RefsVolume>(volume, kMaxItems, ReadSome);
}

void OpenAndWalk(zova::DeviceObject& device, const uint8_t* data, size_t size) {
  if (size < kBootBytes) return;
  zova::RefsModule module;
  zova::RefsParams params;
  zova::VolumeProbe probe;
  if (!module.ProbeBootRecord(data, kBootBytes, &params, probe, zova::kProbeSlotPrimary, 512, 0, zova::kDevOk))
    return;
  std::unique_ptr<zova::FsReader> reader = module.CreateReader(device, &params);
  auto* refs = dynamic_cast<zova::RefsReader*>(reader.get());
  if (!refs) return;
  zova::RefsVolume volume(*refs);
  WalkAndRead(volume);
  volume.VolumeAssembleVfs(nullptr, zova::kAssembleUpdate | zova::kAssembleAllFound);
  WalkAndRead(volume);
  zova::refs_test::ClassifiedPages pages(std::span<const uint8_t>(data, size));
  zova::refs_test::ScanWithRefs scan(&pages);
  volume.customFlags = data[kBootBytes - 1] & 7;
  volume.VolumeAssembleVfs(nullptr, zova::kAssembleUpdate | zova::kAssembleAllFound);
  WalkAndRead(volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  zova::fuzz::RunOnImageDisk("zova-refsvol-fuzz", data, size, kDiskBytes,
                             [&](zova::DeviceObject& device) { OpenAndWalk(device, data, size); });
  return 0;
}
