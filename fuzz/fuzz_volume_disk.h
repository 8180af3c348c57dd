#pragma once
// The input as the start of BIOS disk 80h of a headless machine made once
// (the rest of the disk reads as zeros), and a bounded walk over a volume's
// tree: for the targets that open a volume as the program opens a partition.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/dpmi.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "device/layer.h"
#include "host/clock.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "volume/volume_settings.h"
#include "volume/volume_tree_walk.h"

namespace zova::fuzz {

// A read-ahead window of a few sectors and an item cache of a few slots:
// the engine's paths are the same (the cache evicts sooner), and the
// defaults (a megabyte of read-ahead, 2048 cache slots) would be cleared
// and freed again for every input.
constexpr uint32_t kFuzzReadAheadBytes = 16 << 10;
constexpr int32_t kFuzzItemCacheSlots = 64;

// One headless machine for the whole run, whose disk 80h is an image file
// of a fixed size: each input is written over the file's start, and what
// the previous input left past it is cleared, so that the rest of the disk
// reads as zeros without a machine or a file made per input.
class ImageDiskMachine {
 public:
  ImageDiskMachine(const char* prefix, int64_t diskBytes)
      : image_(std::filesystem::temp_directory_path() /
               (std::string(prefix) + "-" + std::to_string(std::random_device{}()))) {
    { std::ofstream create(image_, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(image_, uintmax_t(diskBytes));
    const std::string disk = image_.string();
    const char* words[] = {"zova", "--headless", "--disk", disk.c_str()};
    std::string error;
    if (!ParseMachineOptions(4, words, options_, error)) std::abort();
    machine_ = std::make_unique<Machine>(options_, clock_, 0);
    if (!machine_->attachDisks(error)) std::abort();
    DpmiUnitInit();
    ConvBuffersCreate();
    DevSettings().readAheadBytes = kFuzzReadAheadBytes;
    VolSettings().fileCacheSize = kFuzzItemCacheSlots;
  }
  ~ImageDiskMachine() {
    ConvBuffersFree();
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove(image_, ec);
  }
  ImageDiskMachine(const ImageDiskMachine&) = delete;
  ImageDiskMachine& operator=(const ImageDiskMachine&) = delete;

  void Run(const uint8_t* data, size_t size, const std::function<void(DeviceObject&)>& open) {
    Place(data, size);
    DevLayerInit();
    DeviceDescriptor d;
    if (DevDescribeUnit(d, DevInterface::Bios, kAccessChoiceAuto, 0x80, kDevFlagDefaults)) {
      if (DeviceObject* device = DevOpen(d)) {
        open(*device);
        DevClose(device);
      }
    }
    DevLayerDone();
  }

 private:
  void Place(const uint8_t* data, size_t size) {
    std::fstream out(image_, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (placed_ > size) {
      const std::vector<char> zeros(placed_ - size, 0);
      out.write(zeros.data(), std::streamsize(zeros.size()));
    }
    placed_ = size;
  }

  std::filesystem::path image_;
  MachineOptions options_;
  ManualClock clock_;
  std::unique_ptr<Machine> machine_;
  size_t placed_ = 0;  // bytes of the last input on the disk
};

// The first caller's prefix and size hold for the run.
inline void RunOnImageDisk(const char* prefix, const uint8_t* data, size_t size, int64_t diskBytes,
                           const std::function<void(DeviceObject&)>& open) {
  static ImageDiskMachine machine(prefix, diskBytes);
  machine.Run(data, size, open);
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
