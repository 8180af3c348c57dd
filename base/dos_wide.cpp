/*
 * Lets callers use UTF-16 paths with the byte-string DOS operations: OemPath converts each path on
 * the way in, and OemToWideStr turns directory and entry names back on the way out. The create
 * calls differ only in the action they pass through DosOpenExWide. Results come back as the
 * byte-string operation gave them, except that GetCurrentDirWide also fails on an empty
 * conversion.
 */
#include "base/dos_wide.h"

#include "base/codepage_convert.h"
#include "base/dos_call.h"
#include "base/dos_open.h"
#include "base/dos_path.h"

namespace zova {
namespace {

constexpr uint16_t kCreateMode = kDosModeNoCriticalError | kDosModeReadWrite;

// A UTF-16 path as the bytes DOS sees. A path too long for the buffer is
// kept one byte over its limit rather than cut, so that the operation fails
// (path not found) instead of reaching a shorter name.
class OemPath {
 public:
  explicit OemPath(const char16_t* path) { WideToOem(path, bytes_, kDosWidePathBytes); }
  // The pointer lives as long as the OemPath. The temporaries below last until the end of the full
  // expression, which covers the DOS call but nothing after it.
  operator const char*() const { return bytes_; }

 private:
  // One byte more than the limit, so that an overlong path can be held at kDosWidePathBytes bytes
  // plus the NUL.
  char bytes_[kDosWidePathBytes + 1];
};

void NameOut(const FindData* find, char16_t* name, int maximum) {
  // A null name means the caller wants only the FindData.
  if (name) OemToWideStr(FindDataName(find), name, maximum);
}

}  // namespace

bool GetCurrentDirWide(char16_t* out) {
  // Terminated first, so out is an empty string when DOS fails.
  out[0] = 0;
  char dir[kDosCurrentDirBytes];
  if (!DosGetCurrentDir(0, dir)) return false;
  return OemToWideStr(dir, out, kCurrentDirWideUnits) > 0;
}

bool DeleteFileWide(const char16_t* path) { return DosDeleteFile(OemPath(path), DosUseLongNames()); }

bool MakeDirWide(const char16_t* path) { return DosMakeDir(OemPath(path)); }

bool RenameFileWide(const char16_t* oldPath, const char16_t* newPath) {
  // DosRenameFile takes classicOnly, the opposite sense of DosDeleteFile's useLong, hence the
  // negation.
  return DosRenameFile(OemPath(oldPath), OemPath(newPath), !DosUseLongNames());
}

int DosOpenExWide(const char16_t* path, uint16_t mode, uint16_t action, uint16_t attributes) {
  return DosExtendedOpen(OemPath(path), mode, action, attributes, DosLfnFlags, nullptr);
}

int DosCreateWide(const char16_t* path, uint16_t attributes) {
  return DosOpenExWide(path, kCreateMode, kDosActionCreateOrTruncate, attributes);
}

int DosCreateNewWide(const char16_t* path, uint16_t attributes) {
  return DosOpenExWide(path, kCreateMode, kDosActionCreateNew, attributes);
}

int DosOpenWide(const char16_t* path, uint16_t mode) { return DosOpenRead(OemPath(path), mode); }

bool IsFileWide(const char16_t* path, uint32_t* attributes) { return DosIsFile(OemPath(path), attributes); }

bool GetAttributesWide(const char16_t* path, uint16_t* attributes) {
  return DosGetAttributes(OemPath(path), attributes);
}

bool IsDirectoryWide(const char16_t* path) { return DosIsDirectory(OemPath(path)); }

bool FindFirstWide(FindData* find, const char16_t* mask, uint16_t attributes, char16_t* name, int maximum) {
  // On failure name is left untouched.
  if (!DosFindFirst(OemPath(mask), attributes, find)) return false;
  NameOut(find, name, maximum);
  return true;
}

bool FindNextWide(FindData* find, char16_t* name, int maximum) {
  if (!DosFindNext(find)) return false;
  NameOut(find, name, maximum);
  return true;
}

void FindCloseWide(FindData* find) { DosFindClose(find); }

}  // namespace zova
