#pragma once
// The module class of each file system, as the start-up builds the module
// table.
#include "volume/fs_module_table.h"

namespace zova {

const FsModuleMakers& FsModuleMakerTable();
// Builds the module table and installs the file systems' parts of the
// text UI (their editor views).
void InstallFileSystems();

}  // namespace zova
