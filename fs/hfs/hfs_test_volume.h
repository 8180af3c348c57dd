/*
 * HfsImageVolume runs the opening steps in its constructor, each needing the one before, and keeps
 * the device, parameters, reader and volume together for a test. Walk and Md5 then work on the
 * opened volume: Walk yields item ids by path, and Md5 takes such an id and hashes the item's
 * data.
 */
#pragma once
// Test support: an HFS+ volume of an image file opened as the program opens
// it (header probe, catalog check, reader, volume), and its items walked as
// fsdump walks them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/digest.h"
#include "device/transfer.h"
#include "fs/common/volume_tree_test_support.h"
#include "fs/hfs/hfs_module.h"
#include "fs/hfs/hfs_volume.h"
#include "volume/test_device.h"
#include "volume/volume_tree_walk.h"

namespace zova::test {

// Holds the device by reference, so the returned function must not be used after the device is
// gone.
inline HfsDeviceRead DeviceReader(DeviceObject& device) {
  return [&device](int64_t at, std::span<uint8_t> buffer) {
    return DevReadWrite(device, buffer.data(), uint32_t(buffer.size()), at, nullptr, kIoNone, 0);
  };
}

class HfsImageVolume {
 public:
  // A failed step leaves volume_ null instead of throwing, so check volume() before calling Walk
  // or Md5. The start is the volume's byte position on the device.
  HfsImageVolume(const std::filesystem::path& image, int64_t start, uint32_t sectorSize = 512)
      : disk_(image, sectorSize) {
    DeviceObject* device = disk_.device();
    if (!device) return;
    std::vector<uint8_t> header(kHfsHeaderBytes);
    DevReadWrite(*device, header.data(), kHfsHeaderBytes, start + kHfsHeaderOffset, nullptr, kIoNone, 0);
    VolumeProbe probe;
    if (!module_.ProbeBootRecord(header.data(), kHfsHeaderBytes, &params_, probe, kProbeSlotPrimary, 512,
                                 start + kHfsHeaderOffset, kDevOk))
      return;
    CopyState verdict = kCopyAbsent;
    bool aborted = false;
    // Neither the verdict nor the abort flag is tested here; the reader is created whatever the
    // check finds.
    HfsVerifyParams(DeviceReader(*device), device->blockSize, params_, verdict, aborted);
    reader_ = module_.CreateReader(*device, &params_);
    if (reader_) volume_ = MakeHfsVolume(*reader_);
  }
  ~HfsImageVolume() {
    // The volume goes first because its destructor still clears a callback in the reader.
    volume_.reset();
    reader_.reset();
  }

  DeviceObject* device() { return disk_.device(); }
  const HfsParams& params() const { return params_; }
  // The cast holds because volume_ is only ever set from MakeHfsVolume.
  HfsVolume* volume() { return static_cast<HfsVolume*>(volume_.get()); }

  struct Item {
    VfsItemId id;
    bool folder = false;
    char state = '-';
    int64_t size = 0;
  };
  // Every item by its path ("/a/b", "$MetaData/…" below "/$MetaData").
  std::map<std::string, Item> Walk() {
    std::map<std::string, Item> items;
    VolumeWalkTree(*volume_, [&](const VolumeWalkEntry& e) {
      items[e.path] = Item{e.id, e.folder, e.state, e.record.size};
    });
    return items;
  }
  std::string Md5(VfsItemId id) {
    FileRef ref;
    // An item that cannot be opened gives an empty string, which no real digest equals.
    if (!VolumeWalkOpen(*volume_, id, ref)) return "";
    const std::string md5 = DataMd5(ref);
    FileRefClose(ref);
    return md5;
  }
  static std::string DataMd5(const FileRef& ref) { return FileRefMd5(ref); }

 private:
  ImageDisk disk_;
  HfsModule module_;
  HfsParams params_{};
  std::unique_ptr<FsReader> reader_;
  std::unique_ptr<FsVolume> volume_;
};

}  // namespace zova::test
