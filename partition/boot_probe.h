#pragma once
// Reading one sector as the boot record of a file system, both as the
// primary structure and as its backup copy, through the registered modules.
#include <cstdint>

#include "partition/fs_module.h"

namespace zova {

class PartDevice;

struct ProbeSlot {
  bool found = false;
  PartFsModule* module = nullptr;
  VolumeProbe probe;
  bool sectorAligned = false;
  bool granuleAligned = false;
  bool trackAligned = false;
};

// pair[kProbeSlotPrimary] and pair[kProbeSlotCopy].
void BootProbePair(PartDevice& device, uint32_t sectorSize, uint32_t granule, ProbeSlot pair[2], const uint8_t* buffer,
                   uint32_t count, bool wantPrimary, bool wantCopy, bool mbrFilter, int64_t position, FsTypeCode type);

struct BootProbeOutputs {
  uint8_t notRatedValid = 0;  // in: 0 stops at the first candidate with a reading
  uint8_t primaryAbsent = 0;
  int64_t size = 0;
  int32_t recordKind = 0;
  int32_t probeWord = 0;
  FsTypeCode fsType = kFsRaw;
};

bool PartProbeBootSectors(PartDevice& device, const uint8_t* buffer, uint32_t count, const FsTypeCode* candidates,
                          int candidateCount, int64_t position, BootProbeOutputs& out, bool mbrFilter);

// The probe of sector bytes at a header position, for the style detection.
struct BootGeometry {
  bool recognised = false;
  bool fillsDevice = false;
  bool fitsDevice = false;  // the volume ends on the device
  bool notRatedValid = false;
  FsTypeCode fsType = kFsRaw;
  int32_t recordKind = 0;
  int32_t probeWord = 0;
};
BootGeometry BootSectorGeometry(PartDevice& device, const uint8_t* buffer, int64_t position);

// The default boot-record type when nothing is recognised. recordKind, when
// given, gets the editor view type of the record found (0 none).
constexpr FsTypeCode kDefaultBootRecordType = 3;
FsTypeCode PartFindBootSector(PartDevice& device, FsTypeCode filter, int64_t& headerOffset, int64_t lba,
                              int64_t basePosition, int32_t* recordKind = nullptr);

}  // namespace zova
