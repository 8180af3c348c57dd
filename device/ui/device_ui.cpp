/*
 * Connects the device layer to the dialogs by handing it hook functions, and takes them back on
 * removal. Questions, the parameters dialog, error display, change notices, dump paths and script
 * consent each go through a hook. Installing and removing cover the same six setters, so a hook
 * added to one needs its counterpart in the other.
 */
#include "device/ui/device_ui.h"

#include <algorithm>
#include <string>

#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/dump_write.h"
#include "device/io_hooks.h"
#include "device/script_exec.h"
#include "device/ui/error_dialog.h"
#include "device/ui/params_dialog.h"
#include "device/ui/question_box.h"
#include "device/ui/script_editor.h"
#include "ui/app_commands.h"
#include "ui/file_dialog.h"

namespace zova {
namespace {

// Entries match the fields by position, and the table's address is handed out, so it must outlive
// the installation.
const DevIoHooks kErrorDialogHooks = {
    IoErrorDialogAvailable, IoErrorDialogShow,        IoErrorDialogRefresh, IoErrorDialogHide,
    IoErrorDialogFree,      IoErrorDialogRetryEnable, IoErrorDialogPump,
};

void SendDeviceChanged(DeviceObject& device) {
  AppSendMessage<kCmdDeviceChanged>(&device);
}

void RunParamsDialog(DeviceObject& device) { DevParamsDialogFor(nullptr, &device); }

// The save dialog starts with the default name in the folder of the last
// dump file.
bool AskDumpPath(const DumpPathRequest& request, char16_t* path) {
  const std::u16string last = DumpLastPath();
  // A colon also ends the folder, so "C:a.bin" leaves "C:"; a name with neither sign leaves no
  // folder at all.
  const size_t slash = last.find_last_of(u"\\:");
  std::u16string start = slash == std::u16string::npos ? u"" : last.substr(0, slash + 1);
  start += request.defaultName ? request.defaultName : u"";
  // path needs room for kDumpPathUnits units with the closing zero. It is overwritten before the
  // dialog runs, whatever the user then answers.
  start.resize(std::min<size_t>(start.size(), kDumpPathUnits - 1));
  std::copy(start.begin(), start.end(), path);
  path[start.size()] = 0;
  return FileDialogRun(nullptr, path, request.masks, TextPtr(request.title), request.save ? kFileDlgSave : 0);
}

}  // namespace

void InstallDeviceUi() {
  SetDevAskHook(DevQuestionBox);
  SetDevParamsHook(RunParamsDialog);
  SetDevIoHooks(&kErrorDialogHooks);
  SetDevChangedHook(SendDeviceChanged);
  SetDumpPathHook(AskDumpPath);
  SetScriptProgramsConsentHook(ScriptProgramsConsent);
}

void RemoveDeviceUi() {
  SetDumpPathHook(nullptr);
  SetScriptProgramsConsentHook(nullptr);
  DevIoScriptEditorFree();
  SetDevChangedHook(nullptr);
  SetDevIoHooks(nullptr);
  SetDevParamsHook(nullptr);
  SetDevAskHook(nullptr);
}

}  // namespace zova
