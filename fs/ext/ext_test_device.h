#pragma once
// Test support: an ext volume of an image file opened as the program opens
// it: a disk of a headless machine, the superblock probed by the ext module,
// the reader the module creates; and files read through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/transfer.h"
#include "fs/ext/ext_module.h"
#include "fs/ext/ext_nav.h"
#include "fs/ext/ext_test_volume.h"
#include "volume/test_device.h"

namespace zova::test {

class ExtDeviceVolume {
 public:
  // The volume at byte start of the image file.
  ExtDeviceVolume(const std::filesystem::path& image, int64_t start) : disk_(image) {
    DeviceObject* device = disk_.device();
    if (!device) return;
    std::vector<uint8_t> head(kExtSuperblockBytes);
    DevReadWrite(*device, head.data(), uint32_t(head.size()), start + kExtSuperblockOffset, nullptr, kIoNone, 0);
    VolumeProbe probe;
    if (!module_.ProbeBootRecord(head.data(), uint32_t(head.size()), &params_, probe, kProbeSlotPrimary,
                                 device->blockSize, start + kExtSuperblockOffset, kDevOk))
      return;
    std::unique_ptr<FsReader> reader = module_.CreateReader(*device, &params_);
    reader_.reset(static_cast<ExtReaderNav*>(reader.release()));
  }

  DeviceObject* device() { return disk_.device(); }
  ExtReaderNav* reader() { return reader_.get(); }
  ExtModule& module() { return module_; }
  const ExtParams& params() const { return params_; }

  // Inode n opened as a file.
  bool Open(int64_t n, FileRef& ref) {
    std::vector<uint8_t> inode(params_.inodeSize);
    const ExtInodeRead read = ExtReadInode(*reader_, n, inode, ExtIo{});
    return read.ok && ExtOpenInodeFileRef(*reader_, n, nullptr, inode, read.position, read.status, ExtIo{}, ref);
  }

  struct Content {
    std::vector<uint8_t> bytes;
    FsStatus status = kFsOk;  // the first status a read gave
  };

  // The whole file in reads of chunk bytes.
  static Content ReadAll(const FileRef& ref, int32_t chunk = 65536, ReadOptions flags = {}) {
    Content c;
    const int64_t size = FileRefGetSize(ref, false);
    c.bytes.resize(size_t(size));
    for (int64_t at = 0; at < size; at += chunk) {
      const int32_t n = int32_t(std::min<int64_t>(chunk, size - at));
      const FsRead r = FileRefReadData(ref, n, c.bytes.data() + at, at, flags, 0);
      if (c.status == kFsOk) c.status = r.status;
      if (r.done != n && c.status == kFsOk) c.status = kFsIoError;
    }
    return c;
  }

 private:
  ImageDisk disk_;
  ExtModule module_;
  ExtParams params_{};
  std::unique_ptr<ExtReaderNav> reader_;
};

}  // namespace zova::test
