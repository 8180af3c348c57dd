#pragma once
// Test support: device objects over the disks and files of an ImageMachine,
// closed when the pointer goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "device/bios_backend.h"
#include "device/device.h"
#include "device/run_guarded.h"
#include "device/transfer.h"

namespace zova::test {

struct DeviceCloser {
  void operator()(DeviceObject* d) const { DevClose(d); }
};
using DevicePtr = std::unique_ptr<DeviceObject, DeviceCloser>;

constexpr uint16_t kWriteAllowed = kDevOptionWriteAllowed;

// A BIOS disk through the extensions; options as the device dialog left them.
inline DevicePtr OpenBiosDisk(uint8_t drive, uint16_t options = 0, const IoParams& params = {}) {
  DeviceIdentity id;
  EXPECT_TRUE(BiosGetExtParams(drive, id));
  DeviceDescriptor d;
  d.interface = DevInterface::Bios;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.backendUnit = drive;
  d.isPhysicalDevice = 1;
  d.geometry.bytesPerSector = id.bytesPerSector;
  d.geometry.totalSectors = id.totalSectors;
  d.identification = id;
  d.ioParams = params;
  d.options = options;
  return DevicePtr(DevOpen(d));
}

// An image file by DOS path, read-write when the options allow writing.
inline DevicePtr OpenImageFile(const char* dosPath, int64_t sizeBytes, uint16_t options = 0) {
  const uint16_t mode = (options & kDevOptionWriteAllowed) ? kDosModeReadWrite : kDosModeRead;
  const int handle = DosOpenRead(dosPath, mode);
  EXPECT_GE(handle, 0) << dosPath;
  if (handle < 0) return nullptr;
  DeviceDescriptor d;
  d.accessMethod = DevAccessMethod::ImageFile;
  d.imageHandle = uint16_t(handle);
  d.options = options;
  d.geometry.bytesPerSector = 512;
  d.geometry.totalSectors = (sizeBytes + 511) / 512;
  d.geometry.lastSectorBytes = uint32_t(sizeBytes % 512);
  EXPECT_TRUE(DescRefCounterNew(d));
  return DevicePtr(DevOpen(d));
}

// Reads bytes bytes from position 0 in pieces, inside one device operation
// (so the error policy's scope holds across pieces); every piece must be
// consumed whole. first: the status of the first piece that was not OK.
inline std::vector<uint8_t> ReadWholeDevice(DeviceObject& dev, size_t bytes, uint32_t piece, DevStatus& first) {
  DevOpBegin(dev);
  std::vector<uint8_t> got(bytes, 0xEE);
  first = kDevOk;
  for (size_t at = 0; at < got.size(); at += piece) {
    const uint32_t n = uint32_t(std::min<size_t>(piece, got.size() - at));
    uint32_t done = 0;
    const DevStatus s = DevReadWrite(dev, got.data() + at, n, int64_t(at), &done, kIoNone, 0);
    EXPECT_EQ(done, n);
    if (first == kDevOk) first = s;
  }
  DevOpEnd(dev);
  return got;
}

}  // namespace zova::test
