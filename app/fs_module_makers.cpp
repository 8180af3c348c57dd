#include "app/fs_module_makers.h"

#include "fs/apfs/ui/apfs_module_ui.h"
#include "fs/btrfs/ui/btrfs_module_ui.h"
#include "fs/ext/ui/ext_module_ui.h"
#include "fs/fat/editor/ui/fat_editor_ui.h"
#include "fs/fat/ui/fat_module_ui.h"
#include "fs/hfs/ui/hfs_module_ui.h"
#include "fs/ntfs/editor/ui/ntfs_editor_ui.h"
#include "fs/ntfs/ui/ntfs_module_ui.h"
#include "fs/refs/ui/refs_module_ui.h"

namespace zova {

// A file system fills its slot with the maker of the module it registers (its
// ui subclass when it has a parameters dialog) when it lands.
const FsModuleMakers& FsModuleMakerTable() {
  static const FsModuleMakers makers = {
      nullptr,  // raw: no module
      MakeFatModule,    // kFsFat
      MakeNtfsModule,   // kFsNtfs
      MakeExfatModule,  // kFsExfat
      MakeExtModuleUi,  // kFsExt
      MakeHfsModuleUi,  // kFsHfs
      MakeRefsModuleUi,  // kFsRefs
      MakeApfsContainerModule,  // kFsApfsContainer
      MakeApfsVolumeModuleUi,   // kFsApfsVolume
      MakeBtrfsModuleUi,  // kFsBtrfs
  };
  return makers;
}

void InstallFileSystems() {
  FsModuleTableBuild(FsModuleMakerTable());
  InstallFatEditorUi();
  InstallNtfsEditorUi();
}

}  // namespace zova
