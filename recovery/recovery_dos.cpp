/*
 * Puts one check, Allowed, in front of the DOS calls that change the destination. A refused path
 * never reaches DOS and leaves "access denied" in DosLastError, so a caller sees it like a failure
 * of DOS itself.
 */
#include "recovery/recovery_dos.h"

#include "base/dos_call.h"
#include "base/dos_open.h"
#include "base/dos_path.h"
#include "recovery/recovery_name_filter.h"
#include "recovery/recovery_run.h"

namespace zova {
namespace {

bool Allowed(const RecoveryRun& run, const std::string& path) {
  if (RecoverPathIsUnderRoot(run.narrow.root, path)) return true;
  DosLastError = kDosErrAccessDenied;
  return false;
}

int Open(const RecoveryRun& run, const std::string& path, uint16_t action) {
  return DosExtendedOpen(path.c_str(), kDosModeReadWrite, action, 0, run.longNameCaps,
                         nullptr);
}

}  // namespace

int RecoverDosCreateNew(const RecoveryRun& run, const std::string& path) {
  return Allowed(run, path) ? Open(run, path, kDosActionCreateNew) : kDosNoHandle;
}

int RecoverDosOpenOrCreate(const RecoveryRun& run, const std::string& path, bool& created) {
  created = false;
  if (!Allowed(run, path)) return kDosNoHandle;
  // Creating comes first, so that created tells whether this call made the file. The plain open
  // follows only when the name was taken; after another error, such as a missing directory, there
  // is no second try.
  const int handle = Open(run, path, kDosActionCreateNew);
  if (handle != kDosNoHandle) {
    created = true;
    return handle;
  }
  return DosLastError == kDosErrFileExists ? Open(run, path, kDosActionOpen) : kDosNoHandle;
}

bool RecoverDosMakeDir(const RecoveryRun& run, const std::string& path) {
  return Allowed(run, path) && DosMakeDir(path.c_str());
}

bool RecoverDosRename(const RecoveryRun& run, const std::string& from, const std::string& to) {
  // Both names are checked before DOS is called, so neither end of a rename may lie outside the
  // root.
  return Allowed(run, from) && Allowed(run, to) && DosRenameFile(from.c_str(), to.c_str(), false);
}

bool RecoverDosDelete(const RecoveryRun& run, const std::string& path) {
  return Allowed(run, path) && DosDeleteFile(path.c_str(), DosUseLongNames());
}

bool RecoverDosSetAttributes(const RecoveryRun& run, const std::string& path, uint16_t attributes) {
  return Allowed(run, path) && DosSetAttributes(path.c_str(), attributes);
}

}  // namespace zova
