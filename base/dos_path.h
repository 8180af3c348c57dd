#pragma once
// Path-based operations: attributes, delete, rename, make directory, the
// true name and the current directory. Paths are bytes of the current code
// page; the long-name call comes first when allowed, and a failed long call
// is retried with the classic one when kLfnRetryClassic is set.
#include <cstdint>

namespace zova {

constexpr uint8_t kDosAttrGet = 0;
constexpr uint8_t kDosAttrSet = 1;

// function kDosAttrGet reads the attributes into *attributes; kDosAttrSet
// sets them from it.
bool DosFileAttributes(const char* path, uint8_t function, uint16_t* attributes);
bool DosGetAttributes(const char* path, uint16_t* attributes);
// Only read-only, hidden, system and archive are set.
bool DosSetAttributes(const char* path, uint16_t attributes);

// Without wildcards.
bool DosDeleteFile(const char* path, bool useLong);
bool DosRenameFile(const char* oldPath, const char* newPath, bool classicOnly);
// The classic, then (kLfnExtendedMkdir) the extended make-directory call.
bool DosMakeDir(const char* path);

// 7160h forms (low byte; the high byte 80h keeps SUBST drives as they are).
constexpr uint16_t kTrueNameFull = 0x8000;
constexpr uint16_t kTrueNameShort = 0x8001;
constexpr uint16_t kTrueNameLong = 0x8002;
// out holds maximum + 1 bytes; the result is cut at maximum.
bool DosTrueName(const char* path, char* out, uint16_t form, int maximum);

// drive 0 = current, 1 = A. The directory without drive and leading "\",
// at most length - 1 bytes, terminated within the buffer.
bool DosGetCurrentDirRaw(uint8_t drive, char* buffer, int length, bool classicOnly);
// "X:\" and the current directory, in its long form while long names are
// on. out holds kDosCurrentDirBytes.
constexpr int kDosCurrentDirBytes = 259;
bool DosGetCurrentDir(uint8_t drive, char* out);

}  // namespace zova
