#include "host/dos_dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "host/dos_codepage.h"
#include "host/dos_names.h"

namespace zova {

namespace {

constexpr size_t kMaxCachedFolders = 16;
constexpr int64_t kSettleNs = 1000000000;  // far longer than any file-system clock tick

// File systems that only this kernel changes, so that it sees every change
// of a folder's names; a network or stacked one may be changed elsewhere.
constexpr int64_t kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC, F2FS_SUPER_MAGIC,
};
constexpr uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Reports after which the watch no longer follows the folder.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
constexpr size_t kChangeBufferBytes = 8192;
constexpr size_t kLongestReport = sizeof(inotify_event) + NAME_MAX + 1;

int64_t NsOf(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t RealTimeNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return NsOf(now);
}

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

std::unique_ptr<DirListing> DirListing::Read(int dirFd) {
  const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const int err = errno;
    close(fd);
    errno = err;
    return nullptr;
  }
  auto listing = std::make_unique<DirListing>();
  errno = 0;
  while (const dirent* d = readdir(dir)) {
    if (!IsDotEntry(d->d_name)) listing->insert(EntryOf(d->d_name));
    errno = 0;
  }
  const int err = errno;
  closedir(dir);
  if (err != 0) {
    errno = err;
    return nullptr;
  }
  listing->sortEntries();
  return listing;
}

DirEntry DirListing::EntryOf(std::string host) {
  OemName oem = HostNameToOem(host);
  DirEntry e{std::move(host), std::move(oem.bytes), {}, oem.lossless};
  e.key = OemFold(e.longName);
  return e;
}

void DirListing::insert(DirEntry e) {
  KeyOwners& owners = byKey_[e.key];
  std::string& owner = e.lossless ? owners.lossless : owners.lossy;
  if (owner.empty() || e.host < owner) owner = e.host;
  if (!entries_.empty() && e.host < entries_.back().host) sorted_ = false;
  entries_.push_back(std::move(e));
  aliasesValid_ = false;
}

bool DirListing::holds(const DirEntry& e) const {
  const auto it = byKey_.find(e.key);
  if (it == byKey_.end()) return false;
  if (it->second.lossless == e.host || it->second.lossy == e.host) return true;
  // Another name of the same key comes first: only the entries tell.
  return std::any_of(entries_.begin(), entries_.end(), [&e](const DirEntry& d) { return d.host == e.host; });
}

void DirListing::add(std::string_view host) {
  DirEntry e = EntryOf(std::string(host));
  if (!holds(e)) insert(std::move(e));
}

std::string DirListing::ownerOf(const std::string& key, bool lossless) const {
  std::string owner;
  for (const DirEntry& e : entries_)
    if (e.key == key && e.lossless == lossless && (owner.empty() || e.host < owner)) owner = e.host;
  return owner;
}

void DirListing::remove(std::string_view host) {
  const auto at = std::find_if(entries_.begin(), entries_.end(), [host](const DirEntry& e) { return e.host == host; });
  if (at == entries_.end()) return;
  const std::string key = at->key;
  const bool lossless = at->lossless;
  entries_.erase(at);
  KeyOwners& owners = byKey_[key];
  std::string& owner = lossless ? owners.lossless : owners.lossy;
  if (owner == host) owner = ownerOf(key, lossless);
  if (owners.lossless.empty() && owners.lossy.empty()) byKey_.erase(key);
  aliasesValid_ = false;
}

void DirListing::sortEntries() {
  if (sorted_) return;
  std::sort(entries_.begin(), entries_.end(), [](const DirEntry& a, const DirEntry& b) { return a.host < b.host; });
  sorted_ = true;
}

void DirListing::computeAliases() {
  if (aliasesValid_) return;
  sortEntries();
  aliases_.assign(entries_.size(), std::string());
  byAlias_.clear();
  // Upper-case names that are 8.3 already are never given to another entry.
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const DirEntry& e = entries_[i];
    if (!IsValidShortName(e.key)) continue;
    taken.insert(e.key);
    if (e.lossless && byKey_[e.key].lossless == e.host) aliases_[i] = e.key;
  }
  std::unordered_map<std::string, uint32_t> nextTail;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!aliases_[i].empty()) continue;
    const ShortBasis basis = MakeShortBasis(entries_[i].longName);
    uint32_t& n = nextTail.try_emplace(basis.base + "." + basis.ext, 1).first->second;
    for (std::string alias; !(alias = NumericTailAlias(basis, n)).empty();) {
      ++n;
      if (taken.insert(alias).second) {
        aliases_[i] = std::move(alias);
        break;
      }
    }
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!aliases_[i].empty()) byAlias_.emplace(aliases_[i], i);
  aliasesValid_ = true;
}

const std::string* DirListing::findLong(std::string_view folded) {
  const auto it = byKey_.find(std::string(folded));
  if (it != byKey_.end() && !it->second.lossless.empty()) return &it->second.lossless;
  if (folded.find('~') != std::string_view::npos) {
    computeAliases();
    const auto a = byAlias_.find(std::string(folded));
    if (a != byAlias_.end()) return &entries_[a->second].host;
  }
  if (it != byKey_.end() && !it->second.lossy.empty()) return &it->second.lossy;
  return nullptr;
}

const std::string* DirListing::findShort(std::string_view upper) {
  // An upper-case 8.3 name without a tilde can only be an entry's own alias.
  const auto it = byKey_.find(std::string(upper));
  if (it != byKey_.end() && !it->second.lossless.empty()) return &it->second.lossless;
  if (upper.find('~') == std::string_view::npos) return nullptr;
  computeAliases();
  const auto a = byAlias_.find(std::string(upper));
  return a == byAlias_.end() ? nullptr : &entries_[a->second].host;
}

const DirEntry& DirListing::entry(size_t i) {
  sortEntries();
  return entries_[i];
}

const std::string& DirListing::alias(size_t i) {
  computeAliases();
  return aliases_[i];
}

std::string DirListing::aliasOf(std::string_view host) {
  computeAliases();
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), host,
                                   [](const DirEntry& e, std::string_view h) { return e.host < h; });
  return it != entries_.end() && it->host == host ? aliases_[size_t(it - entries_.begin())] : std::string();
}

bool DirCache::Stamp::operator==(const Stamp& o) const {
  return dev == o.dev && ino == o.ino && NsOf(mtime) == NsOf(o.mtime) && NsOf(ctime) == NsOf(o.ctime);
}

bool DirCache::StampOf(int dirFd, Stamp& stamp) {
  HostStat st;
  if (!StatAt(dirFd, {}, st)) return false;
  stamp = Stamp{st.dev, st.ino, st.mtime, st.ctime};
  return true;
}

DirCache::Slot* DirCache::find(int drive, std::string_view rel) {
  for (Slot& s : slots_)
    if (s.drive == drive && s.rel == rel) return &s;
  return nullptr;
}

int DirCache::watchFolder(int dirFd) {
  struct statfs fs {};
  if (changesFailed_ || fstatfs(dirFd, &fs) != 0 ||
      std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), int64_t(fs.f_type)) ==
          std::end(kLocalFileSystems))
    return -1;
  if (!changes_) {
    changes_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!changes_) {
      changesFailed_ = true;
      return -1;
    }
  }
  // The kernel takes a path; the descriptor's own stands for the folder.
  const std::string path = "/proc/self/fd/" + std::to_string(dirFd);
  return inotify_add_watch(changes_.get(), path.c_str(), kWatchedChanges);
}

void DirCache::release(Slot& slot) {
  slot.listing.reset();
  if (slot.watch < 0) return;
  const int watch = std::exchange(slot.watch, -1);
  // Slots of the same folder (through another drive or path) share a watch.
  if (std::none_of(slots_.begin(), slots_.end(), [watch](const Slot& s) { return s.watch == watch; }))
    inotify_rm_watch(changes_.get(), watch);
}

void DirCache::applyChange(Slot& slot, uint32_t mask, std::string_view name, int watch, int dirFd,
                           std::string_view& absent) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) {
    // An exchange may report a name's arrival before its departure: then
    // only the folder knows whether it is there.
    if ((mask & IN_MOVED_TO) && slot.watch == watch && name == absent) absent = {};
    slot.listing->add(name);
  } else if (mask & IN_DELETE) {
    slot.listing->remove(name);
  } else if (mask & IN_MOVED_FROM) {
    // A name that moved away may have another entry under it now (an
    // exchange), which no report tells: the folder says.
    HostStat st;
    if (slot.watch != watch || dirFd < 0) {
      release(slot);
    } else if (!absent.empty() && name == absent) {
      // Missing just now, and no exchange brought it back: gone (a later
      // report that brings it back comes after this one).
      slot.listing->remove(name);
    } else if (StatAt(dirFd, name, st)) {
      slot.listing->add(name);
    } else if (errno == ENOENT) {
      slot.listing->remove(name);
    } else {
      release(slot);
    }
  }
}

bool DirCache::catchUp(int watch, int dirFd, std::string_view absent) {
  alignas(inotify_event) char buffer[kChangeBufferBytes];
  for (;;) {
    const ssize_t n = read(changes_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {
      // The reports cannot be trusted from here on.
      for (Slot& s : slots_)
        if (s.watch >= 0) release(s);
      changes_.reset();
      changesFailed_ = true;
      return false;
    }
    // The kernel hands over every report that fits: with room left for the
    // longest, there were no more.
    const bool all = size_t(n) + kLongestReport <= sizeof buffer;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + e->len);
      const std::string_view name(e->name, e->len ? std::strlen(e->name) : 0);
      for (Slot& s : slots_) {
        if (s.watch < 0 || !s.listing) continue;
        if (e->mask & IN_Q_OVERFLOW) {
          release(s);
        } else if (s.watch == e->wd) {
          if (e->mask & kFolderGone)
            release(s);
          else
            applyChange(s, e->mask, name, watch, dirFd, absent);
        }
      }
    }
    if (all) return true;
  }
}

DirListing* DirCache::get(int drive, std::string_view rel, int dirFd, std::string_view absent) {
  Stamp now;
  if (!StampOf(dirFd, now)) return nullptr;
  Slot* slot = find(drive, rel);
  if (slot && slot->listing) {
    // A watch counts only for the folder it was made for: the path may lead
    // to another one now.
    const bool sameFolder = slot->stamp.dev == now.dev && slot->stamp.ino == now.ino;
    if (slot->watch >= 0 && sameFolder && catchUp(slot->watch, dirFd, absent) && slot->listing) {
      slot->lastUse = ++uses_;
      return slot->listing.get();
    }
    if (slot->watch < 0 && slot->settled && slot->stamp == now) {
      slot->lastUse = ++uses_;
      return slot->listing.get();
    }
  }
  if (!slot) {
    if (slots_.size() < kMaxCachedFolders) {
      slot = &slots_.emplace_back();
    } else {
      slot = &*std::min_element(slots_.begin(), slots_.end(),
                                [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
    }
    slot->drive = drive;
    slot->rel = std::string(rel);
  }
  release(*slot);
  // Watched before it is read: a change after the read is then reported.
  slot->watch = watchFolder(dirFd);
  const int64_t readAt = RealTimeNs();
  std::unique_ptr<DirListing> listing = DirListing::Read(dirFd);
  if (!listing) {
    const int err = errno;
    release(*slot);
    errno = err;
    return nullptr;
  }
  slot->stamp = now;
  slot->settled = readAt - std::max(NsOf(now.mtime), NsOf(now.ctime)) > kSettleNs;
  slot->listing = std::move(listing);
  slot->lastUse = ++uses_;
  return slot->listing.get();
}

void DirCache::noteCreated(int drive, std::string_view rel, int dirFd, std::string_view host) {
  Slot* slot = find(drive, rel);
  if (!slot || !slot->listing) return;
  Stamp now;
  if (!StampOf(dirFd, now)) {
    forget(drive, rel);
    return;
  }
  slot->listing->add(host);
  slot->stamp = now;
  slot->settled = true;
}

void DirCache::forget(int drive, std::string_view rel) {
  if (Slot* slot = find(drive, rel)) {
    release(*slot);
    slot->drive = -1;
    slot->rel.clear();
  }
}

}  // namespace zova
