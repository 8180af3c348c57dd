#pragma once
// The hook the volume's walks call for every item a filter kept out of a
// recovery: it counts the item among the options' excluded or unopenable
// directories and files and, when asked, takes its selection mark away.
#include "volume/recovery_options.h"

namespace zova {

void ExcludedItemHook(RecoveryOptions& options, VfsItemId item, bool failedToOpen, bool wasRead);

}  // namespace zova
