/*
 * Opens an image in a chain: the disk gives a device, the device a block reader, the probe the
 * container's parameters, the enumeration the volumes, and the first of these the reader and the
 * volume. The first step that fails ends the chain, so a test checks volume() for null before it
 * walks. Walk then maps paths to items, and Md5 takes an id that Walk returned.
 */
#pragma once
// Test support: an APFS container of an image file opened as fsdump opens
// it (container probe, the first volume it lists, reader, volume), and
// Fletcher-64 re-summing for patched copies of a fixture.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/hfs_refs_apfs/apfs_module.h"
#include "fs/hfs_refs_apfs/apfs_volume.h"
#include "fs/hfs_refs_apfs/hfs_test_volume.h"
#include "volume/test_device.h"
#include "volume/volume_tree_walk.h"

namespace zova::test {

// Stores the block's checksum, as a patched copy needs.
inline void ApfsReseal(uint8_t* block, size_t bytes) {
  // Runs after the last patch to the block: a later change would no longer match the stored sum.
  const uint64_t sum = ApfsComputeChecksum(block, bytes);
  // The sum goes low byte first into the block's first eight bytes.
  for (int i = 0; i < 8; ++i) block[i] = uint8_t(sum >> (8 * i));
}

class ApfsImageVolume {
 public:
  explicit ApfsImageVolume(const std::filesystem::path& image) : disk_(image, 512) {
    DeviceObject* device = disk_.device();
    if (!device) return;
    read_ = ApfsDeviceReader(*device);
    std::vector<uint8_t> sb(kApfsMaxBlockSize);
    DevReadWrite(*device, sb.data(), kApfsMinBlockSize, 0, nullptr, kIoNone, 0);
    VolumeProbe probe;
    if (!ApfsContainerProbe(sb.data(), kApfsMinBlockSize, &container_, probe, true, 0)) return;
    ApfsContainerEnumVolumes(container_, read_, true, [&](int32_t, const ApfsVolumeParams& v, const VolumeProbe&) {
      volumes_.push_back(v);
      return true;
    });
    if (volumes_.empty()) return;
    // Takes a pointer into volumes_, which is not changed after this.
    reader_ = module_.CreateReader(*device, &volumes_[0]);
    if (reader_) volume_ = MakeApfsVolume(*reader_);
  }
  // The volume holds a reference to the reader, so it goes first.
  ~ApfsImageVolume() {
    volume_.reset();
    reader_.reset();
  }

  DeviceObject* device() { return disk_.device(); }
  const ApfsContainerParams& container() const { return container_; }
  const std::vector<ApfsVolumeParams>& volumes() const { return volumes_; }
  ApfsVolume* volume() { return static_cast<ApfsVolume*>(volume_.get()); }
  ApfsReader* reader() { return static_cast<ApfsReader*>(reader_.get()); }
  const ApfsDeviceRead& read() const { return read_; }

  struct Item {
    VfsItemId id;
    bool folder = false;
    char state = '-';
    int64_t size = 0;
  };
  // Keyed by path: of several versions of one file just the last one walked stays. A test of
  // versions calls VolumeWalkTree itself.
  std::map<std::string, Item> Walk() {
    std::map<std::string, Item> items;
    VolumeWalkTree(*volume_, [&](const VolumeWalkEntry& e) {
      items[e.path] = Item{e.id, e.folder, e.state, e.record.size};
    });
    return items;
  }
  std::string Md5(VfsItemId id) {
    FileRef ref;
    if (!VolumeWalkOpen(*volume_, id, ref)) return "";
    const std::string md5 = HfsImageVolume::DataMd5(ref);
    FileRefClose(ref);
    return md5;
  }

 private:
  // Declared first and so destroyed last, after the objects that use its device.
  ImageDisk disk_;
  ApfsVolumeModule module_;
  ApfsDeviceRead read_;
  ApfsContainerParams container_{};
  std::vector<ApfsVolumeParams> volumes_;
  std::unique_ptr<FsReader> reader_;
  std::unique_ptr<FsVolume> volume_;
};

}  // namespace zova::test
