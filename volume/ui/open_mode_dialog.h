#pragma once
// The open-volume mode question: how much of what the device scan found goes
// into a volume's virtual file system, or a (further) scan instead.
#include <cstdint>

#include "volume/vfs_assembly_options.h"

namespace zova {

class View;

// True when the volume is to be assembled with the results written into
// the options; false after a cancel and after a scan was requested.
bool RunOpenVolumeModeDialog(View* owner, VfsAssemblyOptions& options, uint32_t flags);

// The FS Fragments dialog of the device scan on a volume's selection, which
// the shell installs; its ending command (1 when the user confirmed).
using FsFragmentsDialogRunner = int32_t (*)(View* owner, FsFragmentSelection& selection);
void SetFsFragmentsDialogRunner(FsFragmentsDialogRunner runner);

}  // namespace zova
