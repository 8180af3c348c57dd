#pragma once
// DOS error numbers, as int 21h returns them in AX with the carry flag set,
// and how host failures (errno) become them.
#include <cstdint>

namespace zova {

constexpr uint16_t kDosOk = 0;
constexpr uint16_t kDosErrInvalidFunction = 1;
constexpr uint16_t kDosErrFileNotFound = 2;
constexpr uint16_t kDosErrPathNotFound = 3;
constexpr uint16_t kDosErrTooManyOpenFiles = 4;
constexpr uint16_t kDosErrAccessDenied = 5;
constexpr uint16_t kDosErrInvalidHandle = 6;
constexpr uint16_t kDosErrNoMemory = 8;
constexpr uint16_t kDosErrBadAddress = 9;
constexpr uint16_t kDosErrBadEnvironment = 10;
constexpr uint16_t kDosErrBadFormat = 11;
constexpr uint16_t kDosErrInvalidAccess = 12;
constexpr uint16_t kDosErrInvalidDrive = 15;
constexpr uint16_t kDosErrNotSameDevice = 17;
constexpr uint16_t kDosErrNoMoreFiles = 18;
constexpr uint16_t kDosErrWriteFault = 29;
constexpr uint16_t kDosErrReadFault = 30;
constexpr uint16_t kDosErrGeneralFailure = 31;
constexpr uint16_t kDosErrFileExists = 80;
constexpr uint16_t kDosErrInvalidParameter = 87;
// What AX holds after a long-name call on a DOS without long names.
constexpr uint16_t kDosLongNamesAbsent = 0x7100;

// What the failing host call was doing: it decides between "file" and
// "path" not found, "exists" and "access denied", read and write faults.
enum class HostCall { kFile, kFolder, kCreate, kRead, kWrite };

uint16_t DosErrorOf(int err, HostCall call);

}  // namespace zova
