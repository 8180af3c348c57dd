#pragma once
// The input as the start of BIOS disk 80h of a headless machine (the rest of
// the disk reads as zeros), and a bounded walk over a volume's tree: for the
// targets that open a volume as the program opens a partition.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "base/dpmi.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/enumerate.h"
#include "device/layer.h"
#include "host/clock.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "volume/volume_tree_walk.h"

namespace zova::fuzz {

inline void RunOnImageDisk(const char* prefix, const uint8_t* data, size_t size, int64_t diskBytes,
                           const std::function<void(DeviceObject&)>& open) {
  static const std::filesystem::path image =
      std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(std::random_device{}()));
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::filesystem::resize_file(image, uintmax_t(diskBytes));
  }
  const std::string disk = image.string();
  const char* words[] = {"zova", "--headless", "--disk", disk.c_str()};
  MachineOptions options;
  std::string error;
  if (!ParseMachineOptions(4, words, options, error)) std::abort();
  ManualClock clock;
  Machine machine(options, clock, 0);
  if (!machine.attachDisks(error)) std::abort();
  DpmiUnitInit();
  ConvBuffersCreate();
  DevLayerInit();
  DeviceDescriptor d;
  if (DevDescribeUnit(d, DevInterface::Bios, kAccessChoiceAuto, 0x80, kDevFlagDefaults)) {
    if (DeviceObject* device = DevOpen(d)) {
      open(*device);
      DevClose(device);
    }
  }
  DevLayerDone();
  ConvBuffersFree();
}

// Hands the first maxFiles files of the tree to readOne.
template <class Volume>
void WalkFiles(Volume& volume, int maxFiles, const std::function<void(Volume&, VfsItemId)>& readOne) {
  int items = 0;
  VolumeWalkTree(volume, [&](const VolumeWalkEntry& e) {
    if (!e.folder && ++items <= maxFiles) readOne(volume, e.id);
  });
}

}  // namespace zova::fuzz
