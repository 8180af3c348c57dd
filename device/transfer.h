#pragma once
// The one way sectors leave a device object: split into sector pieces,
// served from the overlay and cache, or read physically through the
// read-ahead, retry and jump machinery.
#include <cstdint>
#include <utility>

#include "device/device.h"
#include "device/io_flags.h"

namespace zova {

constexpr uint8_t kPhysicalRead = 0;
constexpr uint8_t kPhysicalWrite = 1;

// buffer may be null (into the cache only); done and good are optional.
// Returns 0, the last error met, or kDevErrAborted.
DevStatus DevIo(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position, uint32_t* done,
                uint32_t* good, DevIoFlags flags, int32_t setId);
DevStatus DevReadWrite(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position, uint32_t* done,
                       DevIoFlags flags, int32_t setId);
// DevReadWrite that also tells how many of the bytes delivered, from the
// first on, are data read without error; the rest holds fillers. Asking for
// it changes nothing in how the read runs, unlike DevIo's good output.
DevStatus DevReadWriteClean(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position,
                            uint32_t* done, uint32_t& clean, DevIoFlags flags, int32_t setId);
// Sector -1 only reports an invalid sector.
DevStatus DevReadWriteSectors(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t sector,
                              uint32_t* done, uint32_t* good, DevIoFlags flags, int32_t setId);
// What sequential readers that only look at the data see of sectors from
// `sector` on, without copying it out: the first piece DevReadWriteSectors
// of `count` sectors would deliver, with the same effect on the cache and
// the device, and the same fillers.
struct DevSectorView {
  const uint8_t* data = nullptr;  // valid until the device's next request
  uint32_t sectors = 0;           // in the view, at most count
  uint32_t good = 0;              // of them, sectors of real data
  DevStatus status = kDevOk;
};
DevSectorView DevViewSectors(DeviceObject& device, int64_t sector, uint32_t count, DevIoFlags flags,
                             int32_t setId);

// While it stands, the device's reads into the caller's buffers say that
// other processors read those bytes next (workers examining them while this
// thread reads on): the data then bypasses this processor's cache.
// Without a device it does nothing.
class DevDataReaderScope {
 public:
  explicit DevDataReaderScope(DeviceObject* device)
      : device_(device),
        before_(device ? std::exchange(device->dataReader, MoveReader::kOtherThreads) : MoveReader::kThisThread) {}
  ~DevDataReaderScope() {
    if (device_) device_->dataReader = before_;
  }
  DevDataReaderScope(const DevDataReaderScope&) = delete;
  DevDataReaderScope& operator=(const DevDataReaderScope&) = delete;

 private:
  DeviceObject* device_;
  MoveReader before_;
};

// Whether more pieces of the same transfer follow a read piece.
enum class DevPiece : uint8_t { kLast, kMoreFollow };

// bytes is in/out.
DevStatus DevPhysicalIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t sector, uint8_t* data,
                        uint32_t offset, uint32_t& bytes, uint32_t& good, DevStatus& status, DevIoFlags flags,
                        int32_t setId, DevPiece piece = DevPiece::kLast);

}  // namespace zova
