#pragma once
// Test support: a device object over an image file, seen as BIOS disk 80h
// of a headless machine, as the program opens images; and patterned images
// whose every byte tells its position.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "device/device_layer_test_support.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "host/test_temp_folder.h"

namespace zova::test {

// The byte at a position of a patterned image.
inline uint8_t PatternByte(int64_t position) {
  const uint64_t x = uint64_t(position) * 0x9E3779B97F4A7C15ull;
  return uint8_t(x >> 56);
}

inline std::vector<uint8_t> PatternBytes(int64_t start, int64_t count) {
  std::vector<uint8_t> out(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out[size_t(i)] = PatternByte(start + i);
  return out;
}

class ImageDisk {
 public:
  ImageDisk(const std::filesystem::path& image, uint32_t sectorSize = 512)
      : machine_({image.string() + ",sector=" + std::to_string(sectorSize)}, "") {
    if (machine_.ok()) device_ = OpenBiosDisk(0x80);
  }
  DeviceObject* device() { return device_.get(); }

 private:
  ImageMachine machine_;
  DeviceLayerUp layer_;
  DevicePtr device_;
};

// A patterned image of the given size in a folder of its own.
class PatternDisk {
 public:
  explicit PatternDisk(int64_t bytes, uint32_t sectorSize = 512)
      : path_(Write(folder_, bytes)), disk_(path_, sectorSize) {}
  DeviceObject* device() { return disk_.device(); }

 private:
  static std::filesystem::path Write(const TempFolder& folder, int64_t bytes) {
    folder.WriteBytes("pattern.img", PatternBytes(0, bytes));
    return folder / "pattern.img";
  }
  TempFolder folder_;
  std::filesystem::path path_;
  ImageDisk disk_;
};

}  // namespace zova::test
