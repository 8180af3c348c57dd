#pragma once
// The file systems that have a module, by FsTypeCode, with what the volume
// core expects of each; and the table of their modules, built once at start
// and kept for the run.
//
// A file system plugs its module in by giving the shell a maker (see
// app/fs_module_makers.cpp): FsModuleTableBuild constructs it in type order
// and registers it, after which the partition search probes it and the
// volume layer finds it with FsModuleOf.
#include <array>
#include <cstdint>
#include <memory>

#include "partition/fs_type.h"
#include "volume/fs_module.h"

namespace zova {

struct FsModuleSlot {
  FsTypeCode type;
  uint32_t paramsSize;  // the parameter record every module of the type reports
  int32_t scanKind;
};

constexpr FsModuleSlot kFsModuleSlots[kFsModuleCount] = {
    {kFsFat, 160, 2},           {kFsNtfs, 624, 1},         {kFsExfat, 160, 3},
    {kFsExt, 184, 4},           {kFsHfs, 968, 5},          {kFsRefs, 648, 7},
    {kFsApfsContainer, 896, 0}, {kFsApfsVolume, 616, 8},   {kFsBtrfs, 2744, 9},
};

constexpr bool SlotsInTypeOrder() {
  for (int i = 0; i < kFsModuleCount; ++i)
    if (kFsModuleSlots[i].type != kFsFat + i) return false;
  return true;
}
static_assert(SlotsInTypeOrder());

// The slot of a type 1..9, else null.
const FsModuleSlot* FsModuleSlotOf(FsTypeCode type);

using FsModuleMaker = std::unique_ptr<FsModule> (*)();
// Index by FsTypeCode; index 0 and types without a module hold null.
using FsModuleMakers = std::array<FsModuleMaker, kFsModuleCount + 1>;

// Constructs, in index order, the module of every type that has a maker and
// none built yet, and registers every built module.
void FsModuleTableBuild(const FsModuleMakers& makers);

}  // namespace zova
