#pragma once
// The modules of FAT12/16/32 and exFAT: one 160-byte FatParams record each,
// the boot-sector probes the partition search runs, the record from a boot
// sector the disk editor shows, the comparison and merging of records, the
// label, the check against the device, and the reader.
#include <cstdint>
#include <memory>

#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_params.h"
#include "volume/fs_module_for.h"

namespace zova {

// Record kinds of found boot sectors (the disk editor's view types).
constexpr int32_t kFatKindBoot16 = 8;
constexpr int32_t kFatKindBoot32 = 9;
constexpr int32_t kFatKindBackup32 = 10;
constexpr int32_t kExfatKindBoot = 134;
constexpr int32_t kExfatKindBackup = 135;

// The bytes of a boot sector the probes judge.
constexpr uint32_t kFatProbeBytes = 512;

class FatModule : public FsModuleFor<FatParams> {
 public:
  FatModule();

  // Statistics of the FAT table test taken before are never trusted again.
  bool FsModuleLoadParams(const SavedParams& blob) override;

  bool HasBackupRecord(FsTypeCode mbrClass, const FatParams* record) override;
  bool MergeParams(const FatParams& a, const FatParams& b, bool compareTotals) override;
  void SetParam(FatParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  int GetVolumeLabel(PartDevice& device, const FatParams* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) override;
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, FatParams* record) override;
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, FatParams* record, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool VerifyParamsOnDevice(PartDevice& device, FatParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  // A FatReaderNav over the record.
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const FatParams* record) override;
  // A volume the FAT search found (fat_found_volumes.h).
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            FatParams* record) override;

 protected:
  // The statistics are not kept.
  void LeaveOutOfSave(FatParams& saved) override;
};

class ExfatModule : public FatModule {
 public:
  ExfatModule();

  int GetVolumeLabel(PartDevice& device, const FatParams* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) override;
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, FatParams* record) override;
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, FatParams* record, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool VerifyParamsOnDevice(PartDevice& device, FatParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  // A volume the exFAT scanner found (fat_found_volumes.h).
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            FatParams* record) override;
};

// b describes the volume a describes: same start, type, geometry, FAT size
// and root cluster (and root region on FAT12/16), with compareTotals the
// same total, and b's size within a's bounds.
bool FatSameParams(const FatParams& a, const FatParams& b, bool compareTotals);
// A size in bytes within the record's bounds becomes its total sectors.
void FatSetParam(FatParams& p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                 CopyState rating);

}  // namespace zova
