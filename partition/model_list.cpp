#include "base/mem.h"
#include "partition/fs_module.h"
#include "partition/model.h"
#include "partition/part_device.h"

namespace zova {

bool PartSearchOldSetting = false;

namespace {

constexpr int64_t kSmallDeviceSectors = 16384;
constexpr uint32_t kLargeSectorBytes = 65536;
constexpr uint32_t kGranuleSectors = 64;
constexpr uint32_t kSmallGranule = 65536;
constexpr uint32_t kLargeGranule = 1048576;
constexpr uint64_t kFourGiB = uint64_t(1) << 32;

}  // namespace

uint32_t PartGranule(uint32_t sectorSize, int64_t sectorCount) {
  if (sectorCount < kSmallDeviceSectors) return sectorSize >= kLargeSectorBytes ? 2 * sectorSize : kSmallGranule;
  const uint64_t granule = uint64_t(kGranuleSectors) * sectorSize;
  const uint64_t floor = uint64_t(sectorSize) * uint64_t(sectorCount) < kFourGiB ? kSmallGranule : kLargeGranule;
  return uint32_t(granule < floor ? floor : granule);
}

void PartModelSetSize(PartitionList& list) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  m.deviceSize = int64_t(d.BlockSize()) * d.TotalSectors();
  m.sectorCount = m.sectorSize ? m.deviceSize / m.sectorSize : 0;
  m.granule = PartGranule(m.sectorSize, m.sectorCount);
}

PartitionList* PartListCreate(PartDevice& device) {
  PartitionList* list = new (std::nothrow) PartitionList;
  if (!list) return nullptr;
  list->device = &device;
  list->model.oldSearch = PartSearchOldSetting;
  list->model.sectorSize = device.BlockSize();
  PartModelSetSize(*list);
  device.partitionList = list;
  return list;
}

void PartModelClear(PartitionModel& m) {
  for (VolumeEntry& v : m.volumes) {
    if (!v.params) continue;
    if (PartFsModule* module = FsModuleByType(v.match.fsType)) module->ReleaseParams(v.params);
    MemFreeAndNil(v.params);
  }
  m.records = {};
  m.treeOrder = {};
  m.treeHint = {};
  m.volumes = {};
  m.work = {};
  m.rows = {};
  m.mainExtended = -1;
  m.currentVolume = -1;
  m.selectedVolume = -1;
  m.selectedRow = -1;
  m.currentVolumeSet = 0;
  m.containerDetail = 0;
  m.layoutConflict = 0;
  m.damagedStructure = 0;
  m.chainOverlap = 0;
}

void PartListFree(PartDevice& device) {
  PartitionList* list = device.partitionList;
  if (!list) return;
  device.partitionList = nullptr;
  for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t)
    if (PartFsModule* module = FsModuleByType(t)) module->ReleaseSearchState(&list->moduleSlots[t - 1]);
  PartModelClear(list->model);
  delete list;
}

}  // namespace zova
