#include "scan/scan_state.h"

#include "base/command_ids.h"
#include "base/mem.h"
#include "scan/scan_hooks.h"
#include "scan/scan_log.h"
#include "scan/scan_module.h"

namespace zova {
namespace {

ScanAsker* g_asker = nullptr;
ScanProgressFree g_progressFree = nullptr;

}  // namespace

void SetScanProgressFree(ScanProgressFree free) { g_progressFree = free; }

void SetScanAsker(ScanAsker* asker) { g_asker = asker; }
ScanAsker* ScanAskerInstalled() { return g_asker; }

bool& ScanDetailedViewSetting() {
  static bool detailed = false;
  return detailed;
}

DeviceScanState::~DeviceScanState() { DeviceScanStateFree(*this); }

DeviceScanState* DeviceScanStateCreate(DeviceObject* device) {
  auto state = std::make_unique<DeviceScanState>();
  state->track.version = kTrackVersion;
  state->track.secondVersion = kTrackVersion;
  state->track.buildStamp = ScanBuildStamp();
  state->buildStamp = state->track.buildStamp;
  state->moduleFlags.fill(kModuleFlagsDefault);
  state->positionMoved = true;
  state->detailedView = ScanDetailedViewSetting();
  state->scanDevice = device;
  DeviceScanState* made = state.get();
  if (!device) {
    made->sectorBytes = kScanDefaultSectorBytes;
    made->deviceBytes = int64_t(kScanDefaultSectorBytes) * kScanNoDeviceSectors;
    return state.release();
  }
  made->deviceBytes = DevSizeBytes(*device);
  made->sectorBytes = device->geometry.bytesPerSector;
  device->scanState = std::move(state);
  return made;
}

void ScanResultsFree(RawTypeTable& table) {
  for (RawFileType& type : table.types) {
    type.found.clear();
    type.found.shrink_to_fit();
  }
  for (int32_t i = kRawFirstUserType; i < table.typeCount && i < kRawTypeSlots; ++i) {
    RawFileType& type = table.types[size_t(i)];
    type.name.clear();
    type.extList.clear();
  }
}

void ScanStateFreeBuffers(DeviceScanState& state) {
  MemFreeAndNil(state.scanBuffer);
  MemFreeAndNil(state.auxBuffer);
  MemFreeAndNil(state.readAheadBuffer);
  state.auxBufferSize = 0;
  state.readAheadBufferSize = 0;
  state.bufferFilled = 0;
  state.bufferSkippedTail = 0;
  state.earlyRead = {};
}

void DeviceScanStateFree(DeviceScanState& state) {
  // A save still being written lands (or says why not) first.
  ScanLogWriteWait(nullptr, state);
  state.logWriter.reset();
  state.progressWindow = nullptr;
  if (state.calcProgress && g_progressFree) g_progressFree(state.calcProgress);
  state.calcProgress = nullptr;
  ScanStateFreeBuffers(state);
  state.scanBufferSize = 0;
  state.auxBufferSize = 0;
  ScanResultsFree(state.rawTypes);
  for (int32_t i = kRawFirstType; i < kRawTypeSlots; ++i) state.rawTypes.types[size_t(i)] = RawFileType{};
  state.rawTypes.typeCount = 0;
  state.rawTypes.foundFiles = 0;
  state.rawTypes.auxiliaryCount = 0;
  state.rawTypes.postPassMark = 0;
  // A module's destructor clears its own slot and lowers the count.
  for (ScanModuleBase*& slot : state.moduleSlots)
    if (slot) ScanModuleDone(slot);
  state.moduleSlots.fill(nullptr);
  state.moduleSlotCount = 0;
  state.rawSearch.reset();
  MemFreeAndNil(state.resultRows);
  state.resultRowCount = 0;
  state.resultRowCapacity = 0;
  ScanDetailedViewSetting() = state.detailedView;
}

DeviceScanState* DeviceScanStateOf(const DeviceObject& device) {
  return static_cast<DeviceScanState*>(device.scanState.get());
}

ScanModuleBase* ScanStateFindModule(const DeviceScanState* state, int32_t kind) {
  if (!state) return nullptr;
  for (int32_t i = 0; i < state->moduleSlotCount; ++i) {
    ScanModuleBase* m = state->moduleSlots[size_t(i)];
    if (m && m->kind == kind) return m;
  }
  return nullptr;
}

ScanModuleBase* DeviceFindScanModule(const DeviceObject* device, int32_t kind) {
  return device ? ScanStateFindModule(DeviceScanStateOf(*device), kind) : nullptr;
}

bool ScanStateIsStopped(const DeviceScanState& state) {
  return !state.holdStep && !state.stepActive &&
         (state.runState == ScanRunState::kIdle || state.runState == ScanRunState::kStopPending);
}

bool ScanStateRangeDone(const DeviceScanState& state) {
  if ((state.scanFlags & kScanFlagLinear) || state.jumpStep == 0) return state.scanPosition >= state.rangeEndSector;
  const int64_t twoBlocks = 2 * int64_t(state.blockSectors);
  if (state.jumpStep < twoBlocks) return true;
  // A first pass can have the last pass's step (a range inside [B, 2B)):
  // only the pass of the midpoints ends the scan.
  return state.jumpStep == twoBlocks && state.passShift != 0 && state.scanPosition >= state.rangeEndSector;
}

bool ScanStateCalcPending(const DeviceScanState& state) {
  for (int32_t i = 0; i < state.moduleSlotCount; ++i) {
    const ScanModuleBase* m = state.moduleSlots[size_t(i)];
    if (m && m->calcPending) return true;
  }
  return false;
}

bool ScanStateModulesComplete(const DeviceScanState& state, uint32_t kindMask) {
  if (!ScanStateRangeDone(state)) return false;
  for (int32_t i = 0; i < state.moduleSlotCount; ++i) {
    const ScanModuleBase* m = state.moduleSlots[size_t(i)];
    if (!m || (kindMask != 0 && !(kindMask & (1u << m->kind)))) continue;
    if (!(state.moduleStates[size_t(m->kind)] & kModuleFinished)) return false;
  }
  return !ScanStateCalcPending(state);
}

bool ScanStateIsComplete(const DeviceScanState& state) {
  return state.runState == ScanRunState::kIdle && ScanStateModulesComplete(state, 0);
}

bool DevHasRaidMembers(const DeviceObject* device) { return device && IsCompositeDevice(*device); }

bool ScanStateIsRaidCalc(const DeviceScanState& state) {
  return state.selectedModules == kScanSelectRaidCalc && (!state.scanDevice || DevHasRaidMembers(state.scanDevice));
}

bool AskStartNewScan(View* owner, uint32_t* answer) {
  if (!answer) return true;
  const uint32_t word = *answer;
  bool clear;
  if (word & kNewScanClearPreset) {
    if ((word & (kNewScanStart | kNewScanClearResults)) == (kNewScanStart | kNewScanClearResults)) return true;
    clear = true;
  } else {
    if (word & kNewScanStart) return true;
    clear = (word & kNewScanClearResults) != 0;
  }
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

void PostOpenObjectCommand(DeviceObject* device, VfsTree* volume, uint32_t moduleMask, int64_t start,
                           int64_t length, int32_t value, const char16_t* name, uint16_t followUp) {
  OpenObjectRequest& r = StoredOpenObjectRequest();
  r.device = device;
  r.volume = volume;
  r.moduleMask = moduleMask;
  r.start = start;
  r.length = length;
  r.value = value;
  r.hasName = name && name[0];
  r.name = r.hasName ? std::u16string(name) : std::u16string();
  r.followUp = followUp;
  PostScanCommand(kCmdOpenScanObject);
}

}  // namespace zova
