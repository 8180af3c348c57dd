#pragma once
// The host side of DOS paths: folders below a drive's root are named by
// canonical relative paths (host names joined by "/", no symlinks, no ".."),
// opened one component at a time without following links, so that nothing
// outside the root is ever reached. Symlinks are followed only by resolving
// them and checking that the target stays below the root.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zova {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct HostStat {
  mode_t mode = 0;
  uint64_t size = 0;
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t nlink = 0;
  timespec atime{}, mtime{}, ctime{};
  timespec btime{};  // creation; the write time when the file system keeps none
};

// statx of a name in a folder (or of the descriptor itself for an empty
// name), never following a final symlink. False with errno set.
bool StatAt(int dirFd, std::string_view name, HostStat& out);

std::string JoinRel(std::string_view dir, std::string_view name);
std::string_view ParentRel(std::string_view rel);
std::string_view LeafOfRel(std::string_view rel);

// The canonical form of a host path (all symlinks resolved), or none.
std::optional<std::string> RealPath(const std::string& path);

// The relative path of a canonical host path below a canonical root, or
// false when it lies outside.
bool RelBelowRoot(std::string_view root, std::string_view path, std::string& rel);

struct DriveRoot {
  std::string path;  // canonical host folder
  UniqueFd fd;       // O_PATH descriptor of it
};

// Opens rel below the root without following any symlink; `flags` apply to
// the last step (O_PATH | O_DIRECTORY for a folder to work in). Invalid with
// errno set on failure.
UniqueFd OpenBeneath(const DriveRoot& root, std::string_view rel, int flags);

enum class EntryKind : uint8_t { kRegular, kDirectory, kOther, kBroken };

// A folder entry as DOS sees it: symlinks are looked through to a target
// below the root; a dangling link, a loop or a target outside is kBroken.
struct HostEntry {
  EntryKind kind = EntryKind::kBroken;
  bool symlink = false;
  HostStat st;      // of the target
  std::string rel;  // canonical path of the target (of the entry itself when not a link)
};

// False with errno when the name does not exist in the folder.
bool StatEntry(const DriveRoot& root, int dirFd, std::string_view dirRel, std::string_view name, HostEntry& out);
// The same from the name's own statx, already made.
void EntryOfStat(const DriveRoot& root, std::string_view dirRel, std::string_view name, const HostStat& st,
                 HostEntry& out);

}  // namespace zova
