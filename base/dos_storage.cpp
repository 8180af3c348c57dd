/*
 * Hands the source-disk checks to the host layer; a null folder counts as not on the source.
 */
#include "base/dos_storage.h"

namespace zova {

bool DosFolderOnSource(const char* dosFolder, const StorageSource& source) {
  return dosFolder && HostFolderOnSource(dosFolder, source);
}

bool DosSourceReadOnly(const StorageSource& source) { return HostSourceReadOnly(source); }

}  // namespace zova
