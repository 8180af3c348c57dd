/*
 * Keeps one table of modules, indexed by type code minus one, which FsModuleRegister fills and the
 * lookups by type and by scan kind read. It borrows its pointers, so a module must be unregistered
 * before it is destroyed.
 */
#include "partition/fs_module.h"

#include <cstring>

#include "partition/volume_sink.h"

namespace zova {
namespace {

PartFsModule* g_modules[kFsModuleCount] = {};

}  // namespace

int32_t VolumeAdder::Add(PartDevice& device, const FoundVolume& volume, std::span<const uint8_t> params,
                         uint8_t& abort) const {
  // The copy's params point at the caller's record, whose bytes are not copied here.
  FoundVolume found = volume;
  found.params = params;
  return sink_->AddVolume(device, found, abort);
}

void PartFsModule::CopyParams(void* dst, const void* src, uint32_t size) { std::memcpy(dst, src, size); }

PartFsModule* FsModuleByType(FsTypeCode type) { return FsIsModuleType(type) ? g_modules[type - 1] : nullptr; }

void FsModuleRegister(FsTypeCode type, PartFsModule* module) {
  if (FsIsModuleType(type)) g_modules[type - 1] = module;
}

const FsFacts* FsFactsOf(FsTypeCode type) {
  const PartFsModule* module = FsModuleByType(type);
  return module ? module->facts : nullptr;
}

const FsFacts* FsFactsOfScanKind(int32_t kind) {
  // Kind 0 stands for no scanner, so facts that carry it must not match.
  if (kind == 0) return nullptr;
  for (const PartFsModule* module : g_modules)
    if (module && module->facts && module->facts->scanKind == kind) return module->facts;
  return nullptr;
}

}  // namespace zova
