#pragma once
// A file system's module: its current parameter record (the geometry of the
// volume being opened) and the answers the rest of the system asks of that
// file system. The partition search's side (probing, merging, labels) lives
// in PartFsModule; FsModule adds the volume side: saved parameters, the
// record behind an editor view, the parameters dialog, the reader, scan
// results. The modules are built once at start (FsModuleTableBuild) and
// registered in the one table the partition code probes through.
#include <cstdint>
#include <memory>
#include <vector>

#include "device/status.h"
#include "partition/fs_module.h"
#include "volume/reader.h"

namespace zova {

struct DeviceObject;
class ScanModule;
class View;

// A copy of a module's parameter record, to restore it later.
struct SavedParams {
  FsTypeCode type = kFsRaw;
  std::vector<uint8_t> data;
};

// The in/out values of the parameters dialog.
struct ParamsEdit {
  bool search = false;   // out: detect the parameters over [start, end) instead
  bool changed = false;  // out: open the volume in its alternative mode
  int64_t start = 0;
  int64_t end = 0;
};

class FsModule : public PartFsModule {
 public:
  FsModule() = default;
  FsModule(const FsModule&) = delete;
  FsModule& operator=(const FsModule&) = delete;

  // The current record, laid out by the subclass (paramsSize bytes); null
  // in the base.
  void* params = nullptr;
  int32_t scanKind = 0;      // the scan module kind that finds this file system, 0 none
  bool notOpenable = false;  // found and shown, never opened as a volume of its own

  // True when the blob holds a record of this module's size; it is copied in.
  virtual bool FsModuleLoadParams(const SavedParams& blob);
  virtual bool FsModuleSaveParams(FsTypeCode type, const void* source, SavedParams& blob);
  // Whether viewType is one of this file system's record views; with a
  // record, it is also filled from the data.
  virtual bool ParamsFromSector(DeviceObject& /*device*/, int32_t /*viewType*/, int64_t /*position*/,
                                const uint8_t* /*viewState*/, const uint8_t* /*data*/, int32_t /*count*/,
                                FsStatus /*readStatus*/, void* /*record*/) {
    return false;
  }
  // The parameters dialog over record; true when the parameters were
  // accepted.
  virtual bool EditParamsDialog(View* /*owner*/, bool /*showDialog*/, DeviceObject& /*device*/, void* /*record*/,
                                ParamsEdit& edit) {
    edit.search = false;
    edit.changed = false;
    return false;
  }
  virtual std::unique_ptr<FsReader> CreateReader(DeviceObject& /*device*/, const void* /*record*/) { return nullptr; }
  virtual bool ParamsFromScanResult(DeviceObject& /*device*/, ScanModule* /*scan*/, bool /*blank*/,
                                    int32_t /*volumeIndex*/, bool /*edit*/, void* /*record*/) {
    return false;
  }
};

// The registered module of a type as the volume layer's class; null for a
// type without one (FsModuleByType gives the same object to the partition
// code).
FsModule* FsModuleOf(FsTypeCode type);
// 0 for a type without a module.
int32_t FsModuleScanKind(FsTypeCode type);

// The wrappers that run a module inside the device's guarded runner; a busy
// device runs nothing and they answer false or null.
bool FsModuleEditParams(FsModule& module, bool showDialog, DeviceObject& device, void* record, ParamsEdit& edit);
std::unique_ptr<FsReader> FsModuleCreateReader(FsModule& module, DeviceObject& device, void* record);
// The scan result fills the module's own record, then the dialog runs on it
// (shown when edit is set). False at once for a module without a record.
bool FsModuleOpenScanResult(FsModule& module, DeviceObject& device, ScanModule* scan, bool blank,
                            int32_t volumeIndex, bool edit, bool& changed);

}  // namespace zova
