#pragma once
// A file system's module over its own parameter record type. FsModule and
// PartFsModule take the record as bytes, because the partition list and the
// volume opening hold it so; FsModuleFor answers each of those operations
// once: it checks the record pointer, casts it and forwards to the typed
// operation below, whose default is the base's answer. A file system's
// module overrides only the typed operations it has.
//
// Where the file systems answer differently without a record (or use a
// missing one to mean something: the module's own record, only the MBR
// class), the typed operation takes the record as a pointer that may be null.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "volume/fs_module.h"

namespace zova {

// The merge's entry point, bound to the context its caller gave, as a module
// calls it for each volume it finds inside or beside the one it checks. The
// record is the found volume's, of its own file system's type.
class VolumeAdder {
 public:
  VolumeAdder(PartAddVolumeAtFn add, void* context) : add_(add), context_(context) {}

  explicit operator bool() const { return add_ != nullptr; }

  template <class Record>
  int32_t operator()(PartDevice& device, int32_t parent, int32_t slot, const VolumeMatch& m, uintptr_t callerWord1,
                     int32_t callerWord2, CopyState v1, CopyState v2, bool onlyWhenVerified, const Record& record,
                     uint8_t& abort) const {
    static_assert(std::is_trivially_copyable_v<Record>, "the merge copies the record as bytes");
    return add_(device, parent, slot, m, callerWord1, callerWord2, v1, v2, onlyWhenVerified, &record,
                uint32_t(sizeof record), context_, abort);
  }

 private:
  PartAddVolumeAtFn add_;
  void* context_;
};

template <class Params>
class FsModuleFor : public FsModule {
  static_assert(std::is_trivially_copyable_v<Params>, "the record is saved, loaded and copied as bytes");

 public:
  FsModuleFor() {
    params = &record;
    paramsSize = uint32_t(sizeof(Params));
  }

  // The module's current record.
  Params record{};

  bool HasBackupRecord(FsTypeCode mbrClass, const void* p) final { return HasBackup(mbrClass, As(p)); }
  int64_t HeaderOffset(const void* p, int32_t viewType, std::array<int64_t, 2>& locator) final {
    return HeaderOffsetOf(As(p), viewType, locator);
  }
  bool SameVolume(const void* a, const void* b) final { return a && b && IsSameVolume(*As(a), *As(b)); }
  // Every file system refuses to merge with a missing record.
  bool MergeParams(const void* a, const void* b, bool strict) final { return a && b && Merge(*As(a), *As(b), strict); }
  void SetParam(void* p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) final {
    if (p) ChangeParam(*As(p), sizeChanged, primaryChanged, backupChanged, value, rating);
  }
  int IdText(const void* p, uint8_t containerDetail, char* buffer, int maxBytes) final {
    return p ? IdTextOf(*As(p), containerDetail, buffer, maxBytes) : 0;
  }
  int GetVolumeLabel(PartDevice& device, const void* p, int32_t changeSetId, uint8_t& abort, void* /*progress*/,
                     bool& ownLabel, char16_t* out, int capacity) final {
    return VolumeLabel(device, As(p), changeSetId, abort, ownLabel, out, capacity);
  }
  bool IsUsable(const void* p, bool throughContainer) final { return Usable(As(p), throughContainer); }
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, void* p, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) final {
    return Probe(bytes, count, As(p), probe, copySlot, sectorSize, position, readStatus);
  }
  bool VerifyParamsOnDevice(PartDevice& device, void* p, PartSearchState** /*moduleSlot*/, PartAddVolumeAtFn addVolume,
                            void* progress, uint8_t& abort, int32_t changeSetId, CopyState& v1, CopyState& v2) final {
    return Verify(device, As(p), VolumeAdder(addVolume, progress), abort, changeSetId, v1, v2);
  }
  bool GuessParamsFromBoot(const uint8_t* boot, uint32_t count, CopyState primary, CopyState backup,
                           int64_t backupPosition, int64_t start, void* p) final {
    return p && GuessFromBoot(boot, count, primary, backup, backupPosition, start, *As(p));
  }
  int64_t GuessTotalSectors(const void* p) final { return p ? GuessTotal(*As(p)) : 0; }
  void GuessSetGeometry(void* p, const GuessGeometry& geometry) final {
    if (p) SetGuessGeometry(*As(p), geometry);
  }
  void ReportContainedVolumes(PartDevice& device, uint32_t sectorSize, int32_t changeSetId, uint8_t& abort,
                              void* progress, PartAddVolumeAtFn addVolume, bool listed, int32_t recordIndex, void* p,
                              PartSearchState** /*moduleSlot*/) final {
    if (p)
      ReportVolumes(device, sectorSize, changeSetId, abort, VolumeAdder(addVolume, progress), listed, recordIndex,
                    *As(p));
  }

  // The bytes saved are the record's, less what LeaveOutOfSave clears.
  bool FsModuleSaveParams(FsTypeCode type, const void* source, SavedParams& blob) final {
    if (!source) return FsModule::FsModuleSaveParams(type, source, blob);
    Params saved;
    std::memcpy(&saved, source, sizeof saved);
    LeaveOutOfSave(saved);
    return FsModule::FsModuleSaveParams(type, &saved, blob);
  }
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, void* r) final {
    return FromSector(device, viewType, position, viewState, data, count, readStatus, As(r));
  }
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* r, ParamsEdit& edit) final {
    return EditDialog(owner, showDialog, device, As(r), edit);
  }
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, void* r) final { return MakeReader(device, As(r)); }
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            void* r) final {
    return FromScanResult(device, scan, blank, volumeIndex, edit, As(r));
  }

 protected:
  // The typed operations; each is the operation of the same meaning in
  // PartFsModule or FsModule, with the record typed.
  virtual bool HasBackup(FsTypeCode /*mbrClass*/, const Params* /*record*/) { return enabled != 0; }
  virtual int64_t HeaderOffsetOf(const Params* /*record*/, int32_t /*viewType*/, std::array<int64_t, 2>& /*locator*/) {
    return 0;
  }
  virtual bool IsSameVolume(const Params& /*a*/, const Params& /*b*/) { return false; }
  virtual bool Merge(const Params& /*a*/, const Params& /*b*/, bool /*strict*/) { return true; }
  virtual void ChangeParam(Params& /*record*/, bool /*sizeChanged*/, bool /*primaryChanged*/, bool /*backupChanged*/,
                           int64_t /*value*/, CopyState /*rating*/) {}
  virtual int IdTextOf(const Params& /*record*/, uint8_t /*containerDetail*/, char* /*buffer*/, int /*maxBytes*/) {
    return 0;
  }
  virtual int VolumeLabel(PartDevice& device, const Params* record, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                          char16_t* out, int capacity) {
    return PartFsModule::GetVolumeLabel(device, record, changeSetId, abort, nullptr, ownLabel, out, capacity);
  }
  virtual bool Usable(const Params* /*record*/, bool /*throughContainer*/) { return true; }
  virtual bool Probe(const uint8_t* bytes, uint32_t count, Params* record, VolumeProbe& probe, int copySlot,
                     uint32_t sectorSize, int64_t position, DevStatus readStatus) {
    return PartFsModule::ProbeBootRecord(bytes, count, record, probe, copySlot, sectorSize, position, readStatus);
  }
  virtual bool Verify(PartDevice& /*device*/, Params* /*record*/, const VolumeAdder& /*addVolume*/, uint8_t& /*abort*/,
                      int32_t /*changeSetId*/, CopyState& /*v1*/, CopyState& /*v2*/) {
    return false;
  }
  virtual bool GuessFromBoot(const uint8_t* /*boot*/, uint32_t /*count*/, CopyState /*primary*/, CopyState /*backup*/,
                             int64_t /*backupPosition*/, int64_t /*start*/, Params& /*record*/) {
    return false;
  }
  virtual int64_t GuessTotal(const Params& /*record*/) { return 0; }
  virtual void SetGuessGeometry(Params& /*record*/, const GuessGeometry& /*geometry*/) {}
  virtual void ReportVolumes(PartDevice& /*device*/, uint32_t /*sectorSize*/, int32_t /*changeSetId*/,
                             uint8_t& /*abort*/, const VolumeAdder& /*addVolume*/, bool /*listed*/,
                             int32_t /*recordIndex*/, Params& /*record*/) {}
  // Clears in a copy of the record what a saved record never holds.
  virtual void LeaveOutOfSave(Params& /*saved*/) {}
  virtual bool FromSector(DeviceObject& /*device*/, int32_t /*viewType*/, int64_t /*position*/,
                          const uint8_t* /*viewState*/, const uint8_t* /*data*/, int32_t /*count*/,
                          FsStatus /*readStatus*/, Params* /*record*/) {
    return false;
  }
  virtual bool EditDialog(View* owner, bool showDialog, DeviceObject& device, Params* record, ParamsEdit& edit) {
    return FsModule::EditParamsDialog(owner, showDialog, device, record, edit);
  }
  virtual std::unique_ptr<FsReader> MakeReader(DeviceObject& /*device*/, const Params* /*record*/) { return nullptr; }
  virtual bool FromScanResult(DeviceObject& /*device*/, ScanModule* /*scan*/, bool /*blank*/, int32_t /*volumeIndex*/,
                              bool /*edit*/, Params* /*record*/) {
    return false;
  }

 private:
  static Params* As(void* p) { return static_cast<Params*>(p); }
  static const Params* As(const void* p) { return static_cast<const Params*>(p); }
};

}  // namespace zova
