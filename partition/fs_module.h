#pragma once
// The partition code's view of a file-system module: the header marks and
// the operations it calls, each with the answer of the base module. The
// volume layer's modules derive from it and register themselves by
// FsTypeCode; until they do, the table is empty and nothing is probed.
#include <cstdint>

#include "device/status.h"
#include "partition/copy_state.h"
#include "partition/fs_type.h"

namespace zova {

class PartDevice;
struct VolumeMatch;

// The result of a boot-record probe.
struct VolumeProbe {
  FsTypeCode fsType = kFsRaw;
  int32_t bytesPerSector = 0;
  CopyState primary = kCopyAbsent;
  CopyState copy = kCopyAbsent;
  int64_t start = 0;
  int64_t size = 0;
  int32_t furtherWord = 0;
  int32_t probeWord = 0;
  int32_t recordKind = 0;
  int64_t copyPosition = 0;  // of the other copy, 0 unknown
  uint32_t bytesNeeded = 0;  // a probe that declined may ask for more bytes
};

// Slots of a probe reading: the bytes read as the primary structure or as
// its backup copy.
constexpr int kProbeSlotCopy = 0;
constexpr int kProbeSlotPrimary = 1;

// The merge's entry point that a container module calls for each inner
// volume (PartAddVolumeAt).
using PartAddVolumeAtFn = int32_t (*)(PartDevice& device, int32_t parent, int32_t slot, const VolumeMatch& m,
                                      uintptr_t callerWord1, int32_t callerWord2, CopyState v1, CopyState v2,
                                      bool onlyWhenVerified, const void* params, uint32_t paramsSize, void* progress,
                                      uint8_t& abort);

class PartFsModule {
 public:
  virtual ~PartFsModule() = default;

  // Header marks.
  uint8_t firstByte = 1;         // AcceptsBackupSearch of the base answers it
  bool containerLookup = false;  // double readings looked up by the merge test alone
  bool noSearch = false;         // the partition search never probes this type
  bool keepsBothReadings = false;
  bool probeDisabled = false;
  bool isContainer = false;
  bool innerVolume = false;
  uint32_t paramsSize = 0;  // of the parameter record a boot-record probe fills

  virtual void ReleaseDeviceState(void** /*slot*/) {}
  virtual void ReleaseParams(void* /*params*/) {}
  // dst holds the size the source record was given with.
  virtual void CopyParams(void* dst, const void* src, uint32_t size);
  virtual bool AcceptsBackupSearch(FsTypeCode /*mbrClass*/, const void* /*params*/) { return firstByte != 0; }
  virtual int64_t ParamsHeaderOffset(const void* /*params*/) { return 0; }
  virtual bool SameVolume(const void* /*a*/, const void* /*b*/) { return false; }
  virtual bool ParamsSameVolume(const void* /*a*/, const void* /*b*/, bool /*strict*/) { return true; }
  virtual void SetParam(void* /*params*/, bool /*isSize*/, bool /*isPrimary*/, bool /*isBackup*/, int64_t /*value*/) {}
  // UTF-8 identification text of at most maxBytes bytes; its length (> 0
  // when there is one).
  virtual int IdText(const void* /*params*/, uint8_t /*containerDetail*/, char* /*buffer*/, int /*maxBytes*/) {
    return 0;
  }
  // Label length, negative when it cannot be read; ownLabel tells that the
  // module's own label routine gave it.
  virtual int GetVolumeLabel(PartDevice& /*device*/, const void* /*params*/, int32_t /*changeSetId*/,
                             uint8_t& /*abort*/, void* /*progress*/, bool& /*ownLabel*/, char16_t* /*out*/,
                             int /*capacity*/) {
    return -1;
  }
  virtual bool IsUsable(const void* /*params*/, bool /*throughContainer*/) { return true; }
  virtual bool ProbeBootRecord(const uint8_t* /*bytes*/, uint32_t /*count*/, void* /*params*/, VolumeProbe& /*probe*/,
                               int /*copySlot*/, uint32_t /*sectorSize*/, int64_t /*position*/,
                               DevStatus /*readStatus*/) {
    return false;
  }
  // Reads the volume's structures; v1 and v2 in and out.
  virtual bool VerifyParamsOnDevice(PartDevice& /*device*/, void* /*params*/, void** /*moduleSlot*/,
                                    PartAddVolumeAtFn /*addVolume*/, void* /*progress*/, uint8_t& /*abort*/,
                                    int32_t /*changeSetId*/, CopyState& /*v1*/, CopyState& /*v2*/) {
    return false;
  }
  // The volumes inside a container, each added through addVolume.
  virtual void EnumContainedVolumes(PartDevice& /*device*/, uint32_t /*sectorSize*/, int32_t /*changeSetId*/,
                                    uint8_t& /*abort*/, void* /*progress*/, PartAddVolumeAtFn /*addVolume*/,
                                    bool /*listed*/, int32_t /*record*/, void* /*params*/, void** /*moduleSlot*/) {}
};

// The module registered for FsTypeCode 1..9, else null.
PartFsModule* FsModuleByType(FsTypeCode type);
// Registers (or with null removes) the module of a type; other types are
// ignored.
void FsModuleRegister(FsTypeCode type, PartFsModule* module);

}  // namespace zova
