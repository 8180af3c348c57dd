#include "fs/btrfs/btrfs_module.h"

#include <algorithm>

#include "fs/btrfs/btrfs_device_source.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_nav.h"
#include "fs/btrfs/btrfs_roots.h"
#include "fs/btrfs/btrfs_super.h"

namespace zova {
namespace {

const BtrfsParams& Of(const void* p) { return *static_cast<const BtrfsParams*>(p); }
BtrfsParams& Of(void* p) { return *static_cast<BtrfsParams*>(p); }

}  // namespace

BtrfsModule::BtrfsModule() {
  facts = &kBtrfsFacts;
  paramsSize = sizeof(BtrfsParams);
  params = &record;
  scanKind = kBtrfsScanKind;
}

int64_t BtrfsModule::HeaderOffset(const void*, int32_t, std::array<int64_t, 2>&) { return kBtrfsSuperblockOffset; }

bool BtrfsModule::MergeParams(const void* a, const void* b, bool strict) {
  return a && b && BtrfsSameParams(Of(a), Of(b), strict);
}

void BtrfsModule::SetParam(void* p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                           CopyState rating) {
  if (p) BtrfsSetParam(Of(p), sizeChanged, primaryChanged, backupChanged, value, rating);
}

int BtrfsModule::GetVolumeLabel(PartDevice&, const void* p, int32_t, uint8_t&, void*, bool& ownLabel, char16_t* out,
                                int capacity) {
  ownLabel = false;
  if (!out || capacity <= 0) return 0;
  int n = 0;
  if (p)
    for (const char16_t* label = Of(p).label; n < capacity - 1 && n < kBtrfsLabelUnits && label[n]; ++n)
      out[n] = label[n];
  out[n] = 0;
  return n;
}

bool BtrfsModule::ParamsFromSector(DeviceObject&, int32_t viewType, int64_t position, const uint8_t*,
                                   const uint8_t* data, int32_t count, FsStatus readStatus, void* r) {
  if (viewType != kBtrfsRecordSuperblock) return false;
  if (!r || !data || count <= 0) return true;
  VolumeProbe probe;
  BtrfsProbeSuperblock(data, uint32_t(count), &Of(r), probe, position, readStatus);
  return true;
}

bool BtrfsModule::ProbeBootRecord(const uint8_t* bytes, uint32_t count, void* p, VolumeProbe& probe, int, uint32_t,
                                  int64_t position, DevStatus readStatus) {
  const FsStatus status = FsStatusFromIo(readStatus, kIoNone);
  if (!BtrfsProbeSuperblock(bytes, count, nullptr, probe, position, status)) return false;
  if (!p) return true;
  if (count < kBtrfsSuperblockBytes) {
    probe.bytesNeeded = kBtrfsSuperblockBytes;
    return false;
  }
  return BtrfsProbeSuperblock(bytes, count, &Of(p), probe, position, status);
}

bool BtrfsModule::VerifyParamsOnDevice(PartDevice& device, void* p, void**, PartAddVolumeAtFn, void*, uint8_t& abort,
                                       int32_t changeSetId, CopyState& v1, CopyState& v2) {
  if (!p) return false;
  BtrfsPartDeviceSource source(device, changeSetId);
  BtrfsParams& params = Of(p);
  const bool usable = BtrfsVerifyParams(source, params, v1, v2);
  if (source.aborted()) abort = 1;
  params.firstVerifyVerdict = v1;
  params.secondVerifyVerdict = v2;
  return usable;
}

std::unique_ptr<FsReader> BtrfsModule::CreateReader(DeviceObject& device, void* r) {
  return std::make_unique<BtrfsReaderNav>(&device, r ? Of(r) : record);
}

std::unique_ptr<FsModule> MakeBtrfsModule() { return std::make_unique<BtrfsModule>(); }

}  // namespace zova
