#pragma once
// The module of HFS+ and HFSX (FsTypeCode 5): it recognises volume headers
// for the partition search and the disk editor, turns them into parameter
// records, compares and changes such records, and checks one against the
// device by its catalog's header node, which also gives the volume's name.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_params.h"
#include "volume/fs_module_for.h"

namespace zova {

// Reads bytes at a device byte position.
using HfsDeviceRead = std::function<DevStatus(int64_t position, std::span<uint8_t> buffer)>;

// The catalog check: true with the record's catalog node size, verdict and
// volume name set; false with verdict 3 (or aborted set, the record's
// verdicts untouched, when the user stopped a read).
bool HfsVerifyParams(const HfsDeviceRead& read, uint32_t sectorSize, HfsParams& record, CopyState& verdict,
                     bool& aborted);

class HfsModule : public FsModuleFor<HfsParams> {
 public:
  HfsModule();

  int64_t HeaderOffset(const HfsParams* record, int32_t viewType, std::array<int64_t, 2>& locator) override;
  bool SameVolume(const HfsParams& a, const HfsParams& b) override;
  bool MergeParams(const HfsParams& a, const HfsParams& b, bool strict) override;
  void SetParam(HfsParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  int GetVolumeLabel(PartDevice& device, const HfsParams* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) override;
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, HfsParams* record) override;
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, HfsParams* record, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool VerifyParamsOnDevice(PartDevice& device, HfsParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const HfsParams* record) override;
  // Found volume volumeIndex of the HFS+ scanner, into record (the module's
  // own when null).
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            HfsParams* record) override;
};

}  // namespace zova
