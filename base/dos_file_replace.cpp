/*
 * Converts the UTF-16 paths of a file replacement to code-page strings and passes them to the host
 * layer, where 0 means success. A name that does not convert or fit ends the preparation before
 * the host is asked.
 */
#include "base/dos_file_replace.h"

#include "base/codepage_convert.h"
#include "base/dos_call.h"
#include "base/dos_wide.h"

namespace zova {
namespace {

// The code-page bytes of a path; false when it does not fit.
bool Oem(const char16_t* path, std::string& out) {
  char bytes[kDosWidePathBytes + 1] = {};
  const int n = WideToOem(path, bytes, kDosWidePathBytes);
  // A count equal to the limit is refused too, so accepted paths have at most kDosWidePathBytes -
  // 1 bytes.
  if (n < 0 || n >= kDosWidePathBytes) return false;
  out.assign(bytes, size_t(n));
  return true;
}

}  // namespace

bool PrepareFileReplaceWide(const char16_t* target, const std::vector<std::u16string>& temporaries,
                            const char16_t* backup, FileReplace& out) {
  FileReplaceNames names;
  names.longNames = DosUseLongNames();
  if (!Oem(target, names.target)) return false;
  for (const std::u16string& t : temporaries) {
    std::string bytes;
    if (!Oem(t.c_str(), bytes)) return false;
    names.temporaries.push_back(std::move(bytes));
  }
  // A null or empty backup is allowed and leaves names.backup empty.
  if (backup && backup[0] && !Oem(backup, names.backup)) return false;
  return HostPrepareFileReplace(names, out) == 0;
}

}  // namespace zova
