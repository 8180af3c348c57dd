#pragma once
// The module of ext2, ext3 and ext4: it recognises superblocks for the
// partition search and the disk editor, turns them into parameter records,
// compares and changes such records, and checks one against the device by
// its first descriptor block, root inode and root directory block.
#include <array>
#include <cstdint>
#include <memory>

#include "fs/ext/ext_params.h"
#include "volume/fs_module_for.h"

namespace zova {

// Record kinds (disk-editor view types) of a superblock found.
constexpr int32_t kExtKindSuperblock = 128;
constexpr int32_t kExtKindBackupSuperblock = 129;

// "Ext4", "Ext3" or "Ext2" by the superblock's features.
const char* ExtVersionName(const ExtSuperblock& sb);

class ExtModule : public FsModuleFor<ExtParams> {
 public:
  ExtModule();

  int64_t HeaderOffset(const ExtParams* record, int32_t viewType, std::array<int64_t, 2>& locator) override;
  bool MergeParams(const ExtParams& a, const ExtParams& b, bool strict) override;
  void SetParam(ExtParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  int GetVolumeLabel(PartDevice& device, const ExtParams* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) override;
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, ExtParams* record) override;
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, ExtParams* record, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool VerifyParamsOnDevice(PartDevice& device, ExtParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const ExtParams* record) override;
  // From a volume the scanner found.
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            ExtParams* record) override;
};

}  // namespace zova
