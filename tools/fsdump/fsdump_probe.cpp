#include <algorithm>

#include "device/device.h"
#include "device/transfer.h"
#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

constexpr uint32_t kFirstRead = 512;
// A module asking for more than this to judge its record is declined, as
// the partition search declines it.
constexpr uint32_t kMaxProbeBytes = 1024 * 1024;

DevStatus ReadAt(DeviceObject& device, std::vector<uint8_t>& buffer, int64_t position) {
  return DevReadWrite(device, buffer.data(), uint32_t(buffer.size()), position, nullptr, kIoNone, 0);
}

bool ProbeType(DeviceObject& device, FsModule& module, FsTypeCode type, int64_t position, DumpVolume& volume) {
  const int64_t header = position + FsHeaderOffset(type);
  if (header < 0 || header + kFirstRead > DevSizeBytes(device)) return false;
  std::vector<uint8_t> bytes(kFirstRead);
  DevStatus status = ReadAt(device, bytes, header);
  std::vector<uint8_t> params(module.paramsSize, 0);
  VolumeProbe probe;
  void* record = params.empty() ? nullptr : params.data();
  bool found = module.ProbeBootRecord(bytes.data(), kFirstRead, record, probe, kProbeSlotPrimary, device.blockSize,
                                      header, status);
  if (!found && probe.bytesNeeded > kFirstRead && probe.bytesNeeded <= kMaxProbeBytes &&
      header + probe.bytesNeeded <= DevSizeBytes(device)) {
    bytes.resize(probe.bytesNeeded);
    status = ReadAt(device, bytes, header);
    std::fill(params.begin(), params.end(), 0);
    probe = VolumeProbe{};
    found = module.ProbeBootRecord(bytes.data(), uint32_t(bytes.size()), record, probe, kProbeSlotPrimary,
                                   device.blockSize, header, status);
  }
  if (!found) return false;
  volume.module = &module;
  volume.probe = probe;
  volume.params = std::move(params);
  return true;
}

}  // namespace

bool ProbeVolume(DeviceObject& device, int64_t position, DumpVolume& volume) {
  volume.device = &device;
  for (FsTypeCode type = kFsFat; type <= kFsLastModule; ++type) {
    FsModule* module = FsModuleOf(type);
    if (!module || module->noSearch || module->probeDisabled) continue;
    if (ProbeType(device, *module, type, position, volume)) return true;
  }
  return false;
}

}  // namespace zova
