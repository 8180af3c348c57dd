#pragma once
// The device side of undo levels, change sets and held sets: what the undo
// and redo commands, the editors and the partition code call on a device.
#include <cstdint>

#include "device/device.h"

namespace zova {

// Tells the application that the device's contents as read changed, through
// the hook the user interface installs; nothing without one.
using DevChangedHook = void (*)(DeviceObject& device);
void SetDevChangedHook(DevChangedHook hook);
void DevPostChanged(DeviceObject& device);

int32_t DevNewChangeLevel(DeviceObject& device);
bool DevHasUndoLevels(const DeviceObject& device);
int32_t DevCurrentLevel(const DeviceObject& device);
bool DevIsCurrentLevel(const DeviceObject& device, int32_t setId);
bool DevIsNextLevel(const DeviceObject& device, int32_t setId);
// The byte position of the first byte one undo or redo step would change, or -1.
int64_t DevLevelInfo(const DeviceObject& device, bool undo);
int32_t DevLevelNeighbour(const DeviceObject& device, bool undo, int32_t* setId);
// Undoes the whole current run of one set, or redoes the whole next run.
void DevUndoRedoStep(DeviceObject& device, bool undo);
// One change number of the set, only while no held set is active.
void DevUndoRedoTo(DeviceObject& device, int32_t setId, bool undo);
bool DevLevelQueryNotHeld(const DeviceObject& device, int32_t setId);
bool DevOverlayFits(const DeviceObject& device, uint64_t byteCount);
void DevDiscardLevels(DeviceObject& device, int32_t minSet, int32_t maxSet);
// True when the overlay held anything.
bool DevDiscardAllChanges(DeviceObject& device);

// Held sets: with open, every edit of the set joins one undo level.
bool DevStartHeldChanges(DeviceObject& device, int32_t setId, bool* merge, bool open);
void DevOverlayHoldEnd(DeviceObject& device, int32_t setId, bool close);
void DevHeldChangesCancel(DeviceObject& device, int32_t setId);

}  // namespace zova
