/*
 * Finds the file system module that accepts the bytes at a device position and fills a DumpVolume
 * with that module, its probe and its parameter record. ProbeVolume tries the file systems in list
 * order, and the first one whose boot record probe succeeds decides the result. If that module is
 * a container, its parameters serve to report the volumes inside, and the first usable one of
 * these replaces it in the DumpVolume.
 */
#include <algorithm>

#include "app/file_systems.h"
#include "device/device.h"
#include "device/transfer.h"
#include "partition/device_part.h"
#include "partition/model.h"
#include "partition/part_types.h"
#include "partition/volume_sink.h"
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

// The module judges 512 bytes first. If it declines but asks for more through bytesNeeded, it gets
// one second try, provided the request is within the limit and ends on the device. The volume is
// written only on success, so a declined type leaves nothing behind for the next.
bool ProbeType(DeviceObject& device, FsModule& module, FsTypeCode type, int64_t position, DumpVolume& volume) {
  const int64_t header = position + FsHeaderOffsetOf(type);
  if (header < 0 || header + kFirstRead > DevSizeBytes(device)) return false;
  std::vector<uint8_t> bytes(kFirstRead);
  // A failed read does not return here: its status goes to the module with the buffer.
  DevStatus status = ReadAt(device, bytes, header);
  std::vector<uint8_t> params(module.paramsSize, 0);
  VolumeProbe probe;
  // This pointer still holds for the second try because params is refilled there, never resized.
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

// The volumes a container reports, in its order.
struct Contained {
  FsTypeCode type = kFsRaw;
  CopyState verdict = kCopyAbsent;
  VolumeProbe probe;
  std::vector<uint8_t> params;
};
// Keeps what a container reports instead of merging it.
class ContainedList final : public VolumeSink {
 public:
  std::vector<Contained> found;

  // Returns the entry's index in found, 0 for the first, or -1 for a volume without parameters,
  // which is dropped.
  int32_t AddVolume(PartDevice&, const FoundVolume& volume, uint8_t&) override {
    if (volume.params.empty()) return -1;
    Contained c;
    c.type = volume.match.fsType;
    c.verdict = volume.v1;
    c.probe.fsType = volume.match.fsType;
    c.probe.primary = volume.match.primary;
    c.probe.start = volume.match.start;
    c.probe.size = volume.match.size;
    c.params.assign(volume.params.begin(), volume.params.end());
    found.push_back(std::move(c));
    return int32_t(found.size()) - 1;
  }
};

// A container opens as the first volume inside it that its module accepts.
bool OpenContainedVolume(DeviceObject& device, DumpVolume& volume) {
  ContainedList contained;
  DeviceObjectPart part(device);
  uint8_t abort = 0;
  volume.module->ReportContainedVolumes(part, device.blockSize, 0, abort, VolumeAdder(&contained), false, -1,
                                        volume.params.data());
  for (Contained& c : contained.found) {
    FsModule* module = FsModuleOf(c.type);
    // The parameter record must have exactly the size its module declares, since the module will
    // work on it as its own.
    if (!module || !CopyStateValid(c.verdict) || c.params.size() != module->paramsSize) continue;
    volume.module = module;
    volume.probe = c.probe;
    volume.params = std::move(c.params);
    return true;
  }
  // The volume still holds the container's module and parameters here, so callers must go by the
  // result.
  return false;
}

}  // namespace

bool ProbeVolume(DeviceObject& device, int64_t position, DumpVolume& volume) {
  volume.device = &device;
  for (const FsDescriptor* d : FileSystems()) {
    const FsTypeCode type = d->facts->type;
    FsModule* module = FsModuleOf(type);
    if (!module || module->noSearch || module->probeDisabled) continue;
    if (!ProbeType(device, *module, type, position, volume)) continue;
    // A container without a usable volume ends the search with false; later file systems are not
    // tried.
    return !module->isContainer || OpenContainedVolume(device, volume);
  }
  return false;
}

}  // namespace zova
