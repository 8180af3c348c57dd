#pragma once
// The Btrfs file-system module: it recognises Btrfs superblocks for the
// partition search and the scanners, keeps and compares parameter
// records, gives the label, tells the disk editor's superblock view, checks
// a record on the device by reading the chunk root and the file-system
// tree's root, and makes the reader of an opened volume.
#include <array>
#include <cstdint>
#include <memory>

#include "fs/btrfs/btrfs_params.h"
#include "volume/fs_module_for.h"

namespace zova {

class BtrfsModule : public FsModuleFor<BtrfsParams> {
 public:
  BtrfsModule();

  int64_t HeaderOffset(const BtrfsParams* record, int32_t viewType, std::array<int64_t, 2>& locator) override;
  bool MergeParams(const BtrfsParams& a, const BtrfsParams& b, bool strict) override;
  void SetParam(BtrfsParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  // From the record alone: nothing is read from the volume.
  int GetVolumeLabel(PartDevice& device, const BtrfsParams* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) override;
  // The superblock view only; with a record it is filled from the bytes.
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, BtrfsParams* record) override;
  // Recognises a superblock; a record given is filled only from a copy
  // that passes, and needs the whole 4096 bytes (asked for when short).
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, BtrfsParams* record, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool VerifyParamsOnDevice(PartDevice& device, BtrfsParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const BtrfsParams* record) override;
  // From a volume the scanner found.
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            BtrfsParams* record) override;
};

std::unique_ptr<FsModule> MakeBtrfsModule();

}  // namespace zova
