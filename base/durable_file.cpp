#include "base/durable_file.h"

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/strings.h"

namespace zova {

namespace {

constexpr char16_t kTemporarySuffix[] = u".~t0";
constexpr int kSuffixDigit = 3;
constexpr int kTemporaryTries = 10;
constexpr int kSuffixUnits = 4;

}  // namespace

bool DurableFile::Create(const char16_t* path) {
  Abandon();
  const int n = WStrLenMax(path, kDurablePathUnits - 1);
  if (n == 0 || n + kSuffixUnits >= kDurablePathUnits) return false;
  WStrLCopy(path_, path, kDurablePathUnits - 1);
  for (int i = 0; i < kTemporaryTries; ++i) {
    WStrLCopy(temporary_, path, kDurablePathUnits - 1);
    WStrLCopy(temporary_ + n, kTemporarySuffix, kSuffixUnits);
    temporary_[n + kSuffixDigit] = char16_t(u'0' + i);
    // A file that is there already is never taken.
    const int h = DosCreateNewWide(temporary_, 0);
    if (h == kDosNoHandle) continue;
    handle_ = uint16_t(h);
    open_ = true;
    return true;
  }
  temporary_[0] = 0;
  return false;
}

bool DurableFile::Commit() {
  if (!open_) return false;
  bool ok = DosCommitHandle(handle_);
  ok = DosCloseHandle(handle_) && ok;
  open_ = false;
  if (ok && !RenameFileWide(temporary_, path_)) {
    // DOS renames over no file: the old one goes first.
    ok = IsFileWide(path_, nullptr) && DeleteFileWide(path_);
    if (ok && !RenameFileWide(temporary_, path_)) {
      // The old file is gone: the temporary one is the only copy, it stays.
      temporary_[0] = 0;
      return false;
    }
  }
  if (!ok) DeleteFileWide(temporary_);
  temporary_[0] = 0;
  return ok;
}

void DurableFile::Abandon() {
  if (open_) DosCloseHandle(handle_);
  open_ = false;
  if (temporary_[0]) DeleteFileWide(temporary_);
  temporary_[0] = 0;
}

}  // namespace zova
