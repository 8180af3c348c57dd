#pragma once
// The two modules of APFS: the container (FsTypeCode 7), which recognises
// container superblocks, finds the newest checkpoint and lists the volumes
// inside, and one volume of a container (FsTypeCode 8), which has no boot
// record of its own and is opened through the container's listing or a
// volume superblock shown in the disk editor.
#include <cstdint>
#include <functional>
#include <memory>

#include "fs/apfs/apfs_facts.h"
#include "fs/apfs/apfs_object.h"
#include "volume/fs_module_for.h"

namespace zova {

// Opens the container's object map: the newest superblock, then the
// map's root; the state (1, 4, or 3 when unusable; 0 when the newest
// superblock cannot be found). Aborted when the user stopped a read.
CopyState ApfsContainerOpenOmap(ApfsContainerParams& record, const ApfsDeviceRead& read, bool& aborted);

// One volume of a container: its slot, record and probe; false stops.
using ApfsVolumeVisit = std::function<bool(int32_t slot, const ApfsVolumeParams& record, const VolumeProbe& probe)>;
// Every volume slot of the container in slot order; unreadable ones (state
// 3) only when asked for. False when the user stopped a read.
bool ApfsContainerEnumVolumes(ApfsContainerParams& record, const ApfsDeviceRead& read, bool reportUnreadable,
                              const ApfsVolumeVisit& visit);
// The volume record from its superblock (null: unreadable, verdict and
// state 3), its trees opened to rate it. Aborted when the user stopped it.
void ApfsVolumeParamsBuild(const ApfsGeometry& g, const ApfsDeviceRead& read, const uint8_t* superblock,
                           size_t bytes, uint64_t block, int64_t position, CopyState verdict, FsStatus readStatus,
                           ApfsVolumeParams& out, bool& aborted);
// The container probe of the bytes read at position (as the primary or as a
// checkpoint copy); record, when given, is filled.
bool ApfsContainerProbe(const uint8_t* bytes, uint32_t count, ApfsContainerParams* record, VolumeProbe& probe,
                        bool primary, int64_t position);

class ApfsContainerModule : public FsModuleFor<ApfsContainerParams> {
 public:
  ApfsContainerModule();

  int64_t HeaderOffset(const ApfsContainerParams* record, int32_t viewType, std::array<int64_t, 2>& locator) override;
  bool SameVolume(const ApfsContainerParams& a, const ApfsContainerParams& b) override;
  bool MergeParams(const ApfsContainerParams& a, const ApfsContainerParams& b, bool strict) override;
  void SetParam(ApfsContainerParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  int IdText(const ApfsContainerParams& record, uint8_t containerDetail, char* buffer, int maxBytes) override;
  bool IsUsable(const ApfsContainerParams* record, bool throughContainer) override;
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, ApfsContainerParams* record, VolumeProbe& probe,
                       int copySlot, uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool VerifyParamsOnDevice(PartDevice& device, ApfsContainerParams* record, const VolumeAdder& addVolume,
                            uint8_t& abort, int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  void ReportContainedVolumes(PartDevice& device, uint32_t sectorSize, int32_t changeSetId, uint8_t& abort,
                              const VolumeAdder& addVolume, bool listed, int32_t recordIndex,
                              ApfsContainerParams& record) override;
};

class ApfsVolumeModule : public FsModuleFor<ApfsVolumeParams> {
 public:
  ApfsVolumeModule();

  int64_t HeaderOffset(const ApfsVolumeParams* record, int32_t viewType, std::array<int64_t, 2>& locator) override;
  bool SameVolume(const ApfsVolumeParams& a, const ApfsVolumeParams& b) override;
  bool MergeParams(const ApfsVolumeParams& a, const ApfsVolumeParams& b, bool strict) override;
  void SetParam(ApfsVolumeParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  int IdText(const ApfsVolumeParams& record, uint8_t containerDetail, char* buffer, int maxBytes) override;
  int GetVolumeLabel(PartDevice& device, const ApfsVolumeParams* record, int32_t changeSetId, uint8_t& abort,
                     bool& ownLabel, char16_t* out, int capacity) override;
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, ApfsVolumeParams* record) override;
  // Rates a record without a state (ApfsVolumeDetect); v1 the superblock's
  // verdict, v2 the state.
  bool VerifyParamsOnDevice(PartDevice& device, ApfsVolumeParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const ApfsVolumeParams* record) override;
  // The record of container candidate volumeIndex of the APFS scanner
  // (apfs_found_params.cpp).
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            ApfsVolumeParams* record) override;
};

bool ApfsSameContainer(const ApfsContainerParams& a, const ApfsContainerParams& b, bool compareSize);
bool ApfsSameVolume(const ApfsVolumeParams& a, const ApfsVolumeParams& b, bool compareSize);

// Reads of a device object at byte positions.
ApfsDeviceRead ApfsDeviceReader(DeviceObject& device);
ApfsDeviceRead ApfsPartDeviceReader(PartDevice& device, int32_t changeSetId);

}  // namespace zova
