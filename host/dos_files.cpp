// Path operations: make directory, delete, rename, attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_codepage.h"
#include "host/dos_names.h"
#include "host/dos_state.h"

namespace zova {

namespace {

constexpr uint8_t kSettableAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Resolves a path for a call on files and folders; a device's name (NUL,
// CON, ...) names no file to make, delete, rename or mark.
uint16_t ResolveFilePath(DosState& s, std::string_view path, NameForm form, ResolvedPath& p) {
  if (const uint16_t err = s.names.resolve(path, form, p)) return err;
  return DosDeviceNameOf(p.name) == DosDeviceName::kNone ? kDosOk : kDosErrAccessDenied;
}

// Reads and resolves the path at DS:DX; fails the call when that goes wrong.
bool ResolveDsDx(DosState& s, RealModeRegs& r, NameForm form, ResolvedPath& p) {
  const std::optional<std::string> path = ReadDosString(s.mem, r.ds, r.dx(), kMaxDosPath);
  if (!path) {
    DosFail(r, kDosErrPathNotFound);
    return false;
  }
  if (const uint16_t err = ResolveFilePath(s, *path, form, p)) {
    DosFail(r, err);
    return false;
  }
  return true;
}

// Changes the mode of what a resolved entry names (the link's target for a
// symlink, which lies below the root). A link put in its place meanwhile is
// not followed.
uint16_t ChangeMode(DosState& s, const ResolvedPath& p, mode_t mode) {
  UniqueFd parent;
  int dir = p.dirFd.get();
  std::string name = p.host;
  if (p.entry.symlink) {
    parent = OpenBeneath(s.names.root(p.drive), ParentRel(p.entry.rel), O_PATH | O_DIRECTORY);
    if (!parent) return DosErrorOf(errno, HostCall::kFolder);
    dir = parent.get();
    name = std::string(LeafOfRel(p.entry.rel));
  }
  return fchmodat(dir, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 ? kDosOk : DosErrorOf(errno, HostCall::kFile);
}

uint16_t SetAttributes(DosState& s, const ResolvedPath& p, uint16_t attributes) {
  if (attributes & ~kSettableAttributes) return kDosErrAccessDenied;
  if (p.entry.kind == EntryKind::kDirectory) return kDosOk;  // DOS ignores read-only on folders
  if (p.entry.kind != EntryKind::kRegular) return kDosErrAccessDenied;
  // Only read-only has a host equivalent; hidden, system and archive are
  // not kept by the host's file system.
  const mode_t mode = p.entry.st.mode & 07777;
  const mode_t wanted = (attributes & kAttrReadOnly) ? mode & ~kWriteBits : mode | S_IWUSR;
  return wanted == mode ? kDosOk : ChangeMode(s, p, wanted);
}

bool SameEntry(const ResolvedPath& a, const ResolvedPath& b) {
  return a.found && b.found && a.dirRel == b.dirRel && a.host == b.host;
}

// renameat2 with RENAME_NOREPLACE: an existing target is never replaced.
int RenameNoReplace(int oldDir, const std::string& oldName, int newDir, const std::string& newName) {
  if (renameat2(oldDir, oldName.c_str(), newDir, newName.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // File systems without RENAME_NOREPLACE: check, then rename.
  HostStat st;
  if (StatAt(newDir, newName, st)) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(oldDir, oldName.c_str(), newDir, newName.c_str()) == 0 ? 0 : errno;
}

}  // namespace

uint16_t CheckWritablePath(const DosState& s, const ResolvedPath& p) {
  const std::optional<std::string>& folder = s.config.writeFolders[size_t(p.drive)];
  if (!folder) return kDosOk;
  const std::string& root = s.names.root(p.drive).path;
  const auto inside = [&](const std::string& rel) {
    const std::string hostPath = rel.empty() ? root : root == "/" ? "/" + rel : root + "/" + rel;
    std::string below;
    return !folder->empty() && RelBelowRoot(*folder, hostPath, below);
  };
  // The entry itself and, through a symlink, the file it leads to.
  const bool allowed = inside(JoinRel(p.dirRel, p.host)) && (!p.found || inside(p.entry.rel));
  return allowed ? kDosOk : kDosErrAccessDenied;
}

uint8_t AttributesOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return kAttrDirectory;
  if (!S_ISREG(mode)) return kAttrSystem;
  return uint8_t(kAttrArchive | ((mode & S_IWUSR) ? 0 : kAttrReadOnly));
}

uint8_t AttributesOf(const HostEntry& e, std::string_view hostName) {
  const uint8_t hidden = hostName.starts_with('.') ? kAttrHidden : 0;
  switch (e.kind) {
    case EntryKind::kRegular:
    case EntryKind::kDirectory:
      return uint8_t(AttributesOfMode(e.st.mode) | hidden);
    default:
      return uint8_t(kAttrSystem | hidden);
  }
}

void DosMakeDirectory(DosState& s, RealModeRegs& r, NameForm form) {
  ResolvedPath p;
  if (!ResolveDsDx(s, r, form, p)) return;
  if (p.isRoot() || p.found) return DosFail(r, kDosErrAccessDenied);
  if (const uint16_t err = CheckWritablePath(s, p)) return DosFail(r, err);
  if (mkdirat(p.dirFd.get(), p.host.c_str(), 0777) != 0) return DosFail(r, DosErrorOf(errno, HostCall::kFolder));
  s.names.cache().noteCreated(p.drive, p.dirRel, p.dirFd.get(), p.host);
  DosSucceed(r);
}

void DosDeleteFile(DosState& s, RealModeRegs& r, NameForm form) {
  ResolvedPath p;
  if (!ResolveDsDx(s, r, form, p)) return;
  if (p.isRoot()) return DosFail(r, kDosErrAccessDenied);
  if (!p.found) return DosFail(r, kDosErrFileNotFound);
  if (AttributesOf(p.entry, p.host) & (kAttrDirectory | kAttrReadOnly)) return DosFail(r, kDosErrAccessDenied);
  if (const uint16_t err = CheckWritablePath(s, p)) return DosFail(r, err);
  if (unlinkat(p.dirFd.get(), p.host.c_str(), 0) != 0) return DosFail(r, DosErrorOf(errno, HostCall::kFile));
  s.names.cache().forget(p.drive, p.dirRel);
  DosSucceed(r);
}

void DosRenameFile(DosState& s, RealModeRegs& r, NameForm form) {
  ResolvedPath from, to;
  if (!ResolveDsDx(s, r, form, from)) return;
  const std::optional<std::string> newPath = ReadDosString(s.mem, r.es, r.di(), kMaxDosPath);
  if (!newPath) return DosFail(r, kDosErrPathNotFound);
  if (const uint16_t err = ResolveFilePath(s, *newPath, form, to)) return DosFail(r, err);
  if (from.isRoot() || to.isRoot()) return DosFail(r, kDosErrAccessDenied);
  if (!from.found) return DosFail(r, kDosErrFileNotFound);
  if (from.drive != to.drive) return DosFail(r, kDosErrNotSameDevice);
  uint16_t denied = CheckWritablePath(s, from);
  if (!denied) denied = CheckWritablePath(s, to);
  if (denied) return DosFail(r, denied);
  // A new name that finds the old entry itself changes only its case.
  const bool sameEntry = SameEntry(from, to);
  if (to.found && !sameEntry) return DosFail(r, kDosErrAccessDenied);
  const std::string target = sameEntry ? OemToUtf8(to.name) : to.host;
  if (sameEntry && target == from.host) return DosSucceed(r);
  if (const int err = RenameNoReplace(from.dirFd.get(), from.host, to.dirFd.get(), target))
    return DosFail(r, DosErrorOf(err, HostCall::kFolder));
  s.names.cache().forget(from.drive, from.dirRel);
  s.names.cache().forget(to.drive, to.dirRel);
  DosSucceed(r);
}

void DosAttributes(DosState& s, RealModeRegs& r, NameForm form, uint8_t function) {
  ResolvedPath p;
  if (!ResolveDsDx(s, r, form, p)) return;
  if (function == 0) {
    if (!p.isRoot() && !p.found) return DosFail(r, kDosErrFileNotFound);
    const uint8_t attributes = p.isRoot() ? kAttrDirectory : AttributesOf(p.entry, p.host);
    r.setCx(attributes);
    r.setAx(attributes);
    return DosSucceed(r);
  }
  if (p.isRoot()) return DosFail(r, kDosErrAccessDenied);
  if (!p.found) return DosFail(r, kDosErrFileNotFound);
  if (const uint16_t err = CheckWritablePath(s, p)) return DosFail(r, err);
  DosFinish(r, SetAttributes(s, p, r.cx()));
}

}  // namespace zova
