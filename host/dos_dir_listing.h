#pragma once
// One host folder as DOS sees it: every entry with its long name in the code
// page and its 8.3 alias. The aliases depend only on the folder's names, so
// the same listing always gives the same aliases:
//  - a name whose upper-case form is a valid 8.3 name is its own alias (the
//    first such name in byte order, when several differ only in case);
//  - every other name gets BASE~n.EXT, n counting up from 1 in byte order of
//    the names, skipping every alias and upper-case name already present.
// Aliases are worked out only when asked for, so creating many files in a big
// folder costs no more than looking their names up.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dos_host_fs.h"

namespace zova {

struct DirEntry {
  std::string host;      // the name on the host
  std::string longName;  // as DOS shows it (code page, "_" for what it lacks)
  std::string key;       // longName folded to upper case, for lookups
  bool lossless = true;  // longName converts back to host exactly
};

class DirListing {
 public:
  // Reads the folder open at dirFd (any descriptor of it). Null with errno.
  static std::unique_ptr<DirListing> Read(int dirFd);

  // A name that is now in the folder, or no longer is; either is a no-op
  // when the listing says so already. Adding costs a look-up of the name,
  // so creating many files in a big folder stays cheap.
  void add(std::string_view host);
  void remove(std::string_view host);

  // The host name that a long-name call means by `folded` (an upper-case
  // folded component): a long name, else an alias, else a long name that
  // lost characters to "_". Null when none.
  const std::string* findLong(std::string_view folded);
  // The host name that a classic call means by an upper-case 8.3 name.
  const std::string* findShort(std::string_view upper);

  // Entries in byte order of their host names, with their aliases (empty when
  // the numeric tails ran out).
  size_t size() const { return entries_.size(); }
  const DirEntry& entry(size_t i);
  const std::string& alias(size_t i);
  // The alias of a host name in this folder, or empty.
  std::string aliasOf(std::string_view host);

 private:
  struct KeyOwners {
    std::string lossless;  // the first host name in byte order with this key
    std::string lossy;
  };

  static DirEntry EntryOf(std::string host);
  void insert(DirEntry e);
  // Whether the entry's host name is in the listing; a look-up of its key
  // unless a name of another case shares the key.
  bool holds(const DirEntry& e) const;
  void sortEntries();
  void computeAliases();
  // The first host name in byte order with the key and that losslessness.
  std::string ownerOf(const std::string& key, bool lossless) const;

  std::vector<DirEntry> entries_;
  bool sorted_ = true;
  std::unordered_map<std::string, KeyOwners> byKey_;
  bool aliasesValid_ = false;
  std::vector<std::string> aliases_;
  std::unordered_map<std::string, size_t> byAlias_;
};

// The listings of the folders used lately. On a local file system the
// kernel reports every change of a kept folder's names (inotify), and the
// listing follows them; elsewhere it is checked against the folder's change
// times on every use.
class DirCache {
 public:
  // The listing of the folder rel of a drive, open at dirFd. Null with errno.
  // absent: a host name the caller has just found missing there (a report
  // that it moved away needs no look-up then).
  DirListing* get(int drive, std::string_view rel, int dirFd, std::string_view absent = {});
  // This process created `host` in the folder: the listing (if kept) is
  // brought up to date instead of being read again.
  void noteCreated(int drive, std::string_view rel, int dirFd, std::string_view host);
  void forget(int drive, std::string_view rel);

 private:
  struct Stamp {
    uint64_t dev = 0, ino = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp& o) const;
  };
  struct Slot {
    int drive = -1;
    std::string rel;
    Stamp stamp;
    // A listing read in the same moment as the folder's last change may miss
    // a change made in the same clock tick; it is read again until that
    // moment has passed, unless this process made the last change itself.
    bool settled = false;
    uint64_t lastUse = 0;
    std::unique_ptr<DirListing> listing;
    int watch = -1;  // the kernel's watch of the folder's names, or none
  };

  static bool StampOf(int dirFd, Stamp& stamp);
  Slot* find(int drive, std::string_view rel);
  // A watch of the folder at dirFd when its changes all reach the kernel
  // of this machine; -1 otherwise.
  int watchFolder(int dirFd);
  // Drops the listing and the watch of a slot.
  void release(Slot& slot);
  // Brings the watched listings up to date with what the kernel reported;
  // names that moved away in the folder at dirFd (of watch) are looked up
  // there, but for absent. False when the reports could not be read: no
  // watch counts then.
  bool catchUp(int watch, int dirFd, std::string_view absent);
  void applyChange(Slot& slot, uint32_t mask, std::string_view name, int watch, int dirFd, std::string_view& absent);

  std::vector<Slot> slots_;
  uint64_t uses_ = 0;
  UniqueFd changes_;  // the inotify instance
  bool changesFailed_ = false;
};

}  // namespace zova
