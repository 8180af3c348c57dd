/*
 * Runs a module's dialog, reader creation and scan-result intake inside the device's guarded
 * runner. The wrappers fill an FsModuleCall, pass it to DevRunGuarded with FsModuleDeviceCall, and
 * read the outcome from that same record. Its outcome fields start as false and null, so a run
 * that never happens reads as a refusal. Loading and saving parameters goes past the runner and
 * only copies bytes.
 */
#include "volume/fs_module.h"

#include <cstring>

#include "device/device.h"
#include "device/run_guarded.h"

namespace zova {
namespace {

// What the guarded runner hands FsModuleDeviceCall.
struct FsModuleCall {
  bool fromScan = false;
  ScanModule* scan = nullptr;
  bool blank = false;
  int32_t volumeIndex = 0;
  bool runDialog = false;
  View* owner = nullptr;
  bool showDialog = false;
  ParamsEdit edit;
  bool dialogResult = false;
  FsModule* module = nullptr;
  DeviceObject* device = nullptr;
  void* record = nullptr;
  std::unique_ptr<FsReader> reader;
};

int32_t FsModuleDeviceCall(DeviceObject&, void* context) {
  FsModuleCall& c = *static_cast<FsModuleCall*>(context);
  // This comes first because it fills the record the dialog then works on; when it fails, neither
  // the dialog nor the reader is reached.
  if (c.fromScan &&
      !c.module->ParamsFromScanResult(*c.device, c.scan, c.blank, c.volumeIndex, c.showDialog, c.record)) {
    c.dialogResult = false;
    return 0;
  }
  if (c.runDialog)
    c.dialogResult = c.module->EditParamsDialog(c.owner, c.showDialog, *c.device, c.record, c.edit);
  else
    c.reader = c.module->CreateReader(*c.device, c.record);
  return 1;
}

}  // namespace

bool FsModule::FsModuleLoadParams(const SavedParams& blob) {
  // The record is copied as raw bytes, so only an exact size match is accepted; otherwise params
  // stays as it was.
  if (!params || paramsSize == 0 || blob.data.size() != paramsSize) return false;
  std::memcpy(params, blob.data.data(), paramsSize);
  return true;
}

bool FsModule::FsModuleSaveParams(FsTypeCode type, const void* source, SavedParams& blob) {
  blob.type = type;
  const auto* bytes = static_cast<const uint8_t*>(source);
  // A null source gives an empty blob, which FsModuleLoadParams later refuses.
  blob.data.assign(bytes, bytes + (source ? paramsSize : 0));
  return true;
}

// The table is typed for the partition layer's class, so the cast gives null both for an empty
// slot and for a module without the volume side.
FsModule* FsModuleOf(FsTypeCode type) { return dynamic_cast<FsModule*>(FsModuleByType(type)); }

int32_t FsModuleScanKind(FsTypeCode type) {
  const FsModule* module = FsModuleOf(type);
  return module ? module->scanKind : 0;
}

bool FsModuleEditParams(FsModule& module, bool showDialog, DeviceObject& device, void* record, ParamsEdit& edit) {
  FsModuleCall call;
  call.runDialog = true;
  call.showDialog = showDialog;
  call.edit = edit;
  call.module = &module;
  call.device = &device;
  call.record = record;
  DevRunGuarded(device, FsModuleDeviceCall, &call);
  // The callback worked on a copy. If it never ran, the caller gets its own values back.
  edit = call.edit;
  return call.dialogResult;
}

std::unique_ptr<FsReader> FsModuleCreateReader(FsModule& module, DeviceObject& device, void* record) {
  FsModuleCall call;
  call.module = &module;
  call.device = &device;
  call.record = record;
  DevRunGuarded(device, FsModuleDeviceCall, &call);
  return std::move(call.reader);
}

bool FsModuleOpenScanResult(FsModule& module, DeviceObject& device, ScanModule* scan, bool blank,
                            int32_t volumeIndex, bool edit, bool& changed) {
  if (!module.params) return false;
  FsModuleCall call;
  call.fromScan = true;
  call.scan = scan;
  call.blank = blank;
  call.volumeIndex = volumeIndex;
  // The dialog call is made even when edit is false, since its answer is this function's result;
  // edit only decides whether it is shown.
  call.runDialog = true;
  call.showDialog = edit;
  call.module = &module;
  call.device = &device;
  call.record = module.params;
  DevRunGuarded(device, FsModuleDeviceCall, &call);
  changed = call.edit.changed;
  return call.dialogResult;
}

}  // namespace zova
