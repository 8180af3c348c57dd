#pragma once
// The module of ReFS (FsTypeCode 6): it recognises boot records for the
// partition search and the disk editor, turns them into parameter records,
// compares and changes such records, and locates a record's superblock,
// checkpoints, object and container tables and label on the device.
#include <cstdint>
#include <memory>

#include "fs/refs/refs_params.h"
#include "fs/refs/refs_source.h"
#include "fs/refs/refs_tree.h"
#include "volume/fs_module_for.h"

namespace zova {

// Locates the tables of p on the source: true when at least one object-table
// copy gave a usable label read (p then located); the states of the two
// copies are returned. p keeps its table locations untouched on false.
bool RefsVerifyParams(RefsByteSource& source, RefsParams& p, CopyState& copy0, CopyState& copy1);
// The label of the volume through the object-table copy at cluster; true
// once the object table could be walked.
bool RefsReadVolumeLabel(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, uint64_t cluster,
                         uint64_t tableId, char16_t* label, int32_t capacity, FsStatus& status);

class RefsModule : public FsModuleFor<RefsParams> {
 public:
  RefsModule();

  bool SameVolume(const RefsParams& a, const RefsParams& b) override;
  bool MergeParams(const RefsParams& a, const RefsParams& b, bool strict) override;
  void SetParam(RefsParams& record, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) override;
  int GetVolumeLabel(PartDevice& device, const RefsParams* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) override;
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, RefsParams* record) override;
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, RefsParams* record, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) override;
  bool VerifyParamsOnDevice(PartDevice& device, RefsParams* record, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) override;
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const RefsParams* record) override;
  // The record of candidate volumeIndex of the ReFS scanner (refs_found_params.cpp).
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            RefsParams* record) override;
};

}  // namespace zova
