#pragma once
// Probing one position of a device for what the tables no longer describe:
// file-system boot records and their backup copies (through the registered
// modules) and MBR/EBR table sectors. What is found goes into the model as
// found records, merged with the records that already describe it.
#include <bitset>
#include <cstdint>

#include "device/status.h"
#include "partition/fs_facts.h"
#include "partition/model.h"

namespace zova {

// Flags of a position probe. Where the backups lie is each file system's
// fact (FsFacts::backup).
constexpr uint32_t kProbeTable = 0x01;           // test the sector as a partition table
constexpr uint32_t kProbeBoot = 0x02;            // boot records at their header offsets
constexpr uint32_t kProbeNearCopies = 0x04;      // backups a few of the volume's sectors after the position
constexpr uint32_t kProbeFarCopies = 0x10;       // backups at byte distances after the position
constexpr uint32_t kProbeEnd = 0x40;             // the position ends a volume: backups in the sector before it
constexpr uint32_t kProbeSecondEnd = 0x80;       // as kProbeEnd at the second position
constexpr uint32_t kProbeBeforeEnd = 0x100;      // backups a fixed number of bytes before the position
constexpr uint32_t kProbeCopiesIfEmpty = 0x400;  // the backups only when nothing was found here
constexpr uint32_t kProbeSecond = 0x8000;        // read through the second read selector

// File systems by type code, as a probe names those whose backups after the
// volume start it looks for.
class FsTypeSet {
 public:
  void Add(FsTypeCode type) {
    if (IsModule(type)) bits_.set(size_t(type));
  }
  bool Has(FsTypeCode type) const { return IsModule(type) && bits_.test(size_t(type)); }
  bool Empty() const { return bits_.none(); }

 private:
  static bool IsModule(FsTypeCode type) { return FsIsModuleType(type); }
  std::bitset<kFsLastModule + 1> bits_;
};

// The sector bytes a probe reads at a time.
constexpr uint32_t kProbeSectorBytes = 512;

// Whether the file system keeps its boot record's backup a fixed distance
// after the volume start, so that any sector may be one.
bool KeepsBackupAfterStart(const FsFacts& facts);

// One position probe: unit is the sector size of the volume examined (the
// model's when 0), record the record it is examined for (-1 none), second a
// second position (0 none) where a backup of hint (0 none) may lie, copies
// the file systems whose backups after the start are looked for besides
// those the flags choose.
struct ProbeRequest {
  uint32_t unit = 0;
  int32_t record = -1;
  uint32_t flags = 0;
  int64_t second = 0;
  FsTypeCode hint = kFsRaw;
  int64_t position = 0;
  FsTypeSet copies;
};

// buffer holds at least kProbeSectorBytes; abort is set when a read was
// aborted by the user.
void ProbePosition(PartitionList& list, uint8_t* buffer, uint8_t& abort, ProbeRequest request);
void ProbeAt(PartitionList& list, uint32_t unit, uint8_t* buffer, uint8_t& abort, uint32_t flags, int64_t position);

// The bytes read at position as a boot record of type, as the primary
// structure and/or as its backup copy; the record found, or -1.
int32_t ProbeFsCopies(PartitionList& list, int32_t record, FsTypeCode type, int32_t changeSet, uint8_t& abort,
                      DevStatus readStatus, uint32_t count, const uint8_t* buffer, bool asBackup, bool asPrimary,
                      int64_t position);
// One reading (copySlot kProbeSlotPrimary or kProbeSlotCopy); a module that
// needs more bytes gets one larger read through the same change set.
int32_t ProbeFsTypeAt(PartitionList& list, int32_t record, FsTypeCode type, int32_t changeSet, uint8_t& abort,
                      DevStatus readStatus, uint32_t count, const uint8_t* buffer, int copySlot, int64_t position);
// The bytes as the end-of-volume backup of each file system that keeps one
// in the volume's last sector, in type order, up to the first found.
int32_t ProbeEndBackup(PartitionList& list, int32_t record, int32_t changeSet, uint8_t& abort, DevStatus readStatus,
                       uint32_t count, const uint8_t* buffer, int64_t position);

PartitionKind PartKindForMbrType(uint8_t type);

// sector is the table itself (copyPosition 0) or a copy of the table at
// tablePosition found at copyPosition; table is the record the sector
// belongs to, or -1. The table record's index, or -1.
int32_t TestPartitionTableSector(PartitionModel& m, int32_t table, const uint8_t* sector, int64_t copyPosition,
                                 int64_t tablePosition);

// A table record (kinds 2 and 4) not yet rated: its sector (at its copy
// position when it has one) is read and tested as the record's own table.
void CheckTableRecord(PartitionList& list, int32_t index, uint8_t* buffer, uint8_t& abort);

// Whether the search may test the backup boot structure of the record's
// file system, and whether a module can recognise it at all.
bool BackupCheckApplies(const PartitionModel& m, const PartitionRecord& r);
bool RecogniserExists(const PartitionModel& m, const PartitionRecord& r);
// A volume the model counts as confirmed: both copies, or the module's
// check of the volume, rated valid.
bool PartVolumeConfirmed(const PartitionModel& m, const PartitionRecord& r);
// Another record showing the same volume as a found record; -1 when none.
int32_t FindSameVolume(const PartitionModel& m, int32_t index, bool requireValidCopy);
// A found volume at byte 0 becomes the device's logical disk.
void PromoteFoundVolume(PartitionList& list, int32_t index, bool throughContainer);

}  // namespace zova
