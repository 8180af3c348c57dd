#include "scan/scan_controller.h"

#include <algorithm>

#include "base/command_ids.h"
#include "device/device.h"
#include "device/raid_set.h"
#include "device/transfer_size.h"
#include "partition/copy_state.h"
#include "partition/model.h"
#include "scan/full_scan_loop.h"
#include "scan/merged_results.h"
#include "scan/raid_scan_module.h"
#include "scan/scan_module.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_params.h"
#include "scan/scan_settings.h"
#include "scan/scan_window_link.h"
#include "volume/fs_module.h"

namespace zova {
namespace {

ScanControllerUi g_noUi;
ScanControllerUi* g_ui = &g_noUi;
RawChoiceCopier g_rawCopier = nullptr;

constexpr int64_t kMarginCap = 0xC800000;  // 200 MiB
constexpr int64_t kMarginShare = 100;
constexpr uint32_t kTrackNewScan = 0x20;
// The buffer of a RAID calculation whose view row passes the usual cap: the
// row must fit whole.
constexpr uint64_t kScanBufferMaxRowBytes = 0x7FFF0000;

uint32_t Bit(int32_t kind) { return 1u << kind; }

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool HoldsResults(const DeviceScanState& s) { return s.save.changedSinceSave || s.save.saveHandled; }
bool HasRange(const DeviceScanState& s) { return s.run.rangeEndSector > s.run.rangeFirstSector; }

bool BelongsToOther(const DeviceScanState& s, const VfsTree* volume) {
  return s.currentVolumeList && s.currentVolumeList != volume;
}

uint32_t EnabledKinds(const DeviceScanState& s) {
  uint32_t kinds = 0;
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (const ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && m->active) kinds |= Bit(m->kind);
  return kinds;
}

template <class Call>
void ForModules(DeviceScanState& s, Call call) {
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) call(*m);
}

// Every module whose kind has a block in the request takes it.
void HandBlocks(DeviceScanState& s, FullScanRequest& request, bool apply) {
  for (int32_t kind = 0; kind < kScanKindCount; ++kind) {
    std::unique_ptr<ScanParamBlock>& block = request.paramBlocks[size_t(kind)];
    if (!block) continue;
    if (ScanModuleBase* m = ScanStateFindModule(&s, kind)) m->TakeParams(apply, block);
    block.reset();
  }
}

void ApplyAutoSave(DeviceScanState& s, const FullScanRequest& request) {
  const int64_t sb = s.sectorBytes ? s.sectorBytes : kScanDefaultSectorBytes;
  if (request.autoSavePath[0]) {
    s.save.autoSaveInterval = std::max<int64_t>(FloorDiv(request.autoSaveInterval, sb) * sb, sb);
    std::copy(std::begin(request.autoSavePath), std::end(request.autoSavePath), s.save.autoSavePath);
    s.save.autoSavePath[kScanPathUnits - 1] = 0;
    s.save.autoSaveKeepPrevious = request.autoSaveKeepPrevious;
    s.save.autoSaveVerify = request.autoSaveVerify;
  } else {
    s.save.autoSaveInterval = 0;
  }
  s.save.autoSaveNextAt = 0;
}

void StoreRange(DeviceScanState& s, const FullScanRequest& request) {
  s.run.rangeSet = true;
  s.run.rangeFirstSector = request.firstSector;
  s.run.rangeEndSector = request.lastSector + 1;
  s.run.scanFlags = request.scanFlags;
  s.run.rangeStartByte = s.run.rangeFirstSector * int64_t(s.sectorBytes);
  s.run.rangeEndByte = s.run.rangeEndSector * int64_t(s.sectorBytes);
}

void KeepResults(DeviceScanState& s, uint32_t kinds) {
  s.modules.selectedModules = kinds;
  if (s.run.scanPosition < s.run.rangeFirstSector) {
    s.run.scanPosition = s.run.rangeFirstSector;
    s.run.positionMoved = true;
  } else if (s.run.scanPosition > s.run.rangeEndSector) {
    s.run.scanPosition = s.run.rangeEndSector;
    s.run.positionMoved = true;
  }
  ScanStateUpdateScanned(s);
  ForModules(s, [](ScanModuleBase& m) { m.InitResults(); });
}

void Restart(DeviceScanState& s, FullScanRequest& request) {
  s.pendingTrackFlags |= kTrackNewScan;
  s.modules.moduleStates.fill(0);
  s.run.scannedSectors = 0;
  s.run.scannedBytes = 0;
  s.run.jumpStep = 0;
  s.run.passShift = 0;
  s.run.passFirst = s.run.scanPosition = s.run.rangeFirstSector;
  s.run.positionMoved = true;
  ScanStateFreeBuffers(s);
  s.modules.selectedModules = request.selectedModules;
  for (int32_t kind = 1; kind < kScanKindCount && s.modules.moduleSlotCount < kScanModuleSlots; ++kind) {
    if (!(request.selectedModules & Bit(kind)) || ScanStateFindModule(&s, kind)) continue;
    ScanModuleBase* made = ScanModuleCreate(s, kind);
    std::unique_ptr<ScanParamBlock>& block = request.paramBlocks[size_t(kind)];
    if (made && block) made->TakeParams(true, block);
  }
  DevScanSetBlockSectors(s);
  FullScanStartGeometry(s, (s.run.scanFlags & kScanFlagLinear) != 0);
  s.run.pendingCommand = 0;
  DevScanActivateModules(s, true);
  ScanStateUpdateScanned(s);
  if (s.results.rowsStructureChanged && !g_ui->RefreshWindowRows(g_ui->BoundWindow(s))) ScanRowsRebuild(s, false);
}

// A new state for a "clear previous results"; false when none could be
// made (the old one stays).
bool ReplaceState(DeviceScanState*& state, FullScanRequest& request) {
  DeviceScanState* old = state;
  DeviceObject* device = old->scanDevice;
  std::unique_ptr<DeviceAttachment> kept = std::move(device->scanState);
  DeviceScanState* fresh = nullptr;
  if (!DevScanEnsureState(device, request.selectedModules == kScanSelectRaidCalc, fresh)) {
    device->scanState = std::move(kept);
    return false;
  }
  fresh->modules.moduleFlags = request.moduleFlags;
  // The types chosen before stay chosen; a new choice in the request wins.
  if (g_rawCopier && !ScanStateIsRaidCalc(*fresh)) g_rawCopier(*old, *fresh);
  HandBlocks(*fresh, request, true);
  fresh->results.detailedView = old->results.detailedView;
  fresh->window.link = std::move(old->window.link);
  fresh->currentVolumeList = old->currentVolumeList;
  if (View* window = g_ui->BoundWindow(*fresh)) g_ui->RebindWindow(window, *fresh);
  kept.reset();
  state = fresh;
  return true;
}

// A partition the volume's range stops at: a recognised volume whose entry
// (or its backup) rates valid, and whose structure, when it was checked,
// rates valid too; a special entry, one with a volume, or one of a kind the
// scan looks for.
bool PartitionIsScanTarget(const PartitionModel& model, const PartitionRecord& r, uint32_t kinds) {
  if (!PartHasVolume(r) || r.size <= 0) return false;
  const VolumeMatch& match = r.volume.match;
  if (match.fsType == kFsRaw || !(CopyStateValid(match.primary) || CopyStateValid(match.backup))) return false;
  const int32_t index = r.volume.volumeIndex;
  const bool listed = index >= 0 && index < int32_t(model.volumes.size());
  if (listed) {
    const CopyState checked = model.volumes[size_t(index)].verified1;
    if (checked != kCopyAbsent && !CopyStateValid(checked)) return false;
  }
  if (r.kind == kKindCdTrack || r.kind == kKindLogical || listed) return true;
  const int32_t kind = FsModuleScanKind(PartFsType(model, r));
  return kind > 0 && kind < 32 && (kinds & (1u << kind));
}

// The sectors of one row of a RAID calculation's view (a RAID-0 of the
// members); 0 for any other device.
uint64_t CalcViewRowSectors(const DeviceObject* device) {
  if (!device || !IsCompositeDevice(*device)) return 0;
  const RaidSet& set = device->raidSet;
  if (set.type != RaidType::Stripe || !(set.flags & kRaidCalculated) || set.stripe <= 0) return 0;
  return uint64_t(set.MemberCount()) * uint64_t(set.stripe);
}

}  // namespace

FullScanRequest::FullScanRequest() = default;
FullScanRequest::~FullScanRequest() = default;
FullScanRequest::FullScanRequest(FullScanRequest&&) noexcept = default;
FullScanRequest& FullScanRequest::operator=(FullScanRequest&&) noexcept = default;

void SetScanControllerUi(ScanControllerUi* ui) { g_ui = ui ? ui : &g_noUi; }

void SetRawChoiceCopier(RawChoiceCopier copier) { g_rawCopier = copier; }
ScanControllerUi& ScanControllerUiInstalled() { return *g_ui; }

DeviceScanState* DeviceScanStateCreateUnlinked(DeviceObject* device) {
  DeviceScanState* s = DeviceScanStateCreate(nullptr);
  if (device) {
    s->scanDevice = device;
    s->deviceBytes = DevSizeBytes(*device);
    s->sectorBytes = device->geometry.bytesPerSector ? device->geometry.bytesPerSector : kScanDefaultSectorBytes;
  }
  return s;
}

void DeviceScanStateLink(DeviceObject& device, DeviceScanState* state) {
  // A window still showing the old state lets go of it first.
  if (DeviceScanState* old = DeviceScanStateOf(device); old && old != state)
    if (View* window = g_ui->BoundWindow(*old)) g_ui->UnbindWindow(window);
  device.scanState.reset(state);
}

bool DevScanEnsureState(DeviceObject* device, bool raidCalc, DeviceScanState*& state) {
  DeviceScanState* existing = device ? DeviceScanStateOf(*device) : state;
  if (existing && ScanStateIsRaidCalc(*existing) == raidCalc) {
    state = existing;
    return true;
  }
  DeviceScanState* made = DeviceScanStateCreateUnlinked(device);
  if (device) DeviceScanStateLink(*device, made);  // frees the old one
  if (raidCalc) made->modules.selectedModules = kScanSelectRaidCalc;
  DevScanSetBlockSectors(*made);
  if (!raidCalc && !ScanStateFindModule(made, kScanKindRaw)) ScanModuleCreate(*made, kScanKindRaw);
  state = made;
  return true;
}

uint32_t DevScanSetBlockSectors(DeviceScanState& state) {
  if (ScanStateIsRaidCalc(state) && state.scanDevice) {
    // The calculation scores whole rows of the view: its block is the view's.
    RaidCalcRefreshViewStripe(*state.scanDevice);
    const int64_t rows = RaidCalcViewBlockSectors(*state.scanDevice);
    if (rows > 0 && rows <= int64_t(UINT32_MAX)) {
      state.run.blockSectors = uint32_t(rows);
      return state.run.blockSectors;
    }
  }
  const int64_t sb = state.sectorBytes ? state.sectorBytes : kScanDefaultSectorBytes;
  const int32_t setting = ScanSettingsInForce().recalcStep;
  const int64_t bytes = setting > 0 ? setting : kScanBlockBytesDefault;
  state.run.blockSectors = uint32_t(std::max<int64_t>((bytes + sb - 1) / sb, 1));
  return state.run.blockSectors;
}

uint32_t DevScanBufferBytes(const DeviceObject* device, uint32_t sectorBytes, uint32_t blockSectors,
                            uint32_t overlapBytes, uint32_t& overlapSectors) {
  const uint64_t sb = sectorBytes ? sectorBytes : kScanDefaultSectorBytes;
  // A device that was never opened has no transfer size yet.
  uint64_t chunk = device && device->blockSize ? DevTransferChunkBytes(*device, uint32_t(sb)) : kScanBufferMinBytes;
  // A calculation view is read in whole rows: a part row scores nothing.
  const uint64_t rowBytes = CalcViewRowSectors(device) * sb;
  if (rowBytes) chunk = std::max(rowBytes, chunk / rowBytes * rowBytes);
  chunk = std::min<uint64_t>(chunk, uint64_t(blockSectors) * sb);
  chunk = std::max<uint64_t>({chunk, kScanBufferMinBytes, sb});
  const uint64_t chunkSectors = (chunk + sb - 1) / sb;
  const uint64_t maxSectors = (rowBytes > kScanBufferMaxBytes ? kScanBufferMaxRowBytes : kScanBufferMaxBytes) / sb;
  // The cap keeps the chunk and shortens the overlap a scanner asked for.
  const uint64_t readSectors = std::min(chunkSectors, maxSectors);
  const uint64_t wanted = (uint64_t(overlapBytes) + sb - 1) / sb;
  overlapSectors = uint32_t(std::min(wanted, maxSectors - readSectors));
  return uint32_t((readSectors + overlapSectors) * sb);
}

void DevScanActivateModules(DeviceScanState& state, bool all) {
  uint32_t need = kScanOverlapMin;
  ForModules(state, [&](ScanModuleBase& m) {
    if (state.modules.selectedModules & Bit(m.kind)) need = std::max(need, m.overlapNeed);
  });
  uint32_t overlapSectors = 0;
  const uint32_t bytes =
      DevScanBufferBytes(state.scanDevice, state.sectorBytes, state.run.blockSectors, need, overlapSectors);
  if (bytes != state.run.scanBufferSize) ScanStateFreeBuffers(state);
  state.run.scanBufferSize = bytes;
  state.run.overlapSectors = overlapSectors;
  ForModules(state, [&](ScanModuleBase& m) {
    const bool selected = state.modules.selectedModules & Bit(m.kind);
    if (!selected && !all) return;
    m.InitResults();
    m.active = selected;
  });
}

void ScanRequestDiscardBlocks(DeviceScanState& state, FullScanRequest& request) { HandBlocks(state, request, false); }

int64_t DevScanVolumeMargin(int64_t volumeBytes) {
  const int64_t half = volumeBytes / 2;
  return half > kMarginCap ? std::max(volumeBytes / kMarginShare, kMarginCap) : half;
}

void DevScanVolumeRange(DeviceObject& device, uint32_t kinds, int64_t& firstSector, int64_t& lastSector) {
  const int64_t sb = device.geometry.bytesPerSector ? device.geometry.bytesPerSector : kScanDefaultSectorBytes;
  const int64_t start = firstSector * sb;
  const int64_t end = (lastSector + 1) * sb;
  if (end <= start) return;
  const int64_t margin = DevScanVolumeMargin(end - start);
  int64_t upper = DevSizeBytes(device);
  if (const PartitionList* list = g_ui->Partitions(device))
    for (const PartitionRecord& r : list->model.records)
      if (r.start >= end && r.start < upper && PartitionIsScanTarget(list->model, r, kinds)) upper = r.start;
  if (start <= margin) firstSector = 0;
  if (upper >= end && upper - end <= margin) lastSector = FloorDiv(upper, sb) - 1;
}

void DevScanApplyParams(DeviceScanState*& state, FullScanRequest& request) {
  DeviceScanState* s = state;
  bool applied = false;
  if (s->run.runState != ScanRunState::kRunning) {
    const int64_t deviceSectors = ScanDeviceSectors(*s);
    request.firstSector = std::max<int64_t>(request.firstSector, 0);
    if (request.firstSector >= deviceSectors) request.firstSector = std::max<int64_t>(deviceSectors - 1, 0);
    request.lastSector = std::min(request.lastSector, deviceSectors - 1);
    if (request.lastSector < request.firstSector) request.lastSector = request.firstSector;
    const bool canReplace = s->scanDevice && !g_ui->DeviceHasOpenObjects(*s->scanDevice);
    if (request.clearResults && canReplace) {
      if (ReplaceState(state, request)) {
        s = state;
        StoreRange(*s, request);
        Restart(*s, request);
        applied = true;
      }
    } else if (!request.clearResults || !s->scanDevice) {
      applied = true;
      s->modules.moduleFlags = request.moduleFlags;
      ForModules(*s, [&](ScanModuleBase& m) {
        if (!(request.selectedModules & Bit(m.kind))) m.active = false;
      });
      HandBlocks(*s, request, true);
      const bool sameKinds = request.selectedModules == EnabledKinds(*s);
      const bool sameFlags = request.scanFlags == s->run.scanFlags;
      const bool inside = request.firstSector >= s->run.rangeFirstSector && request.lastSector < s->run.rangeEndSector;
      const bool sameRange =
          request.firstSector == s->run.rangeFirstSector && request.lastSector + 1 == s->run.rangeEndSector;
      if (!request.newScan && sameRange && sameKinds && sameFlags) {
        s->modules.selectedModules = request.selectedModules;
      } else {
        const bool keep = inside && sameFlags && !request.newScan;
        s->save.changedSinceSave = true;
        if (!keep)
          for (uint32_t& word : s->modules.moduleStates) word &= ~kModuleFinished;
        StoreRange(*s, request);
        if (keep && sameKinds)
          KeepResults(*s, request.selectedModules);
        else
          Restart(*s, request);
      }
    }
  }
  if (applied) ApplyAutoSave(*s, request);
  ScanRequestDiscardBlocks(*s, request);
}

namespace {

// One call of DevScanPrepare: what the caller asked for and what the steps
// found on the way. state may be replaced by a dialog or by applying.
struct ScanPrepare {
  View* owner;
  DeviceObject& device;
  const VfsTree* volume;
  int64_t firstSector;
  int64_t lastSector;
  uint32_t kinds;
  uint32_t flags;
  bool raidCalc = false;
  DeviceScanState* state = nullptr;
  bool hadState = false;  // the device had a state before this call
  bool made = false;      // this call made it
  bool start = false;
  bool applied = false;  // a stored request was applied here
};

// What a step leaves to the next: go on, or end DevScanPrepare with false
// (refused, cancelled, the state gone) or true (the window takes it on).
enum class PrepareStep : uint8_t { kGoOn, kEndFalse, kEndTrue };

// The device's state, made when it has none; false when refused.
bool PrepareState(ScanPrepare& p) {
  p.raidCalc = p.kinds == kScanSelectRaidCalc && DevHasRaidMembers(&p.device);
  if (p.raidCalc && !ScanModuleMakersInstalled()[size_t(kScanKindRaid)].make) {
    g_ui->Refused(p.owner, ScanRefusal::kNoRaidCalculation);
    return false;
  }
  p.state = DeviceScanStateOf(p.device);
  p.hadState = p.state != nullptr;
  if (p.state && BelongsToOther(*p.state, p.volume)) {
    g_ui->Refused(p.owner, ScanRefusal::kOtherVolume);
    return false;
  }
  if ((p.flags & kPrepareContinue) && !(p.state && HasRange(*p.state) && HoldsResults(*p.state)))
    p.flags &= ~kPrepareContinue;
  DeviceScanState* before = p.state;
  if (!DevScanEnsureState(&p.device, p.raidCalc, p.state)) return false;
  p.made = p.state != before;
  p.start = (p.flags & kPrepareStart) != 0;
  return true;
}

// A dialog may have replaced the device's state or dropped it.
bool RefetchState(ScanPrepare& p) {
  p.state = DeviceScanStateOf(p.device);
  return p.state != nullptr;
}

// Keeps the request for the window; a loaded log instead asks the window to
// recalculate.
PrepareStep StoreRequest(ScanPrepare& p, FullScanRequest& request) {
  if (request.logLoaded) {
    p.state->window.windowCommand = kCmdScanRecalcRequest;
    return PrepareStep::kEndTrue;
  }
  p.state->storedScanParams = std::move(request);
  p.state->storedParamsValid = true;
  return PrepareStep::kGoOn;
}

// A request stored earlier is asked again, unless the window shows it when
// it opens.
PrepareStep PrepareStoredRequest(ScanPrepare& p) {
  DeviceScanState& s = *p.state;
  if (s.window.windowCommand == kCmdScanParamsOnOpen) return PrepareStep::kGoOn;
  s.storedParamsValid = false;
  FullScanRequest request = std::move(s.storedScanParams);
  if (!g_ui->ParamsDialog(p.owner, s, nullptr, request)) {
    ScanRequestDiscardBlocks(s, request);
    if (!s.storedParamsFromWindow) return PrepareStep::kEndFalse;
    p.start = false;
    return PrepareStep::kGoOn;
  }
  if (!RefetchState(p)) return PrepareStep::kEndFalse;
  return StoreRequest(p, request);
}

// The previous scan goes on when it covers the volume, the kinds and the
// range asked for.
bool ContinueCovers(const ScanPrepare& p) {
  const DeviceScanState& s = *p.state;
  const bool noRange = p.firstSector == -1 && p.lastSector == -1;
  return (p.flags & kPrepareContinue) && s.currentVolumeList == p.volume &&
         (p.kinds & ~s.modules.selectedModules) == 0 &&
         (noRange || (p.firstSector >= s.run.rangeFirstSector && p.lastSector < s.run.rangeEndSector));
}

// The range asked for, or the state's when none is given, kept on the
// device unless the previous scan goes on.
void PrepareRange(const ScanPrepare& p, FullScanRequest& request) {
  const DeviceScanState& s = *p.state;
  const int64_t deviceSectors = ScanDeviceSectors(s);
  request.firstSector = p.firstSector;
  request.lastSector = p.lastSector;
  if (p.firstSector == -1 && p.lastSector == -1) {
    request.firstSector = HasRange(s) ? s.run.rangeFirstSector : 0;
    request.lastSector = HasRange(s) ? s.run.rangeEndSector - 1 : deviceSectors - 1;
  } else if (!(p.flags & kPrepareContinue)) {
    request.firstSector = std::max<int64_t>(request.firstSector, 0);
    if (request.lastSector >= deviceSectors || request.lastSector < 0) request.lastSector = deviceSectors - 1;
  }
}

// The kinds asked for, with the raw search and the range widened to the
// volume; none asked: the kinds the partitions in the range hold.
void PrepareKinds(const ScanPrepare& p, FullScanRequest& request) {
  uint32_t kinds = p.kinds;
  if (kinds != 0) {
    DevScanVolumeRange(p.device, kinds, request.firstSector, request.lastSector);
    if (p.flags & kPrepareLinear) request.scanFlags |= kScanFlagLinear;
    if (!p.raidCalc) kinds |= kScanMaskRaw;
  } else {
    bool jumping = false;
    const int64_t sb = p.state->sectorBytes;
    kinds = ScanKindsFromPartitions(p.device, g_ui->Partitions(p.device), jumping, request.firstSector * sb,
                                    (request.lastSector + 1) * sb);
    if (!jumping) request.scanFlags |= kScanFlagLinear;
  }
  request.selectedModules = kinds;
}

// One volume asks only the raw-search question; else the parameters dialog,
// but not when the window of an existing state shows it on open.
PrepareStep AskRequest(ScanPrepare& p, FullScanRequest& request) {
  if (p.volume || (p.flags & kPrepareNoDialog)) {
    if (BelongsToOther(*p.state, p.volume)) {
      g_ui->Refused(p.owner, ScanRefusal::kOtherVolume);
      return PrepareStep::kEndFalse;
    }
    p.state->currentVolumeList = p.volume;
    request.offerLoad = false;
    if (!g_ui->RawSearchQuestion(p.owner, *p.state, request)) {
      ScanRequestDiscardBlocks(*p.state, request);
      return PrepareStep::kEndFalse;
    }
  } else if (!(p.hadState && p.state->window.windowCommand == 0)) {
    if (!g_ui->ParamsDialog(p.owner, *p.state, nullptr, request)) {
      ScanRequestDiscardBlocks(*p.state, request);
      return PrepareStep::kEndFalse;
    }
    if (!RefetchState(p)) return PrepareStep::kEndFalse;
  }
  return PrepareStep::kGoOn;
}

// A new request from the caller's range and kinds, asked and stored.
PrepareStep PrepareNewRequest(ScanPrepare& p) {
  FullScanRequest request;
  request.moduleFlags = p.state->modules.moduleFlags;
  PrepareRange(p, request);
  PrepareKinds(p, request);
  request.offerLoad = !(p.flags & kPrepareLinear);
  PrepareStep step = AskRequest(p, request);
  if (step == PrepareStep::kGoOn) step = StoreRequest(p, request);
  if (step == PrepareStep::kGoOn) p.state->storedParamsFromWindow = false;
  return step;
}

// The stored request: shown when the window opens, left stored while the
// device has open objects, else applied now.
PrepareStep ApplyStoredRequest(ScanPrepare& p) {
  DeviceScanState& s = *p.state;
  if (!s.storedParamsValid) return PrepareStep::kGoOn;
  if (p.hadState && s.window.windowCommand == 0) {
    s.window.windowCommand = kCmdScanParamsOnOpen;
  } else if (g_ui->DeviceHasOpenObjects(p.device)) {
    return PrepareStep::kEndTrue;
  } else {
    s.storedParamsValid = false;
    if (s.window.windowCommand == kCmdScanParamsOnOpen) s.window.windowCommand = 0;
    FullScanRequest request = std::move(s.storedScanParams);
    DevScanApplyParams(p.state, request);
    p.applied = true;
  }
  return PrepareStep::kGoOn;
}

// Kinds without a module are dropped; a state made here and not applied
// shows its modules' results.
void FinishPrepare(const ScanPrepare& p) {
  DeviceScanState& s = *p.state;
  for (int32_t kind = 0; kind < kScanKindCount; ++kind)
    if (!ScanStateFindModule(&s, kind)) s.modules.selectedModules &= ~Bit(kind);
  if (p.made && !p.applied) {
    DevScanActivateModules(s, false);
    ForModules(s, [](ScanModuleBase& m) {
      if (m.active) m.CalculateResults();
    });
  }
  if (s.results.rowsStructureChanged) ScanRowsRebuild(s, false);
  if (p.start && s.window.windowCommand == 0) s.window.windowCommand = kCmdScanStart;
}

}  // namespace

bool DevScanPrepare(View* owner, DeviceObject& device, const VfsTree* volume, int64_t firstSector, int64_t lastSector,
                    uint32_t kinds, uint32_t flags) {
  ScanPrepare p{owner, device, volume, firstSector, lastSector, kinds, flags};
  if (!PrepareState(p)) return false;
  PrepareStep step = PrepareStep::kGoOn;
  if (p.state->storedParamsValid)
    step = PrepareStoredRequest(p);
  else if (!ContinueCovers(p))
    step = PrepareNewRequest(p);
  if (step == PrepareStep::kGoOn) step = ApplyStoredRequest(p);
  if (step != PrepareStep::kGoOn) return step == PrepareStep::kEndTrue;
  FinishPrepare(p);
  return true;
}

}  // namespace zova
