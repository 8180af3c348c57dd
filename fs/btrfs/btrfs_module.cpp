#include "fs/btrfs/btrfs_module.h"

#include <algorithm>

#include "fs/btrfs/btrfs_device_source.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_nav.h"
#include "fs/btrfs/btrfs_roots.h"
#include "fs/btrfs/btrfs_super.h"

namespace zova {

BtrfsModule::BtrfsModule() {
  facts = &kBtrfsFacts;
  scanKind = kBtrfsScanKind;
}

int64_t BtrfsModule::HeaderOffset(const BtrfsParams*, int32_t, std::array<int64_t, 2>&) {
  return kBtrfsSuperblockOffset;
}

bool BtrfsModule::MergeParams(const BtrfsParams& a, const BtrfsParams& b, bool strict) {
  return BtrfsSameParams(a, b, strict);
}

void BtrfsModule::SetParam(BtrfsParams& r, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                           CopyState rating) {
  BtrfsSetParam(r, sizeChanged, primaryChanged, backupChanged, value, rating);
}

int BtrfsModule::GetVolumeLabel(PartDevice&, const BtrfsParams* p, int32_t, uint8_t&, bool& ownLabel, char16_t* out,
                                int capacity) {
  ownLabel = false;
  if (!out || capacity <= 0) return 0;
  int n = 0;
  if (p)
    for (const char16_t* label = p->label; n < capacity - 1 && n < kBtrfsLabelUnits && label[n]; ++n)
      out[n] = label[n];
  out[n] = 0;
  return n;
}

bool BtrfsModule::ParamsFromSector(DeviceObject&, int32_t viewType, int64_t position, const uint8_t*,
                                   const uint8_t* data, int32_t count, FsStatus readStatus, BtrfsParams* r) {
  if (viewType != kBtrfsRecordSuperblock) return false;
  if (!r || !data || count <= 0) return true;
  VolumeProbe probe;
  BtrfsProbeSuperblock(data, uint32_t(count), r, probe, position, readStatus);
  return true;
}

bool BtrfsModule::ProbeBootRecord(const uint8_t* bytes, uint32_t count, BtrfsParams* p, VolumeProbe& probe, int,
                                  uint32_t, int64_t position, DevStatus readStatus) {
  const FsStatus status = FsStatusFromIo(readStatus, kIoNone);
  if (!BtrfsProbeSuperblock(bytes, count, nullptr, probe, position, status)) return false;
  if (!p) return true;
  if (count < kBtrfsSuperblockBytes) {
    probe.bytesNeeded = kBtrfsSuperblockBytes;
    return false;
  }
  return BtrfsProbeSuperblock(bytes, count, p, probe, position, status);
}

bool BtrfsModule::VerifyParamsOnDevice(PartDevice& device, BtrfsParams* p, const VolumeAdder&, uint8_t& abort,
                                       int32_t changeSetId, CopyState& v1, CopyState& v2) {
  if (!p) return false;
  BtrfsPartDeviceSource source(device, changeSetId);
  const bool usable = BtrfsVerifyParams(source, *p, v1, v2);
  if (source.aborted()) abort = 1;
  p->firstVerifyVerdict = v1;
  p->secondVerifyVerdict = v2;
  return usable;
}

std::unique_ptr<FsReader> BtrfsModule::CreateReader(DeviceObject& device, const BtrfsParams* r) {
  return std::make_unique<BtrfsReaderNav>(&device, r ? *r : record);
}

std::unique_ptr<FsModule> MakeBtrfsModule() { return std::make_unique<BtrfsModule>(); }

}  // namespace zova
