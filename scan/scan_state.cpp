/*
 * Builds and frees the memory of one device scan, answers how far that scan is, and carries
 * questions and commands to the user interface. A state made with a device goes into the device's
 * link, which then owns it; one made without a device belongs to the caller. The tests for
 * completion build on one another: the range must be done, the modules finished, no calculation
 * pending and the run idle. The installed asker, the detailed view choice and the stored open
 * request are shared by the whole program.
 */
#include "scan/scan_state.h"

#include "base/command_ids.h"
#include "base/mem.h"
#include "scan/scan_hooks.h"
#include "scan/scan_log.h"
#include "scan/scan_module.h"
#include "scan/scan_window_link.h"

namespace zova {
namespace {

// Not owned. While it is null, AskStartNewScan answers no to whatever it would have to ask, and
// PostScanCommand drops the command.
ScanAsker* g_asker = nullptr;

}  // namespace

void SetScanAsker(ScanAsker* asker) { g_asker = asker; }
ScanAsker* ScanAskerInstalled() { return g_asker; }

bool& ScanDetailedViewSetting() {
  static bool detailed = false;
  return detailed;
}

DeviceScanState::DeviceScanState() = default;
// Also runs after an explicit DeviceScanStateFree. The second round finds null pointers and zero
// counts, so nothing is freed twice.
DeviceScanState::~DeviceScanState() { DeviceScanStateFree(*this); }

bool ScanWindowBound(const DeviceScanState& state) { return state.window.link && state.window.link->Bound(); }
bool ScanProgressShown(const DeviceScanState& state) { return ScanProgressWindow(state) != nullptr; }
Progress* ScanCalcProgress(const DeviceScanState& state) {
  return state.window.link ? state.window.link->CalcProgress() : nullptr;
}
Progress* ScanProgressWindow(const DeviceScanState& state) {
  return state.window.link ? state.window.link->ProgressWindow() : nullptr;
}

DeviceScanState* DeviceScanStateCreate(DeviceObject* device) {
  auto state = std::make_unique<DeviceScanState>();
  state->track.version = kTrackVersion;
  state->track.secondVersion = kTrackVersion;
  state->track.buildStamp = ScanBuildStamp();
  state->buildStamp = state->track.buildStamp;
  state->modules.moduleFlags.fill(kModuleFlagsDefault);
  state->run.positionMoved = true;
  state->results.detailedView = ScanDetailedViewSetting();
  state->scanDevice = device;
  // Kept as a bare pointer because the move into the device's link empties state.
  DeviceScanState* made = state.get();
  if (!device) {
    made->sectorBytes = kScanDefaultSectorBytes;
    // 512 * 9999999999999999 = 5119999999999999488 bytes, which still fits in int64_t; the cast
    // makes the product 64-bit.
    made->deviceBytes = int64_t(kScanDefaultSectorBytes) * kScanNoDeviceSectors;
    return state.release();
  }
  made->deviceBytes = DevSizeBytes(*device);
  made->sectorBytes = device->geometry.bytesPerSector;
  // Destroys the state the link held before, together with its modules, so pointers to either end
  // here.
  device->scanState = std::move(state);
  return made;
}

void ScanResultsFree(RawTypeTable& table) {
  for (RawFileType& type : table.types) {
    // clear() alone keeps the capacity; shrink_to_fit asks for the memory back.
    type.found.clear();
    type.found.shrink_to_fit();
  }
  // Only user types lose their names here. The loop reads typeCount, so the count must not be
  // zeroed before this call.
  for (int32_t i = kRawFirstUserType; i < table.typeCount && i < kRawTypeSlots; ++i) {
    RawFileType& type = table.types[size_t(i)];
    type.name.clear();
    type.extList.clear();
  }
}

// scanBufferSize is left alone, while the sizes of the other two buffers drop to 0 with their
// blocks.
void ScanStateFreeBuffers(DeviceScanState& state) {
  MemFreeAndNil(state.run.scanBuffer);
  MemFreeAndNil(state.run.auxBuffer);
  MemFreeAndNil(state.run.readAheadBuffer);
  state.run.auxBufferSize = 0;
  state.run.readAheadBufferSize = 0;
  state.run.bufferFilled = 0;
  state.run.bufferSkippedTail = 0;
  // The early read's bytes lie in scanBuffer, so its answer must not outlive that block.
  state.run.earlyRead = {};
}

void DeviceScanStateFree(DeviceScanState& state) {
  // A save still being written lands (or says why not) first.
  ScanLogWriteWait(nullptr, state);
  state.save.logWriter.reset();
  // The window's record frees the calculation's progress record with it.
  state.window.link.reset();
  ScanStateFreeBuffers(state);
  state.run.scanBufferSize = 0;
  state.run.auxBufferSize = 0;
  ScanResultsFree(state.rawTypes);
  for (int32_t i = kRawFirstType; i < kRawTypeSlots; ++i) state.rawTypes.types[size_t(i)] = RawFileType{};
  state.rawTypes.typeCount = 0;
  state.rawTypes.foundFiles = 0;
  state.rawTypes.auxiliaryCount = 0;
  state.rawTypes.postPassMark = 0;
  // A module's destructor clears its own slot and lowers the count.
  for (ScanModuleBase*& slot : state.modules.moduleSlots)
    if (slot) ScanModuleDone(slot);
  // The loop above must come first: it is what destroys the modules, and this only makes sure that
  // no slot is left pointing at one.
  state.modules.moduleSlots.fill(nullptr);
  state.modules.moduleSlotCount = 0;
  // The search is shared: this gives up the state's own hold, and the object lives on while
  // another holder has it.
  state.rawSearch.reset();
  MemFreeAndNil(state.results.resultRows);
  state.results.resultRowCount = 0;
  state.results.resultRowCapacity = 0;
  ScanDetailedViewSetting() = state.results.detailedView;
}

DeviceScanState* DeviceScanStateOf(const DeviceObject& device) {
  // The link is declared with a base type; the cast relies on a DeviceScanState being the only
  // thing stored there. Null stays null.
  return static_cast<DeviceScanState*>(device.scanState.get());
}

ScanModuleBase* ScanStateFindModule(const DeviceScanState* state, int32_t kind) {
  if (!state) return nullptr;
  // moduleSlotCount is the highest used slot + 1, so free slots can lie between used ones and must
  // be skipped.
  for (int32_t i = 0; i < state->modules.moduleSlotCount; ++i) {
    ScanModuleBase* m = state->modules.moduleSlots[size_t(i)];
    if (m && m->kind == kind) return m;
  }
  return nullptr;
}

ScanModuleBase* DeviceFindScanModule(const DeviceObject* device, int32_t kind) {
  return device ? ScanStateFindModule(DeviceScanStateOf(*device), kind) : nullptr;
}

// A requested stop counts as stopped once no step is held or active; kRunning and kStartRequested
// do not.
bool ScanStateIsStopped(const DeviceScanState& state) {
  return !state.run.holdStep && !state.run.stepActive &&
         (state.run.runState == ScanRunState::kIdle || state.run.runState == ScanRunState::kStopPending);
}

// With blocks of 8 sectors the last pass steps by 16. Step 32 is not done at any position, step 16
// is done at the range end if passShift is not 0, and step 15 is done wherever it stands.
bool ScanStateRangeDone(const DeviceScanState& state) {
  if ((state.run.scanFlags & kScanFlagLinear) || state.run.jumpStep == 0)
    return state.run.scanPosition >= state.run.rangeEndSector;
  const int64_t twoBlocks = 2 * int64_t(state.run.blockSectors);
  if (state.run.jumpStep < twoBlocks) return true;
  // A first pass can have the last pass's step (a range inside [B, 2B)):
  // only the pass of the midpoints ends the scan.
  return state.run.jumpStep == twoBlocks && state.run.passShift != 0 &&
         state.run.scanPosition >= state.run.rangeEndSector;
}

bool ScanStateCalcPending(const DeviceScanState& state) {
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i) {
    const ScanModuleBase* m = state.modules.moduleSlots[size_t(i)];
    if (m && m->calcPending) return true;
  }
  return false;
}

// The mask limits only the check for kModuleFinished. A pending calculation of a module outside
// the mask still makes the answer false.
bool ScanStateModulesComplete(const DeviceScanState& state, uint32_t kindMask) {
  if (!ScanStateRangeDone(state)) return false;
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i) {
    const ScanModuleBase* m = state.modules.moduleSlots[size_t(i)];
    if (!m || (kindMask != 0 && !(kindMask & (1u << m->kind)))) continue;
    // moduleStates is indexed by kind, not by slot.
    if (!(state.modules.moduleStates[size_t(m->kind)] & kModuleFinished)) return false;
  }
  return !ScanStateCalcPending(state);
}

// Stricter than ScanStateIsStopped: a run in kStopPending can be stopped but is not complete.
bool ScanStateIsComplete(const DeviceScanState& state) {
  return state.run.runState == ScanRunState::kIdle && ScanStateModulesComplete(state, 0);
}

bool DevHasRaidMembers(const DeviceObject* device) { return device && IsCompositeDevice(*device); }

bool ScanStateIsRaidCalc(const DeviceScanState& state) {
  // Compared for equality, not as a bit test: one more selected kind makes it an ordinary scan.
  return state.modules.selectedModules == kScanSelectRaidCalc &&
         (!state.scanDevice || DevHasRaidMembers(state.scanDevice));
}

// True means the scan may start. A null answer asks nothing, and a no leaves the word as it was.
bool AskStartNewScan(View* owner, uint32_t* answer) {
  if (!answer) return true;
  const uint32_t word = *answer;
  bool clear;
  if (word & kNewScanClearPreset) {
    // With the preset bit, the start bit alone is no answer: unless the clear bit is there too,
    // the question comes up with clearing preset.
    if ((word & (kNewScanStart | kNewScanClearResults)) == (kNewScanStart | kNewScanClearResults)) return true;
    clear = true;
  } else {
    if (word & kNewScanStart) return true;
    clear = (word & kNewScanClearResults) != 0;
  }
  // clear goes in as the preset and comes back as the user's choice.
  if (!g_asker || !g_asker->StartNewScan(owner, clear)) return false;
  *answer |= kNewScanStart | (clear ? kNewScanClearResults : 0);
  return true;
}

OpenObjectRequest& StoredOpenObjectRequest() {
  static OpenObjectRequest request;
  return request;
}

void PostScanCommand(uint16_t command) {
  if (g_asker) g_asker->PostCommand(command);
}

// Device and volume are kept as bare pointers, so both must live until the command is handled.
void PostOpenObjectCommand(DeviceObject* device, VfsTree* volume, uint32_t moduleMask, int64_t start,
                           int64_t length, int32_t value, const char16_t* name, uint16_t followUp) {
  OpenObjectRequest& r = StoredOpenObjectRequest();
  r.device = device;
  r.volume = volume;
  r.moduleMask = moduleMask;
  r.start = start;
  r.length = length;
  r.value = value;
  // The test for null comes first; a null name and an empty one both count as no name.
  r.hasName = name && name[0];
  r.name = r.hasName ? std::u16string(name) : std::u16string();
  r.followUp = followUp;
  // Posted last, so that the handler finds the whole request stored.
  PostScanCommand(kCmdOpenScanObject);
}

}  // namespace zova
