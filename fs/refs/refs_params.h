#pragma once
// The ReFS parameter record (the module's record of FsTypeCode 6, also what
// the ReFS scanner fills per found volume) and what needs no device: the
// boot record's self-check, verdict and probe, filling a record from a boot
// record, comparing and changing records.
#include <cstdint>
#include <type_traits>

#include "device/status.h"
#include "fs/refs/refs_facts.h"
#include "partition/copy_state.h"
#include "partition/fs_module.h"
#include "volume/fs_status.h"

namespace zova {

constexpr int32_t kRefsLabelUnits = 256;
// Record kinds (disk-editor view types).
constexpr int32_t kRefsKindBootRecord = 145;
constexpr int32_t kRefsKindBackupBoot = 146;
constexpr int32_t kRefsKindSuperblock = 147;
constexpr int32_t kRefsKindCheckpoint = 148;
constexpr int32_t kRefsKindV1Page = 149;
constexpr int32_t kRefsKindV3Page = 150;

// Boot record (first sector of the volume; a backup in the last one).
constexpr uint32_t kRefsBootName = 0x03;  // "ReFS" and four zero bytes
constexpr uint32_t kRefsBootZero = 0x0B;  // five zero bytes
constexpr uint32_t kRefsBootFsrs = 0x10;  // "FSRS"
constexpr uint32_t kRefsBootCheckedLength = 0x14;
constexpr uint32_t kRefsBootChecksum = 0x16;
constexpr uint32_t kRefsBootTotalSectors = 0x18;
constexpr uint32_t kRefsBootBytesPerSector = 0x20;
constexpr uint32_t kRefsBootSectorsPerCluster = 0x24;
constexpr uint32_t kRefsBootMajorVersion = 0x28;
constexpr uint32_t kRefsBootBytes = 0x30;  // what the fields above need

struct RefsTableLocation {
  uint64_t clusters[3] = {};
  int32_t selected = -1;
};

struct RefsParams {
  int64_t volumeStart = 0;
  uint8_t version3 = 0;
  uint32_t bytesPerSector = 0;
  uint32_t clusterSize = 0;
  uint32_t pageSize = 0;
  uint64_t totalSectors = 0;
  RefsTableLocation objects;     // object table and its duplicate
  RefsTableLocation containers;  // version 3: container table, duplicate, small allocator
  uint32_t volumeSignature = 0;
  uint8_t containerShift = 0;
  uint8_t located = 0;
  CopyState primaryState = kCopyAbsent;
  CopyState backupState = kCopyAbsent;
  int64_t backupPosition = 0;
  FsStatus bootStatus = kFsOk;
  CopyState objectCopy0State = kCopyAbsent;
  CopyState objectCopy1State = kCopyAbsent;
  char16_t label[kRefsLabelUnits] = {};
  // The boot record's own cluster (bytes per sector x sectors per cluster),
  // the unit of version 1 file extents; 0 when the boot record gave none.
  uint32_t dataClusterSize = 0;
};
static_assert(std::is_trivially_copyable_v<RefsParams>);
static_assert(sizeof(RefsParams) == 648);

// The unit of a file's extent rows.
uint32_t RefsExtentUnit(const RefsParams& p);
int64_t RefsVolumeBytes(const RefsParams& p);
// The table id of copy `copy` of table location `location`.
uint64_t RefsParamsTableLcn(const RefsParams& p, int location, int copy);

bool RefsBootChecksumOk(const uint8_t* boot, uint32_t available);
CopyState RefsBootVerdict(const uint8_t* boot, uint32_t available, uint32_t expectedBytesPerSector);
void RefsParamsFromBoot(const uint8_t* boot, DevStatus ioStatus, CopyState primary, RefsParams& out,
                        CopyState backup, int64_t backupPosition, int64_t volumeStart);
// A probe of the boot record read at position as the primary or the backup
// copy; strict refuses verdicts other than 1, 2 and 4. params may be null.
bool RefsProbeBoot(bool strict, bool isPrimary, const uint8_t* boot, uint32_t available,
                   uint32_t expectedBytesPerSector, int64_t position, VolumeProbe& probe, RefsParams* params,
                   DevStatus ioStatus);

bool RefsParamsSameVolume(const RefsParams& a, const RefsParams& b, bool compareSize);
void RefsParamsSet(RefsParams& p, bool setSize, CopyState state, int64_t value, bool setBackup, bool setPrimary);
// Units copied, -1 when the label is unknown.
int32_t RefsParamsLabel(const RefsParams& p, bool& found, char16_t* out, int32_t capacity);

}  // namespace zova
