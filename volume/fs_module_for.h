#pragma once
// A file system's module over its own parameter record type. PartFsModule
// and FsModule take the record untyped, because the partition list and the
// volume opening hold it as bytes; FsModuleFor gives each of those
// operations a typed form, which a file system's module overrides, and
// answers the untyped one by casting the record and calling the typed form.
// A caller that holds a module as its own type can only pass it a record of
// its type.
//
// Each operation is listed once, below. Where every file system answers
// the same without a record (nothing, or the answer given in the list), the
// typed form takes the record by reference and the untyped one answers for
// a missing record itself; elsewhere the typed form takes the record as a
// pointer that may be null (the module's own record, only the MBR class).
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "partition/fs_module.h"
#include "partition/volume_sink.h"
#include "volume/fs_module.h"

namespace zova {

// The record of an operation that needs one: by reference in the typed
// form, as a pointer in the untyped.
template <class R>
struct RecordArg {
  using In = const R&;
  using Out = R&;
};
template <>
struct RecordArg<void> {
  using In = const void*;
  using Out = void*;
};
template <class R>
using RecordIn = typename RecordArg<R>::In;
template <class R>
using RecordOut = typename RecordArg<R>::Out;

// The operations of PartFsModule and FsModule, each once, with R the
// record's type (void in the untyped form):
//   MAYBE(result, name, (parameters), (arguments)): the record may be null;
//   NEEDS(result, name, (parameters), (arguments), answer without a record).
// The typed forms answer as the bases do.
#define ZOVA_FS_MODULE_OPERATIONS(MAYBE, NEEDS, R)                                                                     \
  MAYBE(bool, HasBackupRecord, (FsTypeCode mbrClass, const R* p), (mbrClass, p))                                       \
  MAYBE(int64_t, HeaderOffset, (const R* p, int32_t viewType, std::array<int64_t, 2>& locator),                        \
        (p, viewType, locator))                                                                                        \
  NEEDS(bool, SameVolume, (RecordIn<R> a, RecordIn<R> b), (a, b), false)                                               \
  /* every file system refuses to merge with a missing record */                                                       \
  NEEDS(bool, MergeParams, (RecordIn<R> a, RecordIn<R> b, bool strict), (a, b, strict), false)                         \
  NEEDS(void, SetParam,                                                                                                \
        (RecordOut<R> p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value, CopyState rating),  \
        (p, sizeChanged, primaryChanged, backupChanged, value, rating), void())                                        \
  NEEDS(int, IdText, (RecordIn<R> p, uint8_t containerDetail, char* buffer, int maxBytes),                             \
        (p, containerDetail, buffer, maxBytes), 0)                                                                     \
  MAYBE(int, GetVolumeLabel,                                                                                           \
        (PartDevice & device, const R* p, int32_t changeSetId, uint8_t& abort, bool& ownLabel, char16_t* out,          \
         int capacity),                                                                                                \
        (device, p, changeSetId, abort, ownLabel, out, capacity))                                                      \
  MAYBE(bool, IsUsable, (const R* p, bool throughContainer), (p, throughContainer))                                    \
  MAYBE(bool, ProbeBootRecord,                                                                                         \
        (const uint8_t* bytes, uint32_t count, R* p, VolumeProbe& probe, int copySlot, uint32_t sectorSize,            \
         int64_t position, DevStatus readStatus),                                                                      \
        (bytes, count, p, probe, copySlot, sectorSize, position, readStatus))                                          \
  MAYBE(bool, VerifyParamsOnDevice,                                                                                    \
        (PartDevice & device, R * p, const VolumeAdder& addVolume, uint8_t& abort, int32_t changeSetId, CopyState& v1, \
         CopyState& v2),                                                                                               \
        (device, p, addVolume, abort, changeSetId, v1, v2))                                                            \
  NEEDS(bool, GuessParamsFromBoot,                                                                                     \
        (const uint8_t* boot, uint32_t count, CopyState primary, CopyState backup, int64_t backupPosition,             \
         int64_t start, RecordOut<R> p),                                                                               \
        (boot, count, primary, backup, backupPosition, start, p), false)                                               \
  NEEDS(int64_t, GuessTotalSectors, (RecordIn<R> p), (p), 0)                                                           \
  NEEDS(void, GuessSetGeometry, (RecordOut<R> p, const GuessGeometry& geometry), (p, geometry), void())                \
  NEEDS(void, ReportContainedVolumes,                                                                                  \
        (PartDevice & device, uint32_t sectorSize, int32_t changeSetId, uint8_t & abort, const VolumeAdder& addVolume, \
         bool listed, int32_t recordIndex, RecordOut<R> p),                                                            \
        (device, sectorSize, changeSetId, abort, addVolume, listed, recordIndex, p), void())                           \
  MAYBE(bool, ParamsFromSector,                                                                                        \
        (DeviceObject & device, int32_t viewType, int64_t position, const uint8_t* viewState, const uint8_t* data,     \
         int32_t count, FsStatus readStatus, R* p),                                                                    \
        (device, viewType, position, viewState, data, count, readStatus, p))                                           \
  MAYBE(bool, EditParamsDialog, (View * owner, bool showDialog, DeviceObject& device, R* p, ParamsEdit& edit),         \
        (owner, showDialog, device, p, edit))                                                                          \
  MAYBE(std::unique_ptr<FsReader>, CreateReader, (DeviceObject & device, const R* p), (device, p))                     \
  MAYBE(bool, ParamsFromScanResult,                                                                                    \
        (DeviceObject & device, ScanModule * scan, bool blank, int32_t volumeIndex, bool edit, R* p),                  \
        (device, scan, blank, volumeIndex, edit, p))

#define ZOVA_FS_ARGUMENTS(...) __VA_ARGS__
// The typed form: the base's answer, the record given as the base takes it.
#define ZOVA_FS_TYPED(Result, Name, Parameters, Arguments, ...)                                                        \
  virtual Result Name Parameters {                                                                                     \
    return [this](auto&&... a) -> Result { return this->FsModule::Name(Untyped(a)...); }(ZOVA_FS_ARGUMENTS Arguments); \
  }
// The untyped form: the typed one, a record it needs and lacks answered here.
#define ZOVA_FS_UNTYPED_MAYBE(Result, Name, Parameters, Arguments) \
  Result Name Parameters final {                                   \
    return [this](auto&&... a) -> Result {                         \
      return this->Name(Typed(std::forward<decltype(a)>(a))...);   \
    }(ZOVA_FS_ARGUMENTS Arguments);                                \
  }
#define ZOVA_FS_UNTYPED_NEEDS(Result, Name, Parameters, Arguments, Absent) \
  Result Name Parameters final {                                           \
    if (AnyMissing(ZOVA_FS_ARGUMENTS Arguments)) return Absent;            \
    return [this](auto&&... a) -> Result {                                 \
      return this->Name(Typed(std::forward<decltype(a)>(a))...);           \
    }(ZOVA_FS_ARGUMENTS Arguments);                                        \
  }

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

  ZOVA_FS_MODULE_OPERATIONS(ZOVA_FS_TYPED, ZOVA_FS_TYPED, Params)

  // The bytes saved are the record's, less what LeaveOutOfSave clears.
  bool FsModuleSaveParams(FsTypeCode type, const Params* source, SavedParams& blob) {
    if (!source) return FsModule::FsModuleSaveParams(type, nullptr, blob);
    Params saved = *source;
    LeaveOutOfSave(saved);
    return FsModule::FsModuleSaveParams(type, &saved, blob);
  }

 protected:
  // Clears in a copy of the record what a saved record never holds.
  virtual void LeaveOutOfSave(Params& /*saved*/) {}

 private:
  ZOVA_FS_MODULE_OPERATIONS(ZOVA_FS_UNTYPED_MAYBE, ZOVA_FS_UNTYPED_NEEDS, void)

  bool FsModuleSaveParams(FsTypeCode type, const void* source, SavedParams& blob) final {
    return FsModuleSaveParams(type, static_cast<const Params*>(source), blob);
  }

  // A record the untyped form holds: the typed form takes it as a pointer
  // or, checked before, by reference.
  template <class P>
  struct Held {
    P* p;
    template <class T>
    requires std::is_same_v<T, P>
    operator T*() const { return p; }
    template <class T>
    requires std::is_same_v<T, P>
    operator T&() const { return *p; }
  };
  static Held<Params> Typed(void* p) { return {static_cast<Params*>(p)}; }
  static Held<const Params> Typed(const void* p) { return {static_cast<const Params*>(p)}; }
  template <class A>
  static A&& Typed(A&& a) {
    return std::forward<A>(a);
  }
  static const void* Untyped(const Params& r) { return &r; }
  static void* Untyped(Params& r) { return &r; }
  template <class A>
  static A& Untyped(A& a) {
    return a;
  }
  template <class A>
  static bool Missing(const A& a) {
    if constexpr (std::is_same_v<A, void*> || std::is_same_v<A, const void*>)
      return a == nullptr;
    else
      return false;
  }
  template <class... A>
  static bool AnyMissing(const A&... a) {
    return (Missing(a) || ...);
  }
};

#undef ZOVA_FS_UNTYPED_NEEDS
#undef ZOVA_FS_UNTYPED_MAYBE
#undef ZOVA_FS_TYPED
#undef ZOVA_FS_ARGUMENTS
#undef ZOVA_FS_MODULE_OPERATIONS

}  // namespace zova
