#pragma once
// Where a source disk's data lies on the host, for the checks that keep
// written files off the disk being read (host/host_storage.h).
#include "host/host_storage.h"

namespace zova {

// True when writing below the DOS folder could land on the source's data.
bool DosFolderOnSource(const char* dosFolder, const StorageSource& source);
// True when the machine attached the source read-only.
bool DosSourceReadOnly(const StorageSource& source);

}  // namespace zova
