#pragma once
// Which file an open descriptor is, whatever name reached it: a hard link, a
// symlinked folder or a second drive letter all lead to the same identity.
#include <cstdint>
#include <string>
#include <vector>

namespace zova {

// A file by its file system's device and its inode; a block device by the
// device it stands for (inode 0, which no file has).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// False with errno set when the descriptor cannot be examined.
bool IdentityOf(int fd, FileIdentity& out);
// The same for the file a host path leads to (symbolic links followed).
bool IdentityOfPath(const std::string& path, FileIdentity& out);

// The files attached read-only: no service opens one of them for writing.
class ReadOnlyFiles {
 public:
  void add(const FileIdentity& file) { files_.push_back(file); }
  bool contains(const FileIdentity& file) const;
  // Whether an open descriptor is one of them; true when it cannot be told.
  bool holds(int fd) const;

 private:
  std::vector<FileIdentity> files_;
};

}  // namespace zova
