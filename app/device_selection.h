#pragma once
// Device and task selection: the task in the main state decides how a
// device is chosen (the Select Disk dialog, the start-up device text, the
// start-up image); the opened device is bound to a tab window and either
// its partitions or the editor are shown first.
#include <cstdint>

#include "base/command_ids.h"

namespace zova {

class MainWindow;
struct DeviceChoice;
struct DeviceObject;
struct RaidSet;

// The task of the main state: what the next selection is for.
constexpr int32_t kTaskNoneSet = -1;
constexpr int32_t kTaskStartupDevice = 0;
constexpr int32_t kTaskRaidFile = 1;
constexpr int32_t kTaskStartupImage = 2;
constexpr int32_t kTaskSelectDisk = 3;
constexpr int32_t kTaskConstructRaid = 4;
constexpr int32_t kTaskOpenImageOrLog = 5;
constexpr int32_t kTaskEditRaidResult = 6;
constexpr int32_t kTaskOpenRaidResult = 7;

constexpr uint32_t kTraceSelectTask = 0x400;
constexpr uint32_t kTraceShowEditor = 0x410;

// True when a device was opened and bound. The task reads -1 afterwards.
bool SelectDiskTask(MainWindow* app, bool interactive);
// A configuration of the RAID calculation (the set is taken) edited in the
// Construct RAID dialog first, or opened as it is; true when a device was
// opened and bound.
bool OpenRaidConfiguration(MainWindow* app, RaidSet& set, bool edit);
// The device the task gives, opened; null on cancel or failure.
DeviceObject* ChooseAndOpenDevice(MainWindow* app, bool interactive, bool& openPartitions);
// Fills the selection's descriptor for the task; false on cancel, on a
// refused QueryQuit or when nothing could be described.
bool OpenSelectedDevice(MainWindow* app, DeviceChoice& selection, bool& openPartitions);

}  // namespace zova
