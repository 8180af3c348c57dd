/*
 * Works out how many sectors one request may carry and how large sequential chunks are. The byte
 * limit comes from the access method and options, is turned into whole sectors, and then cuts down
 * the sectors that fit the buffer size in the I/O parameters. DevTransferChunkBytes goes its own
 * way, from the read-ahead capacity and the jump settings.
 */
#include "device/transfer_size.h"

#include <algorithm>

#include "device/conv_buffers.h"
#include "device/dma_prd.h"

namespace zova {
namespace {

constexpr uint32_t kGiB = 0x40000000;
constexpr uint32_t kAtaSectorCount = 256;
constexpr uint32_t kConvLimit = 65536;
constexpr uint32_t kDefaultBufferBytes = 0x200000;

// A DMA request must fit the bytes the DMA tables cover; without tables the
// command layer refuses DMA and the retries go by PIO.
uint32_t DmaBound(uint16_t options, uint32_t limit) {
  const DmaTables& t = DmaState();
  return (options & kDevOptionDma) && t.ready ? std::min(limit, t.totalBytes) : limit;
}

}  // namespace

uint32_t DescTransferLimitBytes(DevAccessMethod method, uint16_t options, uint32_t bytesPerSector) {
  switch (method) {
    case DevAccessMethod::AtaDirect:
      return DmaBound(options, (options & kDevOptionLba48) ? kGiB : kAtaSectorCount * bytesPerSector);
    case DevAccessMethod::AtapiDirect:
      return DmaBound(options, kAtaSectorCount * bytesPerSector);
    case DevAccessMethod::BiosChs:
    case DevAccessMethod::BiosExtended:
    case DevAccessMethod::DosAbsolute:
    case DevAccessMethod::DosFat32:
    case DevAccessMethod::Aspi:
    case DevAccessMethod::Mscdex:
      return std::min(ConvBuffers().primary.size, kConvLimit);
    case DevAccessMethod::ImageFile:
      return kGiB;
  }
  return 0;
}

uint32_t DescTransferLimitSectors(const DeviceDescriptor& d, uint32_t wanted) {
  const uint32_t bps = d.geometry.bytesPerSector;
  if (bps == 0) return 0;
  // Rounds down to whole sectors, so a limit smaller than one sector gives 0.
  return std::min(DescTransferLimitBytes(d.accessMethod, d.options, bps) / bps, wanted);
}

uint32_t DevTransferSectors(const DeviceObject* device, const DeviceDescriptor* d, const IoParams* params) {
  if (!d) d = &device->descriptor;
  if (!params) params = &d->ioParams;
  int32_t bufferBytes = params->bufferBytes;
  // With another descriptor and no params given, the device's own buffer size still counts.
  if (device && params == &d->ioParams) bufferBytes = device->descriptor.ioParams.bufferBytes;
  // Zero or less selects the default: 0x200000 bytes at 512 a sector are 4096 sectors, which
  // direct ATA access without LBA48 cuts to 256.
  const uint32_t bytes = bufferBytes > 0 ? uint32_t(bufferBytes) : kDefaultBufferBytes;
  const uint32_t bps = std::max<uint32_t>(d->geometry.bytesPerSector, 1);
  return DescTransferLimitSectors(*d, std::max<uint32_t>(bytes / bps, 1));
}

uint32_t DevIoChunkSectors(const DeviceObject& device) { return DevTransferSectors(&device, nullptr, nullptr); }

uint32_t DevTransferChunkBytes(const DeviceObject& device, uint32_t unitBytes) {
  const uint32_t bs = device.blockSize;
  uint32_t b = unitBytes > bs ? (unitBytes + bs - 1) / bs : 1;
  const uint32_t stripe = uint32_t(device.raidSet.stripe);
  const auto power = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (IsCompositeDevice(device) && power(b) && power(stripe)) b = std::max(b, stripe);
  // The units that fit below the capacity, at least one: capacity 128 with b 8 gives 127 / 8 = 15
  // units, or 120 sectors.
  uint32_t n = std::max<uint32_t>((device.readAhead.capacity - 1) / b, 1);
  const IoParams& p = device.descriptor.ioParams;
  // A longer jump with jumpReturn raises the chunk to cover it in whole units: 1001 sectors with b
  // 8 give 126 units, or 1008 sectors.
  if (p.jumpSectors >= 0 && uint64_t(p.jumpSectors) > uint64_t(b) * n && p.jumpReturn)
    n = (uint32_t(p.jumpSectors) + b - 1) / b;
  return b * bs * n;
}

}  // namespace zova
