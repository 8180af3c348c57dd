#pragma once
// The partition model of one device: one record per partition table,
// partition, gap, found volume and CD track, kept in tree order, and the
// table of volumes verified or found on the device. Positions and sizes are
// byte values; the model's sector size converts them.
//
// Records are appended and never removed (except by PartModelClear); any
// insertion may move the arrays, so callers keep indexes, not addresses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "partition/copy_state.h"
#include "partition/fs_type.h"

namespace zova {

class PartDevice;
class PartSearchState;
class PartitionsDialog;

enum PartitionKind : int32_t {
  kKindDeviceRoot = 0,    // the whole device of an unpartitioned device
  kKindPrimary = 1,       // MBR slot
  kKindMainExtended = 2,  // the extended partition whose chain is walked
  kKindLogical = 3,       // logical disk of the main extended partition
  kKindTable = 4,         // MBR/EBR table: the root of a partitioned device, an EBR link, another extended
  kKindGap = 5,           // unallocated
  kKindSurplus = 6,       // a gap at the end of the device
  kKindOther = 7,         // other table entry, or a found volume of no walked chain
  kKindCdTrack = 8,
  kKindGpt = 9,  // GPT header and entry array
  kKindGptEntry = 10,
  kKindContained = 11,  // volume inside a container file system
  kKindAppleMap = 12,
  kKindAppleEntry = 13,
};

// Where a table entry came from.
constexpr int32_t kSourceNone = 0;
constexpr int32_t kSourceMbr = 1;
constexpr int32_t kSourceGpt = 2;
constexpr int32_t kSourceApple = 3;
constexpr int32_t kSourceOther = 4;

constexpr int kMbrSlots = 4;
constexpr int kNameUnits = 32;  // names hold 32 units and a NUL
constexpr int kGptNameUnits = 36;
constexpr int kAppleNameBytes = 32;

// A volume found or verified at a position.
struct VolumeMatch {
  FsTypeCode fsType = kFsRaw;
  int32_t sectorSize = 0;  // bytes per sector as the boot structure gives them, 0 unknown
  CopyState primary = kCopyAbsent;
  CopyState backup = kCopyAbsent;
  int64_t start = 0;
  int64_t size = 0;
  int64_t copyPosition = 0;  // the copy, or the structure that was found
};

// The fields of the entry as the table holds them.
struct MbrRawEntry {
  uint8_t type = 0;
  uint8_t bootIndicator = 0;
  uint32_t sectorCount = 0;
  int64_t startLba = 0;  // absolute
};

struct GptRawEntry {
  uint8_t uniqueGuid[16] = {};
  uint8_t typeGuid[16] = {};
  uint64_t attributes = 0;
  char16_t name[kGptNameUnits + 1] = {};  // and a zero terminator
};

struct PartRawEntry {
  MbrRawEntry mbr;
  GptRawEntry gpt;
};

struct PartTableEntry {
  uint8_t isTableEntry = 0;
  int32_t group = -1;   // record of the MBR slot this entry descends from
  int32_t parent = -1;  // record of the table holding the entry
  int32_t slot = -1;
  uint8_t active = 0;
  FsTypeCode fsClass = kFsRaw;
  int64_t entryPosition = 0;
  uint8_t entryError = 0;
  uint8_t startError = 0;
  uint8_t endError = 0;
  int32_t source = kSourceNone;
  PartRawEntry raw;
};

// Meaningful on partition and volume rows (row class 0).
struct PartVolumePart {
  VolumeMatch match;
  int32_t creationKind = 0;
  char16_t name[kNameUnits + 1] = {};
  char16_t copyName[kNameUnits + 1] = {};
  int32_t nameLength = 0;  // negative: the label could not be read
  int32_t copyNameLength = 0;
  uint8_t driveLetter = 0;
  uint8_t labelFromModule = 0;
  int32_t volumeIndex = -1;
};

// Meaningful on table rows (row class 1).
struct PartTablePart {
  uint32_t tableSectorSize = 0;
  uint8_t tableErrors = 0;
  uint8_t unreadable = 0;              // not readable, or no 55h AAh
  CopyState tableState = kCopyAbsent;  // or of the primary GPT header
  CopyState copyState = kCopyAbsent;   // of the backup GPT header
  int32_t childPerSlot[kMbrSlots] = {-1, -1, -1, -1};
  uint8_t slotErrorBits = 0;  // bit s start error, bit 4 + s end error of slot s
  int64_t tablePosition = 0;  // found tables: where the table was found
  // GPT
  int64_t headerLba[2] = {};  // primary, backup
  int64_t firstUsableLba = 0;
  int64_t lastUsableLba = 0;
  uint8_t diskGuid[16] = {};
  int64_t entryArrayLba = 0;
  uint32_t entryCount = 0;
  uint32_t entrySize = 0;
  uint8_t entriesRead = 0;
  // Apple map
  char mapName[kAppleNameBytes] = {};
  int64_t mapEnd = 0;
};

constexpr uint8_t kRowVolume = 0;
constexpr uint8_t kRowTable = 1;

struct PartitionRecord {
  uint8_t rowClass = kRowVolume;
  int32_t kind = kKindDeviceRoot;
  int64_t start = 0;
  int64_t size = 0;
  int32_t depth = 0;
  uint8_t searched = 0;
  int64_t searchRadius = 0;
  PartTableEntry entry;
  PartVolumePart volume;
  PartTablePart table;
};

struct VolumeEntry {
  VolumeMatch match;
  uintptr_t callerWord1 = 0;  // when non-zero the entry's name text
  int32_t callerWord2 = 0;
  void* params = nullptr;  // owned; released through its module
  uint32_t paramsSize = 0;
  uint8_t reserved = 0;
  CopyState verified1 = kCopyAbsent;  // the module's check of the boot structure
  CopyState verified2 = kCopyAbsent;  // and of its copy
  int32_t kind = kKindOther;
  int32_t source = kSourceNone;
  uint8_t current = 0;
  uint8_t enumerated = 0;
  int32_t objectType = 0;  // the editor view that shows the volume, 0 default
  PartRawEntry raw;
};

// Line flags of a display row.
constexpr uint8_t kLineMain = 0;
constexpr uint8_t kLineEntry = 1;
constexpr uint8_t kLineBoot = 2;
constexpr uint8_t kLineCopy = 4;

struct PartitionDisplayRow {
  int32_t record = -1;  // into the working copy
  uint8_t lineFlags = kLineMain;
  uint8_t indent = 0;
  uint8_t listed = 0;
  CopyState verified1 = kCopyAbsent;
  CopyState verified2 = kCopyAbsent;
  CopyState matchPrimary = kCopyAbsent;
  CopyState matchBackup = kCopyAbsent;
  uint8_t moduleUsable = 0;
};

// A child placement in tree order: under anchor, behind the siblings that
// start at or before start, at tree position placed; anchor -1: none.
struct PartPlacement {
  int32_t anchor = -1;
  int64_t start = 0;
  int32_t placed = -1;
};

// Where insertion last placed records in tree order (insert.cpp), so that
// reading a long chain of tables neither searches the order for the record
// it just added nor walks again past the siblings it placed it after.
constexpr int kHintDepths = 6;
struct PartTreeHint {
  int32_t last = -1;  // tree position of the record inserted last
  PartPlacement byDepth[kHintDepths];
};

struct PartitionModel {
  uint16_t guessedHeads = 0;
  uint16_t guessedSectorsPerTrack = 0;
  uint8_t usedEndKnown = 0;
  uint8_t capacityWarningShown = 0;
  int64_t usedEnd = 0;
  uint8_t styleDetected = 0;
  int32_t style = 0;
  // For style 1: the probe word, the FsTypeCode and the record kind of the
  // volume that fills the device.
  int32_t wholeDeviceWord = 0;
  FsTypeCode wholeDeviceFs = kFsRaw;
  int32_t wholeDeviceKind = 0;
  int64_t deviceSize = 0;
  uint32_t sectorSize = 0;
  int64_t sectorCount = 0;
  uint32_t granule = 0;
  PartitionRecord slotRecords[kMbrSlots];
  int32_t mainExtended = -1;
  uint8_t oldSearch = 0;
  int32_t completedLevel = -1;
  int32_t highestLevelRun = -1;
  int32_t requestedMode = -1;
  uint8_t showAllRows = 0;
  uint8_t expandedDisplay = 0;
  uint8_t manyFoundVolumes = 0;
  std::vector<PartitionRecord> records;
  std::vector<int32_t> treeOrder;
  PartTreeHint treeHint;
  std::vector<VolumeEntry> volumes;
  int32_t currentVolume = -1;
  uint8_t currentVolumeSet = 0;
  std::vector<PartitionRecord> work;
  int32_t selectedVolume = -1;
  int32_t selectedRow = -1;
  uint8_t containerDetail = 0;
  std::vector<PartitionDisplayRow> rows;
  uint8_t gptHeaderDone[2] = {};  // primary, backup header read by the search
  uint8_t validBootSeen = 0;
  uint8_t validCopySeen = 0;
  uint8_t layoutConflict = 0;
  uint8_t damagedStructure = 0;
  uint8_t chainOverlap = 0;
  int32_t objectType = 0;  // stored editor object type for the device start
  uint16_t candidateHeads[3] = {};

  int32_t RecordCount() const { return int32_t(records.size()); }
};

constexpr int32_t kTableChangeSet = 0x201;
constexpr int32_t kCdChangeSet = 0x202;
constexpr int32_t kAlternateChangeSet = 0x203;
constexpr int32_t kEditChangeSet = 0x200;
constexpr int32_t kSearchDumpChangeSet = 512;

struct PartitionList {
  PartDevice* device = nullptr;
  uint8_t tablesRead = 0;      // built: the layout was read without abort
  uint8_t onDiskExamined = 0;  // the stored partitioning (without pending changes) was searched
  uint8_t readingOnDisk = 0;   // reads pass the visible-version flag
  PartitionModel model;
  int32_t searchChangeSet = 0;  // 0, or 512 while a "readdump=" guard is active
  int32_t tableChangeSet = kTableChangeSet;
  int32_t cdChangeSet = kCdChangeSet;
  int32_t alternateChangeSet = kAlternateChangeSet;
  int32_t editChangeSet = kEditChangeSet;
  uint8_t guardActive = 0;
  PartSearchState* moduleSlots[kFsModuleCount] = {};
  int32_t buildStamp[2] = {-1, -1};  // direct-write count and change sequence
  PartitionsDialog* perDeviceDialog = nullptr;  // shown in the device's window, which owns it
};

// Record accessors.
bool PartIsMbrEntry(const PartitionRecord& r);
bool PartIsGptEntry(const PartitionRecord& r);
constexpr bool PartIsGap(const PartitionRecord& r) { return r.kind == kKindGap || r.kind == kKindSurplus; }
constexpr bool PartIsExtendedContainer(const PartitionRecord& r) {
  return r.kind == kKindMainExtended || r.kind == kKindTable;
}
constexpr bool PartIsGptTable(const PartitionRecord& r) { return r.kind == kKindGpt; }
bool PartHasVolume(const PartitionRecord& r);
int32_t PartEntryGroup(const PartitionRecord& r);
bool PartIsListed(const PartitionRecord& r);
bool PartEntryFieldError(const PartitionRecord& r, bool askStart);
int64_t PartVolumeExtent(const PartitionRecord& r, uint8_t line);
FsTypeCode PartFsType(const PartitionModel& m, const PartitionRecord& r);

// Model operations; indexes of -1 answer "none".
void PartMarkEntryError(PartitionModel& m, int32_t index, bool startBad, bool endBad, bool toParent);
int32_t PartVolumeIndexOf(const PartitionModel& m, int32_t index);
int32_t PartWorkVolumeIndexOf(const PartitionModel& m, int32_t index);
int32_t PartRecordOfVolume(const PartitionModel& m, int32_t volume);
int32_t PartParentTableRow(const PartitionModel& m, int32_t index);
int32_t PartDisplayRowFind(const PartitionModel& m, int32_t index, uint8_t lineFlags);
int32_t PartDisplayRowForVolume(const PartitionModel& m, int32_t index, uint8_t lineFlags, int32_t volume);
int32_t PartCreateRoot(PartitionModel& m, bool partitioned);
// The tree position of a record, or -1.
int32_t PartTreePosition(const PartitionModel& m, int32_t index);
// A record's start or depth was changed in place: the next placement walks
// the tree order from its anchor again.
inline void PartPlacementChanged(PartitionModel& m) {
  for (PartPlacement& p : m.treeHint.byDepth) p.anchor = -1;
}

// Lifetime.
PartitionList* PartListCreate(PartDevice& device);
void PartModelSetSize(PartitionList& list);
uint32_t PartGranule(uint32_t sectorSize, int64_t sectorCount);
void PartModelClear(PartitionModel& m);
void PartListFree(PartDevice& device);
// The "partsearchold=" setting copied into each new list.
extern bool PartSearchOldSetting;

// Makes room for one more entry, in steps of 64 entries: the capacity
// doubles, so that n appends copy O(n) entries; false when memory ran out.
template <class T>
bool PartGrow(std::vector<T>& v) {
  constexpr size_t kStep = 64;
  if (v.capacity() > v.size()) return true;
  try {
    v.reserve(std::max(kStep, (v.size() * 2 + kStep - 1) / kStep * kStep));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace zova
