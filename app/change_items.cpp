#include "app/change_items.h"

#include <cstdlib>

#include "app/change_commands.h"
#include "app/device_release.h"
#include "app/main_window.h"
#include "base/command_ids.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "device/change_levels.h"
#include "editor/ui/editor_window.h"
#include "ui/desktop.h"
#include "ui/menu.h"

namespace zova {
namespace {

constexpr int kLabelUnits = 63;
constexpr int32_t kKindWriteDelayed = 0x100;
constexpr int32_t kKindPartitioning = 0x200;
constexpr int32_t kKindEditor = 0x300;
constexpr int32_t kKindRollback = 0x400;
constexpr int32_t kKindObjectFirst = 0x10000;

// The items sit in the bar's submenus.
void Enable(Menu* menu, uint16_t command, bool enable) {
  MenuEnableRange(menu, int16_t(command), int16_t(command), enable);
}

bool EditorHoldsEdits(MainWindow* app) {
  auto* editor = dynamic_cast<EditorWindow*>(DesktopActivePanelEx(app, false));
  return editor && EditorWindowHasModifiedView(editor);
}

// The step's label as the item's right-hand text; none when there is no step.
void LabelStep(Menu* menu, uint16_t command, uint16_t text, const DeviceObject& device, bool undo) {
  int32_t set = 0;
  const int32_t target = DevLevelNeighbour(device, undo, &set);
  Enable(menu, command, set != 0);
  char16_t label[kLabelUnits + 1] = {};
  if (set != 0) ChangeLevelLabel(set, target, DevCurrentLevel(device), label, kLabelUnits);
  MenuSetItemText(menu, int16_t(command), text, set != 0 ? TextPtr(label) : 0, false, true);
}

}  // namespace

int ChangeLevelLabel(int32_t kind, int32_t levelCount, int32_t currentCount, char16_t* buffer, int max) {
  const int32_t n = std::abs(levelCount - currentCount);
  ArgRecord args;
  const char* format = "Edit %l (%l)";
  switch (kind) {
    case kKindWriteDelayed: format = "Write Delayed (%l)"; break;
    case kKindPartitioning: format = "Partitioning (%l)"; break;
    case kKindEditor: format = "Editor (%l)"; break;
    case kKindRollback: format = "Rollback/Dump from File (%l)"; break;
    default:
      if (kind >= kKindObjectFirst) {
        format = "Object~#%l (%l)";
        args.i32(kind - kKindObjectFirst);
      } else {
        args.i32(kind);
      }
      break;
  }
  args.i32(n);
  return FormatWide(buffer, format, args, max);
}

void UpdateChangeItems(MainWindow* app, DeviceObject* device, Menu* menu) {
  const ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) {
    MenuEnableRange(menu, int16_t(kCmdApplyChanges), int16_t(kCmdDumpChanges), false);
    MenuEnableRange(menu, int16_t(kCmdDumpFixedCache), int16_t(kCmdDumpModification), false);
    return;
  }
  Enable(menu, kCmdLoadDump, true);
  Enable(menu, kCmdDumpChanges, DeviceHasPendingChanges(device));
  LabelStep(menu, kCmdUndoChanges, kMsgUndoChanges, *shell->device, true);
  LabelStep(menu, kCmdRedoChanges, kMsgRedoChanges, *shell->device, false);
  Enable(menu, kCmdResetChanges, DeviceHasUndoLevels(device));
  Enable(menu, kCmdApplyChanges, DeviceHasPendingChanges(device) || EditorHoldsEdits(app));
}

}  // namespace zova
