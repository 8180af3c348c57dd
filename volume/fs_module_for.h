#pragma once
// A file system's module over its own parameter record type. FsModule and
// PartFsModule take the record as bytes, because the partition list and the
// volume opening hold it so; FsModuleFor answers each of those operations
// once, privately: it casts the record and forwards to the public operation
// of the same name with the record typed, which calls the typed hook below,
// whose default is the base's answer. A file system's module overrides only
// the hooks it has, and a caller that holds a module as its own type can
// only pass it a record of its type.
//
// Where the file systems answer differently without a record (or use a
// missing one to mean something: the module's own record, only the MBR
// class), the typed operation takes the record as a pointer that may be null.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

#include "partition/volume_sink.h"
#include "volume/fs_module.h"

namespace zova {

// The sink a module adds the volumes it finds inside or beside the one it
// checks to; the record is the found volume's, of its own file system's
// type.
class VolumeAdder {
 public:
  VolumeAdder() = default;  // adds nothing
  explicit VolumeAdder(VolumeSink* sink) : sink_(sink) {}

  explicit operator bool() const { return sink_ != nullptr; }

  // The record that shows the volume, or -1.
  template <class Record>
  int32_t operator()(PartDevice& device, FoundVolume volume, const Record& record, uint8_t& abort) const {
    static_assert(std::is_trivially_copyable_v<Record>, "the merge copies the record as bytes");
    volume.params = std::span(reinterpret_cast<const uint8_t*>(&record), sizeof record);
    return sink_->AddVolume(device, volume, abort);
  }

 private:
  VolumeSink* sink_ = nullptr;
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

  // The operations of PartFsModule and FsModule with the record typed: a
  // caller that holds the module as its own type passes its record's type,
  // and only the layers that hold the record as bytes reach the untyped
  // forms, through the bases.
  bool HasBackupRecord(FsTypeCode mbrClass, const Params* p) { return HasBackup(mbrClass, p); }
  int64_t HeaderOffset(const Params* p, int32_t viewType, std::array<int64_t, 2>& locator) {
    return HeaderOffsetOf(p, viewType, locator);
  }
  bool SameVolume(const Params* a, const Params* b) { return a && b && IsSameVolume(*a, *b); }
  // Every file system refuses to merge with a missing record.
  bool MergeParams(const Params* a, const Params* b, bool strict) { return a && b && Merge(*a, *b, strict); }
  void SetParam(Params* p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) {
    if (p) ChangeParam(*p, sizeChanged, primaryChanged, backupChanged, value, rating);
  }
  int IdText(const Params* p, uint8_t containerDetail, char* buffer, int maxBytes) {
    return p ? IdTextOf(*p, containerDetail, buffer, maxBytes) : 0;
  }
  int GetVolumeLabel(PartDevice& device, const Params* p, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) {
    return VolumeLabel(device, p, changeSetId, abort, ownLabel, out, capacity);
  }
  bool IsUsable(const Params* p, bool throughContainer) { return Usable(p, throughContainer); }
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, Params* p, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) {
    return Probe(bytes, count, p, probe, copySlot, sectorSize, position, readStatus);
  }
  bool VerifyParamsOnDevice(PartDevice& device, Params* p, const VolumeAdder& addVolume, uint8_t& abort,
                            int32_t changeSetId, CopyState& v1, CopyState& v2) {
    return Verify(device, p, addVolume, abort, changeSetId, v1, v2);
  }
  bool GuessParamsFromBoot(const uint8_t* boot, uint32_t count, CopyState primary, CopyState backup,
                           int64_t backupPosition, int64_t start, Params* p) {
    return p && GuessFromBoot(boot, count, primary, backup, backupPosition, start, *p);
  }
  int64_t GuessTotalSectors(const Params* p) { return p ? GuessTotal(*p) : 0; }
  void GuessSetGeometry(Params* p, const GuessGeometry& geometry) {
    if (p) SetGuessGeometry(*p, geometry);
  }
  void ReportContainedVolumes(PartDevice& device, uint32_t sectorSize, int32_t changeSetId, uint8_t& abort,
                              const VolumeAdder& addVolume, bool listed, int32_t recordIndex, Params* p) {
    if (p) ReportVolumes(device, sectorSize, changeSetId, abort, addVolume, listed, recordIndex, *p);
  }
  // The bytes saved are the record's, less what LeaveOutOfSave clears.
  bool FsModuleSaveParams(FsTypeCode type, const Params* source, SavedParams& blob) {
    if (!source) return FsModule::FsModuleSaveParams(type, nullptr, blob);
    Params saved = *source;
    LeaveOutOfSave(saved);
    return FsModule::FsModuleSaveParams(type, &saved, blob);
  }
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, Params* r) {
    return FromSector(device, viewType, position, viewState, data, count, readStatus, r);
  }
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, Params* r, ParamsEdit& edit) {
    return EditDialog(owner, showDialog, device, r, edit);
  }
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const Params* r) { return MakeReader(device, r); }
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            Params* r) {
    return FromScanResult(device, scan, blank, volumeIndex, edit, r);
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
    return PartFsModule::GetVolumeLabel(device, record, changeSetId, abort, ownLabel, out, capacity);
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
  // The untyped forms, for the layers that hold the record as bytes: each
  // casts and answers with the typed form.
  bool HasBackupRecord(FsTypeCode mbrClass, const void* p) final { return HasBackupRecord(mbrClass, As(p)); }
  int64_t HeaderOffset(const void* p, int32_t viewType, std::array<int64_t, 2>& locator) final {
    return HeaderOffset(As(p), viewType, locator);
  }
  bool SameVolume(const void* a, const void* b) final { return SameVolume(As(a), As(b)); }
  bool MergeParams(const void* a, const void* b, bool strict) final { return MergeParams(As(a), As(b), strict); }
  void SetParam(void* p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                CopyState rating) final {
    SetParam(As(p), sizeChanged, primaryChanged, backupChanged, value, rating);
  }
  int IdText(const void* p, uint8_t containerDetail, char* buffer, int maxBytes) final {
    return IdText(As(p), containerDetail, buffer, maxBytes);
  }
  int GetVolumeLabel(PartDevice& device, const void* p, int32_t changeSetId, uint8_t& abort, bool& ownLabel,
                     char16_t* out, int capacity) final {
    return GetVolumeLabel(device, As(p), changeSetId, abort, ownLabel, out, capacity);
  }
  bool IsUsable(const void* p, bool throughContainer) final { return IsUsable(As(p), throughContainer); }
  bool ProbeBootRecord(const uint8_t* bytes, uint32_t count, void* p, VolumeProbe& probe, int copySlot,
                       uint32_t sectorSize, int64_t position, DevStatus readStatus) final {
    return ProbeBootRecord(bytes, count, As(p), probe, copySlot, sectorSize, position, readStatus);
  }
  bool VerifyParamsOnDevice(PartDevice& device, void* p, PartSearchState** /*moduleSlot*/, VolumeSink* sink,
                            uint8_t& abort, int32_t changeSetId, CopyState& v1, CopyState& v2) final {
    return VerifyParamsOnDevice(device, As(p), VolumeAdder(sink), abort, changeSetId, v1, v2);
  }
  bool GuessParamsFromBoot(const uint8_t* boot, uint32_t count, CopyState primary, CopyState backup,
                           int64_t backupPosition, int64_t start, void* p) final {
    return GuessParamsFromBoot(boot, count, primary, backup, backupPosition, start, As(p));
  }
  int64_t GuessTotalSectors(const void* p) final { return GuessTotalSectors(As(p)); }
  void GuessSetGeometry(void* p, const GuessGeometry& geometry) final { GuessSetGeometry(As(p), geometry); }
  void ReportContainedVolumes(PartDevice& device, uint32_t sectorSize, int32_t changeSetId, uint8_t& abort,
                              VolumeSink& sink, bool listed, int32_t recordIndex, void* p,
                              PartSearchState** /*moduleSlot*/) final {
    ReportContainedVolumes(device, sectorSize, changeSetId, abort, VolumeAdder(&sink), listed, recordIndex, As(p));
  }
  bool FsModuleSaveParams(FsTypeCode type, const void* source, SavedParams& blob) final {
    return FsModuleSaveParams(type, As(source), blob);
  }
  bool ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t* viewState,
                        const uint8_t* data, int32_t count, FsStatus readStatus, void* r) final {
    return ParamsFromSector(device, viewType, position, viewState, data, count, readStatus, As(r));
  }
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* r, ParamsEdit& edit) final {
    return EditParamsDialog(owner, showDialog, device, As(r), edit);
  }
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, void* r) final { return CreateReader(device, As(r)); }
  bool ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool blank, int32_t volumeIndex, bool edit,
                            void* r) final {
    return ParamsFromScanResult(device, scan, blank, volumeIndex, edit, As(r));
  }

  static Params* As(void* p) { return static_cast<Params*>(p); }
  static const Params* As(const void* p) { return static_cast<const Params*>(p); }
};

}  // namespace zova
