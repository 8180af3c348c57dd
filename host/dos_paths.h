#pragma once
// DOS paths over the drive folders: drive letters, the current folder of each
// drive, "." and "..", and the lookup of each component in its host folder
// (case-insensitive, through 8.3 aliases). A path never leaves the folder of
// its drive: ".." stops at the drive's root, and symlinks count only when
// their target lies below it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_dir_listing.h"
#include "host/dos_host_fs.h"
#include "host/dos_services.h"

namespace zova {

// Classic calls know only 8.3 names (and never cut a longer one down to
// 8.3, which could name another file); long-name calls take both.
enum class NameForm : uint8_t { kShort, kLong };

struct ResolvedPath {
  int drive = 0;
  std::string dirRel;  // canonical folder that holds the last component
  UniqueFd dirFd;      // O_PATH descriptor of that folder
  std::string name;    // the last component as given, normalised for the form; empty for the root
  std::string host;    // its host name: the entry's when found, else the name to create
  bool found = false;
  HostEntry entry;  // valid when found
  bool isRoot() const { return name.empty(); }
};

// 7160h forms.
enum class PathForm : uint8_t { kAsGiven = 0, kShort = 1, kLong = 2 };

class DosNamespace {
 public:
  explicit DosNamespace(const DosConfig& config);

  bool mapped(int drive) const { return drive >= 0 && drive < kDrives && drives_[drive].has_value(); }
  // A drive that lies on a disk: present, but with no file system DOS knows.
  bool onDisk(int drive) const { return drive >= 0 && drive < kDrives && (onDiskMask_ >> drive & 1); }
  uint32_t mappedMask() const;
  int currentDrive() const { return currentDrive_; }
  const DriveRoot& root(int drive) const { return drives_[drive]->root; }

  // Resolves the folders of a path and looks its last component up.
  uint16_t resolve(std::string_view dosPath, NameForm form, ResolvedPath& out);
  // Looks one name (no separator, "." or "..") up in the folder another
  // resolution found, without walking there again; out has no descriptor.
  uint16_t resolveIn(const ResolvedPath& folder, std::string_view leaf, NameForm form, ResolvedPath& out);
  // The same for a search: the last component is returned as `mask` (bytes
  // as given) instead of being looked up.
  uint16_t resolveMask(std::string_view dosPath, NameForm form, ResolvedPath& out, std::string& mask);

  DirListing* listing(int drive, std::string_view rel, int dirFd) { return cache_.get(drive, rel, dirFd); }
  DirCache& cache() { return cache_; }

  // The current folder of a drive without drive and leading backslash, in
  // aliases (kShort) or long names.
  uint16_t currentDir(int drive, NameForm form, std::string& out);
  // "X:\..." for a path, every component as given, as alias or as long name.
  uint16_t fullPath(std::string_view dosPath, PathForm form, std::string& out);
  // Host folder of the current folder of the current drive.
  std::string currentHostDir() const;

 private:
  static constexpr int kDrives = 26;

  struct Component {
    std::string text;  // DOS bytes, or a host name taken from the current folder
    bool fromHost = false;
  };
  struct Drive {
    DriveRoot root;
    std::vector<std::string> cwd;  // host names from the root down
  };
  struct Lexical {
    int drive = 0;
    std::vector<Component> parts;
    bool trailingSeparator = false;
  };

  uint16_t lexical(std::string_view dosPath, Lexical& out) const;
  // Looks one component up in a folder: `name` gets its normalised DOS form,
  // `host` the host name of the entry it stands for (empty when none), and
  // `known` the entry's statx when the look-up made one.
  uint16_t match(int drive, int dirFd, std::string_view dirRel, const Component& c, NameForm form, std::string& name,
                 std::string& host, std::optional<HostStat>* known = nullptr);
  // Looks the last component up in out's folder (drive and dirRel set).
  uint16_t lookUpLast(int dirFd, const Component& last, NameForm form, bool trailingSeparator, ResolvedPath& out);
  // Follows the folders of parts[0, count) from the root.
  uint16_t walk(const Lexical& lex, size_t count, NameForm form, ResolvedPath& out);

  std::array<std::optional<Drive>, kDrives> drives_;
  int currentDrive_ = 0;
  uint32_t onDiskMask_ = 0;
  DirCache cache_;
};

}  // namespace zova
