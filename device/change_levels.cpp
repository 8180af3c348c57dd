#include "device/change_levels.h"

#include "device/change_questions.h"
#include "device/ui_fence.h"
#include "device/write_paths.h"

namespace zova {
namespace {

constexpr uint64_t kMaxFitBytes = uint64_t(1) << 32;

DevChangedHook g_changed = nullptr;

}  // namespace

void SetDevChangedHook(DevChangedHook hook) { g_changed = hook; }

void DevPostChanged(DeviceObject& device) {
  if (!g_changed) return;
  DevUiFenceClose();
  g_changed(device);
}

int32_t DevNewChangeLevel(DeviceObject& device) { return device.overlay.OverlayNewSetId(); }

bool DevHasUndoLevels(const DeviceObject& device) { return device.overlay.HasUndoLevels(); }

int32_t DevCurrentLevel(const DeviceObject& device) { return device.overlay.CurrentLevelNumber(); }

bool DevIsCurrentLevel(const DeviceObject& device, int32_t setId) { return device.overlay.IsCurrentLevel(setId); }

bool DevIsNextLevel(const DeviceObject& device, int32_t setId) { return device.overlay.IsNextLevel(setId); }

int64_t DevLevelInfo(const DeviceObject& device, bool undo) {
  return device.overlay.OverlayStepPosition(device.overlay.StepOneTarget(undo));
}

int32_t DevLevelNeighbour(const DeviceObject& device, bool undo, int32_t* setId) {
  return device.overlay.LevelNeighbour(undo, setId);
}

void DevUndoRedoStep(DeviceObject& device, bool undo) {
  int32_t set = 0;
  const int32_t target = device.overlay.LevelNeighbour(undo, &set);
  if (set != 0) {
    if (device.overlay.OverlayStepTo(target)) ++device.virtualWrites;
    DevChangeSeqAdvance(device);
  }
  DevPostChanged(device);
}

void DevUndoRedoTo(DeviceObject& device, int32_t setId, bool undo) {
  ChangeOverlay& o = device.overlay;
  if (o.HeldSetId() != 0) return;
  if (undo ? !o.IsCurrentLevel(setId) : !o.IsNextLevel(setId)) return;
  if (o.OverlayStepOne(undo)) {
    ++device.virtualWrites;
    DevPostChanged(device);
  }
  DevChangeSeqAdvance(device);
}

bool DevLevelQueryNotHeld(const DeviceObject& device, int32_t setId) {
  return DevChangeLevelQuery(device, setId) && !device.overlay.HeldByUser();
}

bool DevOverlayFits(const DeviceObject& device, uint64_t byteCount) {
  if (byteCount >= kMaxFitBytes) return false;
  return device.overlay.OverlayFits((byteCount + device.blockSize - 1) / device.blockSize);
}

void DevDiscardLevels(DeviceObject& device, int32_t minSet, int32_t maxSet) {
  device.overlay.OverlayDiscardSets(minSet, maxSet, true);
}

bool DevDiscardAllChanges(DeviceObject& device) { return device.overlay.OverlayClear(); }

bool DevStartHeldChanges(DeviceObject& device, int32_t setId, bool* merge, bool open) {
  if (!DevHoldChangesAsk(device, setId, merge)) return false;
  device.overlay.OverlayHoldStart(setId, open);
  return true;
}

void DevOverlayHoldEnd(DeviceObject& device, int32_t setId, bool close) { device.overlay.OverlayHoldEnd(setId, close); }

void DevHeldChangesCancel(DeviceObject& device, int32_t setId) { device.overlay.OverlayHoldCancel(setId); }

}  // namespace zova
