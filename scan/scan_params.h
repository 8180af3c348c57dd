#pragma once
// What the Scan Parameters dialog decides without showing anything: the scan
// kinds a device's partitions suggest, the kind boxes of the dialog's
// record, the step of its range scroll bars and the autosave frequencies.
#include <array>
#include <cstdint>

#include "device/device.h"
#include "scan/scan_state.h"

namespace zova {

struct PartitionList;

// The kinds that a range of the device should be scanned for, from the
// volumes of its partition list (null: the device has none), and whether it
// is best scanned jumping. Positions in bytes, end exclusive. Without a list
// or without a volume in it every file-system kind is chosen: a wiped table
// says nothing about what the disk held.
uint32_t ScanKindsFromPartitions(const DeviceObject& device, const PartitionList* list, bool& jumping, int64_t start,
                                 int64_t end);

// The ten kind boxes of the dialog, in their order on screen: the file
// systems' in the places their facts give, Raw and the hidden RAID carrier.
constexpr int32_t kScanParamsBoxes = 10;
constexpr int32_t kScanParamsFsBoxes = kScanParamsBoxes - 2;
constexpr int32_t kScanParamsNoKind = -1;  // a place no registered file system takes
using ScanParamsBoxKindList = std::array<int32_t, kScanParamsBoxes>;
ScanParamsBoxKindList ScanParamsBoxKinds();
using ScanParamsBoxWords = std::array<int32_t, kScanParamsBoxes>;
void ScanParamsKindsToBoxes(uint32_t kinds, ScanParamsBoxWords& boxes);
uint32_t ScanParamsBoxesToKinds(const ScanParamsBoxWords& boxes);

// What the Scan Parameters dialog is run with. The dialog never changes the
// scan state: everything it decides lands in these records.
constexpr uint32_t kScanParamsOfferLoad = 0x01;  // "&Load..." ends the dialog
constexpr uint32_t kScanParamsNormal = 0x02;     // the raw file-type button ends it
constexpr uint32_t kScanParamsRaidCalc = 0x04;   // a RAID calculation

// Bits of the values' words.
constexpr uint32_t kScanCalcDuringScan = 0x01;
constexpr uint32_t kScanCalcFsStructures = 0x02;
constexpr uint32_t kScanCalcRawSignatures = 0x04;
constexpr uint32_t kScanCalcMixedShift = 16;  // the upper half marks items shown mixed
constexpr uint32_t kScanRestart = 0x01;
constexpr uint32_t kScanClearResults = 0x02;
constexpr uint32_t kScanLogKeepPrevious = 0x01;
constexpr uint32_t kScanLogVerify = 0x02;

struct ScanParamsValues {
  int64_t firstSector = 0;
  int64_t lastSector = 0;  // inclusive
  std::array<int32_t, kScanParamsBoxes> kindBoxes = {};  // in box order, 1 selected
  int32_t jumping = 0;
  uint32_t calcOptions = 0;
  uint32_t newScanFlags = 0;
  int32_t autosave = 0;
  char16_t* logPath = nullptr;  // kScanPathUnits units, or null: no path kept
  int32_t frequency = 0;
  uint32_t logOptions = 0;
};

// The scan whose results exist.
struct ScanParamsOldValues {
  int64_t firstSector = 0;
  int64_t lastSector = 0;
  int32_t jumping = 0;
  uint32_t kinds = 0;
};

struct ScanParamsDialogRecord {
  uint32_t mode = 0;
  bool rawFinished = false;  // the raw scanner has read the current range
  DeviceObject* device = nullptr;
  ScanParamsValues* values = nullptr;
  ScanParamsOldValues* old = nullptr;  // dropped (null) once a new scan is agreed
  uint32_t rawHintKinds = 0;
  uint32_t linearOnlyKinds = 0;
  int32_t jumpingDefault = 1;
  bool questionAnswered = false;  // "clear previous scan results" already chosen
};

// The autosave frequency choices "0.01%", "0.1%", "1%" and "5%": the number
// of saves over the range, and the choice a saving interval stands for.
constexpr int32_t kAutosaveFrequencies = 4;
int64_t AutosaveFrequencyCount(int32_t choice);
int32_t AutosaveFrequencyChoice(int64_t rangeBytes, int64_t intervalBytes);

// The sectors one step of the range scroll bars moves (at least 1): a round
// size in units of kilobyte (1000 or 1024) that takes some hundreds of
// steps over the device; and the number of steps over its sectors.
int64_t ScanParamsStepSectors(int64_t kilobyte, uint32_t sectorBytes, int64_t sectorCount);
int64_t ScanParamsStepCount(int64_t sectorCount, int64_t stepSectors);

}  // namespace zova
