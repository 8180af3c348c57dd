#include "app/fs_module_makers.h"

#include "fs/ntfs/ntfs_module.h"

namespace zova {

// A file system fills its slot with the maker of the module it registers (its
// ui subclass when it has a parameters dialog) when it lands.
const FsModuleMakers& FsModuleMakerTable() {
  static const FsModuleMakers makers = {
      nullptr,  // raw: no module
      nullptr,  // kFsFat
      [] { return std::unique_ptr<FsModule>(new NtfsModule()); },  // kFsNtfs
      nullptr,  // kFsExfat
      nullptr,  // kFsExt
      nullptr,  // kFsHfs
      nullptr,  // kFsRefs
      nullptr,  // kFsApfsContainer
      nullptr,  // kFsApfsVolume
      nullptr,  // kFsBtrfs
  };
  return makers;
}

}  // namespace zova
