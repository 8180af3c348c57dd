/*
 * Tells files apart by what stat reports rather than by name, and searches the read-only list with
 * that.
 */
#include "host/file_identity.h"

#include <sys/stat.h>

#include <algorithm>

namespace zova {

namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
  return S_ISBLK(st.st_mode) ? FileIdentity{uint64_t(st.st_rdev), 0} : FileIdentity{uint64_t(st.st_dev), st.st_ino};
}

}  // namespace

bool IdentityOf(int fd, FileIdentity& out) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  out = IdentityOfStat(st);
  return true;
}

bool IdentityOfPath(const std::string& path, FileIdentity& out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  out = IdentityOfStat(st);
  return true;
}

bool ReadOnlyFiles::contains(const FileIdentity& file) const {
  return std::find(files_.begin(), files_.end(), file) != files_.end();
}

bool ReadOnlyFiles::holds(int fd) const {
  // With an empty list the descriptor isn't examined, so even a bad one gives false here.
  if (files_.empty()) return false;
  FileIdentity file;
  // A failed fstat counts as held, so an unidentified file is treated as read-only.
  return !IdentityOf(fd, file) || contains(file);
}

}  // namespace zova
