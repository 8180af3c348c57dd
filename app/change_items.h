#pragma once
// The states and labels of the Disk menu's change-overlay items: which
// steps there are to undo and redo, and how many changes each set holds.
#include <cstdint>

namespace zova {

class MainWindow;
struct DeviceObject;
struct Menu;

// The label of a change set of the given kind, n steps away; units written.
int ChangeLevelLabel(int32_t kind, int32_t levelCount, int32_t currentCount, char16_t* buffer, int max);
void UpdateChangeItems(MainWindow* app, DeviceObject* device, Menu* menu);

}  // namespace zova
