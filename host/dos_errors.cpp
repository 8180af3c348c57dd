#include "host/dos_errors.h"

#include <cerrno>

namespace zova {

uint16_t DosErrorOf(int err, HostCall call) {
  switch (err) {
    case ENOENT:
      return call == HostCall::kFolder ? kDosErrPathNotFound : kDosErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kDosErrPathNotFound;
    case EEXIST:
    case ENOTEMPTY:
      return call == HostCall::kCreate ? kDosErrFileExists : kDosErrAccessDenied;
    case EMFILE:
    case ENFILE:
      return kDosErrTooManyOpenFiles;
    case ENOMEM:
      return kDosErrNoMemory;
    case EXDEV:
      return kDosErrNotSameDevice;
    case EBADF:
      return kDosErrInvalidHandle;
    case EIO:
    case ENXIO:
    case ENODEV:
      if (call == HostCall::kRead) return kDosErrReadFault;
      if (call == HostCall::kWrite) return kDosErrWriteFault;
      return kDosErrGeneralFailure;
    default:
      // EACCES, EPERM, EROFS, EISDIR, ELOOP, ENOSPC, EBUSY, ETXTBSY, ...
      return kDosErrAccessDenied;
  }
}

}  // namespace zova
