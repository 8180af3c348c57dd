// A small FAT volume with mutated boot, FAT and directory sectors, opened
// as the program opens a partition and walked fully: every folder read,
// every file's data read, then the virtual file-system assembly and a second
// walk. Nothing may crash, loop or read outside the buffers. The input is
// the start of the volume; the rest of the disk reads as zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/dpmi.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/enumerate.h"
#include "device/layer.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_volume.h"
#include "host/clock.h"
#include "host/machine.h"
#include "host/machine_options.h"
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

void WalkAndRead(zova::FatVolume& volume) {
  int items = 0;
  zova::VolumeWalkTree(volume, [&](const zova::VolumeWalkEntry& e) {
    if (!e.folder && ++items <= kMaxItems) ReadSome(volume, e.id);
  });
}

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
  static const std::filesystem::path image =
      std::filesystem::temp_directory_path() / ("zova-fatvol-fuzz-" + std::to_string(std::random_device{}()));
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::filesystem::resize_file(image, kDiskBytes);
  }
  const std::string disk = image.string();
  const char* words[] = {"zova", "--headless", "--disk", disk.c_str()};
  zova::MachineOptions options;
  std::string error;
  if (!zova::ParseMachineOptions(4, words, options, error)) std::abort();
  zova::ManualClock clock;
  zova::Machine machine(options, clock, 0);
  if (!machine.attachDisks(error)) std::abort();
  zova::DpmiUnitInit();
  zova::ConvBuffersCreate();
  zova::DevLayerInit();
  zova::DeviceDescriptor d;
  if (zova::DevDescribeUnit(d, zova::DevInterface::Bios, zova::kAccessChoiceAuto, 0x80, zova::kDevFlagDefaults)) {
    if (zova::DeviceObject* device = zova::DevOpen(d)) {
      OpenAndWalk(*device, data);
      zova::DevClose(device);
    }
  }
  zova::DevLayerDone();
  zova::ConvBuffersFree();
  return 0;
}
