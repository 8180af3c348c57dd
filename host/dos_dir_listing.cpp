#include "host/dos_dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "host/dos_codepage.h"
#include "host/dos_names.h"

namespace zova {

namespace {

constexpr size_t kMaxCachedFolders = 16;
constexpr int64_t kSettleNs = 1000000000;  // far longer than any file-system clock tick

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
    if (!IsDotEntry(d->d_name)) listing->insert(d->d_name);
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

void DirListing::insert(std::string host) {
  OemName oem = HostNameToOem(host);
  DirEntry e{std::move(host), std::move(oem.bytes), {}, oem.lossless};
  e.key = OemFold(e.longName);
  KeyOwners& owners = byKey_[e.key];
  std::string& owner = e.lossless ? owners.lossless : owners.lossy;
  if (owner.empty() || e.host < owner) owner = e.host;
  if (!entries_.empty() && e.host < entries_.back().host) sorted_ = false;
  entries_.push_back(std::move(e));
  aliasesValid_ = false;
}

void DirListing::add(std::string_view host) { insert(std::string(host)); }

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

DirListing* DirCache::get(int drive, std::string_view rel, int dirFd) {
  Stamp now;
  if (!StampOf(dirFd, now)) return nullptr;
  Slot* slot = find(drive, rel);
  if (slot && slot->settled && slot->stamp == now) {
    slot->lastUse = ++uses_;
    return slot->listing.get();
  }
  const int64_t readAt = RealTimeNs();
  std::unique_ptr<DirListing> listing = DirListing::Read(dirFd);
  if (!listing) return nullptr;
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
  slot->stamp = now;
  slot->settled = readAt - std::max(NsOf(now.mtime), NsOf(now.ctime)) > kSettleNs;
  slot->listing = std::move(listing);
  slot->lastUse = ++uses_;
  return slot->listing.get();
}

void DirCache::noteCreated(int drive, std::string_view rel, int dirFd, std::string_view host) {
  Slot* slot = find(drive, rel);
  if (!slot) return;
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
    slot->drive = -1;
    slot->rel.clear();
    slot->listing.reset();
  }
}

}  // namespace zova
