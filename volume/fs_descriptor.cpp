/*
 * Keeps the installed descriptors and the modules built from them in two tables indexed by type
 * code. Until FsDescriptorsInstall has run, lookups give null, except that kFsRaw has its volume
 * maker built in.
 */
#include "volume/fs_descriptor.h"

#include <array>

#include "volume/fs_module.h"
#include "volume/raw_signatures_volume.h"

namespace zova {
namespace {

// A function-local static exists from its first use, whatever order other units' statics are set
// up in.
std::array<const FsDescriptor*, kFsModuleCount + 1>& Installed() {
  static std::array<const FsDescriptor*, kFsModuleCount + 1> descriptors{};
  return descriptors;
}

// Built once; the modules live until the program ends.
std::array<std::unique_ptr<FsModule>, kFsModuleCount + 1>& BuiltModules() {
  static std::array<std::unique_ptr<FsModule>, kFsModuleCount + 1> modules;
  return modules;
}

}  // namespace

void FsDescriptorsInstall(std::span<const FsDescriptor* const> descriptors) {
  auto& built = BuiltModules();
  for (const FsDescriptor* d : descriptors) {
    if (!d || !d->facts || !FsIsModuleType(d->facts->type)) continue;
    const size_t type = size_t(d->facts->type);
    Installed()[type] = d;
    // Installing a type again replaces its descriptor but keeps the module, because the
    // registration holds a plain pointer to it.
    if (!built[type] && d->makeModule) built[type] = d->makeModule();
    if (built[type]) FsModuleRegister(FsTypeCode(type), built[type].get());
  }
}

const FsDescriptor* FsDescriptorOf(FsTypeCode type) {
  return FsIsModuleType(type) ? Installed()[size_t(type)] : nullptr;
}

VolumeMaker FsVolumeMakerOf(FsTypeCode type) {
  if (type == kFsRaw) return MakeRawSignaturesVolume;
  const FsDescriptor* d = FsDescriptorOf(type);
  return d ? d->makeVolume : nullptr;
}

}  // namespace zova
