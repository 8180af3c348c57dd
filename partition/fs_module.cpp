#include "partition/fs_module.h"

#include <cstring>

namespace zova {
namespace {

PartFsModule* g_modules[kFsModuleCount] = {};

bool IsModuleType(FsTypeCode type) { return type >= kFsFat && type <= kFsLastModule; }

}  // namespace

void PartFsModule::CopyParams(void* dst, const void* src, uint32_t size) { std::memcpy(dst, src, size); }

PartFsModule* FsModuleByType(FsTypeCode type) { return IsModuleType(type) ? g_modules[type - 1] : nullptr; }

void FsModuleRegister(FsTypeCode type, PartFsModule* module) {
  if (IsModuleType(type)) g_modules[type - 1] = module;
}

}  // namespace zova
