/*
 * Opens and describes host files by paths relative to a drive's root, one folder at a time and
 * without following links on the way. StatAt reads the raw facts and EntryOfStat turns them into
 * the entry DOS sees. For a symlink that takes a second round: the target is resolved to a
 * canonical path, RelBelowRoot strips the root from it or rejects it, and OpenBeneath walks to its
 * parent so that the target can be examined there.
 */
#include "host/dos_host_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace zova {

namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

timespec TimespecOf(const statx_timestamp& t) { return timespec{time_t(t.tv_sec), long(t.tv_nsec)}; }

}  // namespace

std::optional<std::string> RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool RelBelowRoot(std::string_view root, std::string_view path, std::string& rel) {
  // "/" already ends in the separator that the general case looks for behind the root, so "/usr"
  // would be refused there.
  if (root == "/") {
    rel = std::string(path.substr(1));
    return true;
  }
  if (!path.starts_with(root)) return false;
  if (path.size() == root.size()) {
    rel.clear();
    return true;
  }
  // A common prefix is not enough: "/srv/dosbox" starts with "/srv/dos" but is a sibling of it.
  if (path[root.size()] != '/') return false;
  rel = std::string(path.substr(root.size() + 1));
  return true;
}

namespace {

// Where a symlink at linkRel leads, checked to stay below the root.
bool ResolveLink(const DriveRoot& root, std::string_view linkRel, std::string& targetRel) {
  const std::string full = root.path == "/" ? "/" + std::string(linkRel) : root.path + "/" + std::string(linkRel);
  const std::optional<std::string> real = RealPath(full);
  return real && RelBelowRoot(root.path, *real, targetRel);
}

}  // namespace

void UniqueFd::reset(int fd) {
  // 0 is a valid descriptor; -1 marks an empty holder. Passing in the descriptor already held
  // would close it and keep its number.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

bool StatAt(int dirFd, std::string_view name, HostStat& out) {
  struct statx sx {};
  const std::string n(name);
  // With an empty name, AT_EMPTY_PATH makes statx describe dirFd itself.
  const int flags = AT_SYMLINK_NOFOLLOW | (n.empty() ? AT_EMPTY_PATH : 0);
  if (statx(dirFd, n.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  out.mode = sx.stx_mode;
  out.size = sx.stx_size;
  out.dev = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  out.ino = sx.stx_ino;
  out.nlink = sx.stx_nlink;
  out.atime = TimespecOf(sx.stx_atime);
  out.mtime = TimespecOf(sx.stx_mtime);
  out.ctime = TimespecOf(sx.stx_ctime);
  out.btime = (sx.stx_mask & STATX_BTIME) ? TimespecOf(sx.stx_btime) : out.mtime;
  return true;
}

std::string JoinRel(std::string_view dir, std::string_view name) {
  // An empty dir stands for the root. A leading "/" would give an empty first component, which
  // OpenBeneath rejects.
  if (dir.empty()) return std::string(name);
  std::string rel(dir);
  rel += '/';
  rel += name;
  return rel;
}

std::string_view ParentRel(std::string_view rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
}

std::string_view LeafOfRel(std::string_view rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

UniqueFd OpenBeneath(const DriveRoot& root, std::string_view rel, int flags) {
  // Opens the root folder anew, so the caller gets a descriptor with its own flags and may close
  // it without touching the drive's.
  if (rel.empty()) return UniqueFd(openat(root.fd.get(), ".", flags | O_CLOEXEC));
  // Owns the folder that dir points to. It is replaced only after the next component has been
  // opened relative to it.
  UniqueFd held;
  int dir = root.fd.get();
  for (size_t start = 0;;) {
    const size_t slash = rel.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string part(rel.substr(start, last ? std::string_view::npos : slash - start));
    if (part.empty() || part == "." || part == "..") {
      errno = ENOENT;
      return UniqueFd();
    }
    // For "a/b/c", a and b are opened as bare folders and c with the caller's flags. A symlink in
    // a middle step makes the open fail.
    UniqueFd next(openat(dir, part.c_str(), (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC));
    if (!next || last) return next;
    held = std::move(next);
    dir = held.get();
    start = slash + 1;
  }
}

bool StatEntry(const DriveRoot& root, int dirFd, std::string_view dirRel, std::string_view name, HostEntry& out) {
  HostStat st;
  if (!StatAt(dirFd, name, st)) return false;
  EntryOfStat(root, dirRel, name, st, out);
  return true;
}

void EntryOfStat(const DriveRoot& root, std::string_view dirRel, std::string_view name, const HostStat& st,
                 HostEntry& out) {
  out.st = st;
  out.rel = JoinRel(dirRel, name);
  out.symlink = S_ISLNK(out.st.mode);
  if (!out.symlink) {
    out.kind = KindOf(out.st.mode);
    return;
  }
  // Set first, so that each early return below leaves a broken entry with the link's own stat and
  // path.
  out.kind = EntryKind::kBroken;
  std::string target;
  if (!ResolveLink(root, out.rel, target)) return;
  UniqueFd parent = OpenBeneath(root, ParentRel(target), O_PATH | O_DIRECTORY);
  HostStat to;
  // An empty target means that the link leads to the root itself; the empty leaf then makes StatAt
  // describe the opened folder.
  const std::string_view leaf = target.empty() ? std::string_view() : LeafOfRel(target);
  // The target was resolved already, so a link found here means that the folder changed in
  // between.
  if (!parent || !StatAt(parent.get(), leaf, to) || S_ISLNK(to.mode)) return;
  out.kind = KindOf(to.mode);
  out.st = to;
  out.rel = std::move(target);
}

}  // namespace zova
