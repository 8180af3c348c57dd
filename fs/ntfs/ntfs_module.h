#pragma once
// The NTFS file-system module: recognises NTFS boot sectors for the
// partition search, turns them into NtfsParams records, compares and
// changes such records, reads the volume label, and checks a record against
// the device by reading the first records of $MFT and $MFTMirr.
#include <cstdint>

#include "fs/ntfs/ntfs_params.h"
#include "volume/fs_module_for.h"

namespace zova {

// Record kinds of the boot sectors.
constexpr int32_t kNtfsKindBoot = 11;
constexpr int32_t kNtfsKindBackupBoot = 12;

class NtfsModule : public FsModuleFor<NtfsParams> {
 public:
  NtfsModule();

  bool MergeParams(const NtfsParams& a, const NtfsParams& b, bool strict) override;
  void SetParam(NtfsParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  int GetVolumeLabel(PartDevice& device, const NtfsParams* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) override;
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, NtfsParams* record) override;
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, NtfsParams* record, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool GuessParamsFromBoot(const uint8_t* boot, uint32_t count, CopyState primary, CopyState backup,
                           int64_t backupPosition, int64_t start, NtfsParams& record) override;
  int64_t GuessTotalSectors(const NtfsParams& record) override;
  void GuessSetGeometry(NtfsParams& record, const GuessGeometry& geometry) override;
  // v1 is the $MFT verdict, v2 the $MFTMirr verdict: a copy whose verdict is
  // 0 on entry is checked.
  bool VerifyParamsOnDevice(PartDevice& device, NtfsParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  // The found volume of the NTFS scanner (ntfs_found_volumes.h).
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            NtfsParams* record) override;
};

// Whether two records describe one volume (strict: no difference of size).
bool NtfsSameParams(NtfsParams a, const NtfsParams& b, bool strict);

// The checks of VerifyParamsOnDevice: the copies of the MFT read and rated;
// alternative, when given, gets the volume the first records describe when
// the record's own geometry does not hold.
bool NtfsVerifyMftCopies(PartDevice& device, NtfsParams& params, uint32_t& mftVerdict, uint32_t& mirrVerdict,
                         NtfsParams* alternative, uint8_t& abort, int32_t changeSetId);

}  // namespace zova
