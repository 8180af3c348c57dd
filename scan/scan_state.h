#pragma once
// The whole memory of one device scan: the scanners that take part, the
// range to read and how far reading has got, the read buffers, the autosave
// settings, the track record, the raw file-type table, the merged results
// and what the Full Scan window is told. A device holds at most one, in
// its scan-state link; the state owns its scanners and buffers.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "device/device.h"
#include "partition/fs_facts.h"
#include "scan/raw_ext_index.h"
#include "scan/raw_file_type.h"
#include "scan/scan_request.h"
#include "scan/scan_track.h"

namespace zova {

class ScanLogWriter;
class ScanModuleBase;
struct RawSearch;
class ScanWindowLink;
class VfsTree;

// The raw search (kScanKindRaw) and the RAID calculation are the scan's own
// kinds; every other kind is a file system's scanner, known by its facts.
// Kinds 0..9 are taken; a scanner added after them takes the next free one
// below kScanKindCount (a kind is a bit of the selection masks, and its
// number names it in saved scan logs, so none moves).
constexpr int32_t kScanKindCount = 16;
constexpr int32_t kScanKindRaid = 6;
// A scan runs at most one scanner of each kind.
constexpr int32_t kScanModuleSlots = kScanKindCount;
static_assert(kScanRequestKinds == kScanKindCount, "a request carries a word and a block for every kind");
constexpr uint32_t kScanSelectRaidCalc = 1u << kScanKindRaid;

// The kinds of the registered file systems whose facts pass the test.
template <typename Test>
uint32_t ScanKindsWhere(Test test) {
  uint32_t kinds = 0;
  for (int32_t kind = 0; kind < kScanKindCount; ++kind)
    if (const FsFacts* facts = FsFactsOfScanKind(kind); facts && test(*facts)) kinds |= 1u << kind;
  return kinds;
}

// ModuleFlags bits, by kind.
constexpr uint32_t kModuleCalcDuringScan = 0x01;
constexpr uint32_t kModuleCalcFsStructures = 0x02;
constexpr uint32_t kModuleCalcRawSignatures = 0x04;
constexpr uint32_t kModuleFlagsDefault = kModuleCalcDuringScan | kModuleCalcFsStructures;
// ModuleStates bits, by kind.
constexpr uint32_t kModuleCalcComplete = 0x01;
constexpr uint32_t kModuleCalcLong = 0x02;
constexpr uint32_t kModuleFinished = 0x10;

constexpr uint32_t kScanFlagLinear = 0x01;

enum class ScanRunState : int32_t { kIdle = 0, kRunning = 1, kStartRequested = 2, kStopPending = 3 };

constexpr int32_t kScanPathUnits = 260;
constexpr int32_t kScanSortDefault = 3;
// A state without a device: 512-byte sectors and a practically endless size.
constexpr uint32_t kScanDefaultSectorBytes = 512;
constexpr int64_t kScanNoDeviceSectors = 9999999999999999;

// One row of the merged results list: result item n >= 0 of the module in
// slot, or the header of page p of that module (item -1 - p). Two equal
// header rows next to each other are a group separator.
struct ScanResultRow {
  int16_t slot = -1;
  int32_t item = 0;
  bool operator==(const ScanResultRow&) const = default;
};

// The first read of the next sub-read, made while the workers examined the
// piece before it; its bytes follow the kept ones in scanBuffer. The scan
// takes its answer instead of reading again when it goes on there and the
// device has not changed since.
struct ScanEarlyRead {
  bool held = false;
  const DeviceObject* device = nullptr;
  int32_t changeSeq = 0;
  int64_t position = 0;  // bytes
  uint32_t bytes = 0;
  DevStatus status = kDevOk;
  uint32_t done = 0;
  uint32_t good = 0;
};

// The scanners that take part, by slot and by kind, and the memory their
// results take.
struct ScanModules {
  std::array<ScanModuleBase*, kScanModuleSlots> moduleSlots = {};  // null: free slot
  std::array<uint32_t, kScanKindCount> moduleFlags = {};   // by kind
  std::array<uint32_t, kScanKindCount> moduleStates = {};  // by kind
  int32_t moduleSlotCount = 0;  // highest used slot + 1
  uint32_t selectedModules = 0;  // bit k: kind k takes part
  int64_t measuredMemory = 0;
  uint32_t memoryMeasuredAt = 0;
  bool memoryStopDone = false;
  // A growth of the modules' results ran out of memory; the loop stops the
  // scan with the memory message and keeps what was found.
  bool memoryShort = false;
};

// One run over the range: what it reads, how far it got, the buffers it
// reads into and whether it runs.
struct ScanRun {
  // The range and the pass geometry.
  uint32_t scanFlags = 0;
  int64_t rangeStartByte = 0, rangeEndByte = 0;      // end exclusive
  int64_t rangeFirstSector = 0, rangeEndSector = 0;  // end exclusive
  uint32_t blockSectors = 0;
  int64_t jumpStep = 0;  // 0 in a linear scan
  int64_t passFirst = 0;
  int64_t passShift = 0;
  bool rangeSet = false;
  // The position and the amount read.
  int64_t scanPosition = 0;
  bool positionMoved = false;
  int64_t scannedBytes = 0;
  int64_t scannedSectors = 0;
  uint32_t blockCounter = 0;
  // The run state and the steps.
  int32_t pendingCommand = 0;
  bool readEnabled = false;
  ScanRunState runState = ScanRunState::kIdle;
  bool holdStep = false;
  bool stepActive = false;
  // Requests of the Full Scan window to the FS-fragment analysis: stop the
  // calculation, or skip the seed under way. Cleared at each pass start.
  bool calcAbortRequest = false;
  bool calcNextFragment = false;
  // The read buffers.
  uint8_t* scanBuffer = nullptr;  // base/mem blocks, owned
  uint32_t scanBufferSize = 0;
  uint32_t overlapSectors = 0;
  uint32_t bufferFilled = 0;
  uint32_t bufferSkippedTail = 0;
  uint8_t* auxBuffer = nullptr;
  uint32_t auxBufferSize = 0;
  // The next piece is read here while the workers examine the one in
  // scanBuffer; the two then change places (base/mem block, owned).
  uint8_t* readAheadBuffer = nullptr;
  uint32_t readAheadBufferSize = 0;
  ScanEarlyRead earlyRead;
};

// The merged result rows and how the list shows them.
struct ScanRows {
  bool resultsChanged = false;
  uint64_t resultGeneration = 0;  // moves on whenever results are published
  bool rowsStructureChanged = false;
  uint32_t resultPageModules = 0;
  ScanResultRow* resultRows = nullptr;  // base/mem block, owned
  int32_t resultRowCount = 0;
  int32_t resultRowCapacity = 0;  // rows, a multiple of 4096
  int16_t focusSlot = -1;
  int32_t focusItem = 0;
  int32_t focusRow = -1;
  int32_t sortMode = kScanSortDefault;
  bool sortDescending = false;
  bool detailedView = false;
};

// The scan log's saving: the automatic save, the device I/O dump, and
// whether the results changed since the last save.
struct ScanSave {
  // "-" autosave off; empty or "?" ask for the path.
  char16_t autoSavePath[kScanPathUnits] = {};
  int64_t autoSaveAtStopFrom = 0;
  int64_t autoSaveNextAt = 0;
  int64_t autoSaveInterval = 0;  // 0: no automatic save
  int32_t autoSaveSpare = 0;
  bool autoSaveKeepPrevious = false;
  bool autoSaveVerify = false;
  bool dumpIoOnce = false;
  char16_t dumpIoPath[kScanPathUnits] = {};
  bool dumpIoBinary = false;
  // The automatic save's writes beside the scan (scan/scan_log_writer.h);
  // made by the first one.
  std::shared_ptr<ScanLogWriter> logWriter;
  bool changedSinceSave = false;
  bool saveHandled = false;
  bool unsavedChanges = false;
};

// The Full Scan window's side of a state: the window's own record behind
// the link (scan/scan_window_link.h), and what the loop and the controller
// tell the window.
struct ScanWindowState {
  std::unique_ptr<ScanWindowLink> link;  // null: no window has shown the state
  bool progressDirty = false;
  bool progressRefreshed = false;
  int32_t windowCommand = 0;  // the command the window runs next; 0: none
};

class DeviceScanState : public DeviceAttachment {
 public:
  DeviceScanState();
  DeviceScanState(const DeviceScanState&) = delete;
  DeviceScanState& operator=(const DeviceScanState&) = delete;
  ~DeviceScanState() override;

  // What the log keeps of the scan's history.
  DeviceScanTrack track;
  int64_t resumeCount = 0;
  uint32_t pendingTrackFlags = 0;
  TrackDigest trackDigest = {};
  uint32_t buildStamp = 0;

  // The device read; a state made without one has none.
  DeviceObject* scanDevice = nullptr;
  int64_t deviceBytes = 0;
  uint32_t sectorBytes = 0;

  // The raw search's file types, their extensions, and its type list and
  // compiled signatures (scan/raw/), null until it is set up.
  RawTypeTable rawTypes;
  RawExtIndex extIndex;
  std::shared_ptr<RawSearch> rawSearch;

  ScanModules modules;
  ScanRun run;
  ScanRows results;
  ScanSave save;
  ScanWindowState window;
  TextReader* logReader = nullptr;  // the scan log being read; the module sections read through it

  // The controller's: the volume object the scan belongs to (null: the
  // whole device), the parameters that wait for the window, and how the
  // last result was opened.
  const VfsTree* currentVolumeList = nullptr;
  FullScanRequest storedScanParams;
  bool storedParamsValid = false;
  bool storedParamsFromWindow = false;
  bool openParamsOnly = false;
  uint8_t openVolumeMode = 0;
  uint16_t stepCommand = 0;  // a command that came in while a step ran
};

// The program-wide choice of the detailed results view, which a new state
// takes and a freed one gives back.
bool& ScanDetailedViewSetting();

// A new state; with a device it is stored in the device's scan-state link
// (replacing one there) and takes the device's size and sector size.
DeviceScanState* DeviceScanStateCreate(DeviceObject* device);
// Frees the buffers, the results rows, the raw lists and the window's
// record (with its progress record), destroys every module; the state
// itself stays the caller's.
void DeviceScanStateFree(DeviceScanState& state);
// Frees the read buffers (their sizes stay) and forgets what they held.
void ScanStateFreeBuffers(DeviceScanState& state);
// Frees the raw search's found lists and the names of the user types.
void ScanResultsFree(RawTypeTable& table);
// The state in the device's link, or null.
DeviceScanState* DeviceScanStateOf(const DeviceObject& device);

// The first registered module of the kind in slot order, or null.
ScanModuleBase* ScanStateFindModule(const DeviceScanState* state, int32_t kind);
ScanModuleBase* DeviceFindScanModule(const DeviceObject* device, int32_t kind);

bool ScanStateIsStopped(const DeviceScanState& state);
bool ScanStateRangeDone(const DeviceScanState& state);
bool ScanStateCalcPending(const DeviceScanState& state);
// kindMask 0: every module.
bool ScanStateModulesComplete(const DeviceScanState& state, uint32_t kindMask);
bool ScanStateIsComplete(const DeviceScanState& state);
bool DevHasRaidMembers(const DeviceObject* device);
bool ScanStateIsRaidCalc(const DeviceScanState& state);

// What the shell's handler of kCmdOpenScanObject starts a Full Scan with.
struct OpenObjectRequest {
  DeviceObject* device = nullptr;
  VfsTree* volume = nullptr;  // the volume the scan is for; null: the device
  uint32_t moduleMask = 0;
  int64_t start = 0;
  int64_t length = 0;
  int32_t value = 0;
  std::u16string name;  // empty: none
  bool hasName = false;
  uint16_t followUp = 0;
};
// Stores the request (a later call overwrites it) and posts
// kCmdOpenScanObject to the application.
void PostOpenObjectCommand(DeviceObject* device, VfsTree* volume, uint32_t moduleMask, int64_t start,
                           int64_t length, int32_t value, const char16_t* name, uint16_t followUp);
// The handler's half: with a stored device runs fullScan on the request,
// posts the follow-up command when that answers false, then clears the
// device and follow-up command.
template <class FullScan>
void OpenObjectCommandRun(FullScan&& fullScan);
OpenObjectRequest& StoredOpenObjectRequest();
void PostScanCommand(uint16_t command);

template <class FullScan>
void OpenObjectCommandRun(FullScan&& fullScan) {
  OpenObjectRequest& r = StoredOpenObjectRequest();
  if (!r.device) return;
  if (!fullScan(static_cast<const OpenObjectRequest&>(r)) && r.followUp != 0) PostScanCommand(r.followUp);
  r.device = nullptr;
  r.followUp = 0;
}

}  // namespace zova
