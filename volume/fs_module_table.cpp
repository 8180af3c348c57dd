/*
 * Builds the file-system modules from their makers into one static array, which owns them, and
 * registers plain pointers to them by type.
 */
#include "volume/fs_module_table.h"

namespace zova {
namespace {

// Built once; the modules live until the program ends.
std::array<std::unique_ptr<FsModule>, kFsModuleCount + 1>& BuiltModules() {
  static std::array<std::unique_ptr<FsModule>, kFsModuleCount + 1> modules;
  return modules;
}

}  // namespace

const FsModuleSlot* FsModuleSlotOf(FsTypeCode type) {
  return type >= kFsFat && type <= kFsLastModule ? &kFsModuleSlots[type - kFsFat] : nullptr;
}

void FsModuleTableBuild(const FsModuleMakers& makers) {
  auto& built = BuiltModules();
  for (FsTypeCode type = kFsFat; type <= kFsLastModule; ++type) {
    // A second run builds nothing twice but registers again what is built, even where makers now
    // hold null.
    if (!built[size_t(type)] && makers[size_t(type)]) built[size_t(type)] = makers[size_t(type)]();
    if (built[size_t(type)]) FsModuleRegister(type, built[size_t(type)].get());
  }
}

}  // namespace zova
