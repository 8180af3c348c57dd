#pragma once
// The main window's command handler: the internal messages, the immediate
// commands, the guard that lets one top-level command run at a time, and the
// table that hands each command id to the routine that owns it.
#include <cstdint>

#include "base/command_ids.h"

namespace zova {

class MainWindow;
struct DeviceObject;

intptr_t MainCommandHandler(MainWindow* app, uint16_t command, uintptr_t info);
// The guard, once with begin before a command and once after it; false
// refuses. device: the command's device; info: the command's, which a
// command deferred while a panel is busy keeps.
bool CommandBeginEnd(MainWindow* app, uint16_t command, uint16_t secondary, bool begin, DeviceObject** device,
                     uintptr_t info = 0);
// The running command's device, else the device of the active window.
DeviceObject* CurrentDevice(MainWindow* app);

bool IsImmediateCommand(uint16_t command);
bool IsDeviceSelectionCommand(uint16_t command);
bool IsDeferrableCommand(uint16_t command);
// Whether the command table has a row for the id.
bool CommandHasRow(uint16_t command);

// What a command whose owner is not in this build does: a message box
// unless a test puts its own.
using NotBuiltFn = void (*)(uint16_t command);
void SetNotBuiltHandler(NotBuiltFn handler);
void ReportNotBuilt(uint16_t command);

}  // namespace zova
