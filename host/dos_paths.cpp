/*
 * Turns DOS path strings into host names and open folder descriptors, with a DOS error code as the
 * result. lexical first works on the text alone: it picks the drive, puts that drive's current
 * folder in front of a relative path and folds "." and ".." away. walk then opens the folders one
 * by one from the drive's root, with match finding the host entry for each component. The drive
 * table is filled by the constructor and only read afterwards, while folder listings come from a
 * cache shared by the lookups.
 */
#include "host/dos_paths.h"

#include <fcntl.h>

#include <cerrno>

#include "host/dos_codepage.h"
#include "host/dos_errors.h"
#include "host/dos_names.h"

namespace zova {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "a/b" gives {"a", "b"}, and an empty string, which is the root itself, gives no parts. The min
// turns a failed find into the end of the text, so start then lands past it and the loop ends.
std::vector<std::string> SplitRel(std::string_view rel) {
  std::vector<std::string> parts;
  for (size_t start = 0; start < rel.size();) {
    const size_t slash = std::min(rel.find('/', start), rel.size());
    parts.emplace_back(rel.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

// A folder that can't be resolved or opened leaves its drive unmapped instead of failing the
// construction; later calls report that as an error code.
DosNamespace::DosNamespace(const DosConfig& config) : currentDrive_(config.currentDrive) {
  for (int d = 0; d < kDrives; ++d) {
    // Set before the folder is looked at, so the bit doesn't depend on a mapping. It decides which
    // error an unmapped drive gives.
    if (config.absoluteDrives[d]) onDiskMask_ |= 1u << d;
    if (!config.drives[d]) continue;
    std::optional<std::string> real = RealPath(*config.drives[d]);
    if (!real) continue;
    UniqueFd fd(open(real->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) continue;
    drives_[d] = Drive{DriveRoot{std::move(*real), std::move(fd)}, {}};
  }
  if (!mapped(currentDrive_) || config.currentDirHost.empty()) return;
  std::string rel;
  // Both paths have been through RealPath, so links in either can't spoil the comparison. If the
  // folder doesn't resolve or lies elsewhere, cwd stays empty, which means the drive's root.
  if (std::optional<std::string> cwd = RealPath(config.currentDirHost);
      cwd && RelBelowRoot(drives_[currentDrive_]->root.path, *cwd, rel))
    drives_[currentDrive_]->cwd = SplitRel(rel);
}

// Bit 0 is A:, so C: alone gives 4.
uint32_t DosNamespace::mappedMask() const {
  uint32_t mask = 0;
  for (int d = 0; d < kDrives; ++d)
    if (mapped(d)) mask |= 1u << d;
  return mask;
}

std::string DosNamespace::currentHostDir() const {
  if (!mapped(currentDrive_)) return {};
  std::string path = drives_[currentDrive_]->root.path;
  for (const std::string& part : drives_[currentDrive_]->cwd) {
    // The root may be "/" itself, which already ends in a separator.
    if (path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

// No host folder is read here, so "missing\..\a.txt" is simply "a.txt", and ".." after a link
// removes the link's name rather than going to the parent of its target.
uint16_t DosNamespace::lexical(std::string_view path, Lexical& out) const {
  if (path.empty()) return kDosErrPathNotFound;
  out.drive = currentDrive_;
  // "C:a.txt" has a drive but no leading separator, so it starts from the current folder of C:,
  // and "C:" alone is that folder.
  if (path.size() >= 2 && path[1] == ':') {
    const uint8_t letter = OemUpper(uint8_t(path[0]));
    if (letter < 'A' || letter > 'Z') return kDosErrPathNotFound;
    out.drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (!mapped(out.drive)) return onDisk(out.drive) ? kDosErrGeneralFailure : kDosErrPathNotFound;
  // "\\server\share" names a network path, which no drive folder holds.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return kDosErrPathNotFound;
  out.parts.clear();
  // These are exact host names, not DOS bytes; the flag makes match use them without conversion or
  // name checks.
  if (path.empty() || !IsSeparator(path[0]))
    for (const std::string& name : drives_[out.drive]->cwd) out.parts.push_back({name, true});
  // Counts ".." as well, but not "." or empty parts. "\" therefore has no trailing separator while
  // "sub\" has one, and path.back() below isn't reached for an empty path.
  size_t given = 0;
  for (size_t start = 0; start < path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    ++given;
    if (part == "..") {
      if (out.parts.empty()) return kDosErrPathNotFound;  // above the drive's root
      out.parts.pop_back();
      continue;
    }
    out.parts.push_back({std::string(part), false});
  }
  out.trailingSeparator = given > 0 && IsSeparator(path.back());
  return kDosOk;
}

// An empty host with kDosOk means that the name is valid but nothing was found under it. Errors
// are kept for invalid names and host failures.
uint16_t DosNamespace::match(int drive, int dirFd, std::string_view dirRel, const Component& c, NameForm form,
                             std::string& name, std::string& host, std::optional<HostStat>* known) {
  host.clear();
  if (c.fromHost) {
    name = HostNameToOem(c.text).bytes;
    HostStat st;
    if (StatAt(dirFd, c.text, st)) {
      host = c.text;
      if (known) *known = st;
    }
    return kDosOk;
  }
  if (form == NameForm::kShort) {
    name = OemUpper(c.text);
    if (name.size() > 1 && name.back() == '.') name.pop_back();  // "NAME." is NAME without extension
    if (!IsValidShortName(name)) return kDosErrPathNotFound;
  } else {
    name = std::string(StripTrailingDotsAndSpaces(c.text));
    if (!IsValidLongName(name)) return kDosErrPathNotFound;
  }
  // The direct stat spares a folder listing when the spelling fits. It also decides between
  // entries that differ only in case: the exact one wins, which for kShort is the upper-case one.
  const std::string exact = OemToUtf8(name);
  HostStat st;
  if (StatAt(dirFd, exact, st)) {
    host = exact;
    if (known) *known = st;
    return kDosOk;
  }
  // Only a missing entry justifies the search by case and alias; other failures are reported as
  // they are.
  if (errno != ENOENT) return DosErrorOf(errno, HostCall::kFolder);
  DirListing* listing = cache_.get(drive, dirRel, dirFd, exact);
  if (!listing) return DosErrorOf(errno, HostCall::kFolder);
  const std::string* found = form == NameForm::kShort ? listing->findShort(name) : listing->findLong(OemFold(name));
  if (found) host = *found;
  return kDosOk;
}

// After each step dirRel and dirFd describe the same folder, which match relies on. A component
// that is missing or no folder ends the walk with path not found.
uint16_t DosNamespace::walk(const Lexical& lex, size_t count, NameForm form, ResolvedPath& out) {
  const DriveRoot& root = drives_[lex.drive]->root;
  out.drive = lex.drive;
  out.dirRel.clear();
  out.dirFd.reset();
  // The root's own descriptor serves until the walk leaves it.
  for (size_t i = 0; i < count; ++i) {
    const int dirFd = out.dirFd ? out.dirFd.get() : root.fd.get();
    std::string name, host;
    if (const uint16_t err = match(lex.drive, dirFd, out.dirRel, lex.parts[i], form, name, host)) return err;
    HostEntry e;
    if (host.empty() || !StatEntry(root, dirFd, out.dirRel, host, e) || e.kind != EntryKind::kDirectory)
      return kDosErrPathNotFound;
    // A link is opened through its resolved path from the root. A plain folder is opened by name,
    // and O_NOFOLLOW makes that fail if a link has taken its place since the stat.
    UniqueFd next = e.symlink ? OpenBeneath(root, e.rel, O_PATH | O_DIRECTORY)
                              : UniqueFd(openat(dirFd, host.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return kDosErrPathNotFound;
    out.dirFd = std::move(next);
    out.dirRel = std::move(e.rel);
  }
  // The result owns its descriptor, so the root's is duplicated; handing it out directly would let
  // the caller close the drive's own.
  if (!out.dirFd) out.dirFd = UniqueFd(fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
  return out.dirFd ? kDosOk : DosErrorOf(errno, HostCall::kFolder);
}

// A missing last component is no error: found is false and host holds the name to create. Missing
// folders before it are an error.
uint16_t DosNamespace::resolve(std::string_view dosPath, NameForm form, ResolvedPath& out) {
  Lexical lex;
  if (const uint16_t err = lexical(dosPath, lex)) return err;
  const size_t n = lex.parts.size();
  // The test for 0 keeps n - 1 from wrapping around for the root.
  if (const uint16_t err = walk(lex, n == 0 ? 0 : n - 1, form, out)) return err;
  out.name.clear();
  out.host.clear();
  out.found = false;
  if (n == 0) return kDosOk;
  return lookUpLast(out.dirFd.get(), lex.parts[n - 1], form, lex.trailingSeparator, out);
}

uint16_t DosNamespace::resolveIn(const ResolvedPath& folder, std::string_view leaf, NameForm form,
                                 ResolvedPath& out) {
  out.drive = folder.drive;
  out.dirRel = folder.dirRel;
  out.dirFd.reset();
  out.name.clear();
  out.host.clear();
  out.found = false;
  // This way skips lexical, so the leaf is checked here. folder and out must be different objects,
  // since out.dirFd has just been reset.
  if (!folder.dirFd || leaf.empty() || leaf == "." || leaf == ".." ||
      leaf.find_first_of("\\/") != std::string_view::npos)
    return kDosErrPathNotFound;
  return lookUpLast(folder.dirFd.get(), Component{std::string(leaf), false}, form, false, out);
}

uint16_t DosNamespace::lookUpLast(int dirFd, const Component& last, NameForm form, bool trailingSeparator,
                                  ResolvedPath& out) {
  std::string host;
  std::optional<HostStat> known;
  if (const uint16_t err = match(out.drive, dirFd, out.dirRel, last, form, out.name, host, &known)) return err;
  // A direct hit already has its stat; a name found through the listing still needs one.
  if (known) {
    EntryOfStat(root(out.drive), out.dirRel, host, *known, out.entry);
    out.found = true;
  } else {
    out.found = !host.empty() && StatEntry(root(out.drive), dirFd, out.dirRel, host, out.entry);
  }
  // The name to create follows the form: "new.txt" becomes "NEW.TXT" for a classic call.
  out.host = out.found ? host : OemToUtf8(out.name);
  if (trailingSeparator && !(out.found && out.entry.kind == EntryKind::kDirectory)) return kDosErrPathNotFound;
  return kDosOk;
}

// Sets only drive, dirRel and dirFd in out. The last component bypasses match, so the name checks
// don't apply to wildcards; the root gives an empty mask.
uint16_t DosNamespace::resolveMask(std::string_view dosPath, NameForm form, ResolvedPath& out, std::string& mask) {
  Lexical lex;
  if (const uint16_t err = lexical(dosPath, lex)) return err;
  if (lex.trailingSeparator) return kDosErrPathNotFound;
  const size_t n = lex.parts.size();
  if (const uint16_t err = walk(lex, n == 0 ? 0 : n - 1, form, out)) return err;
  mask.clear();
  if (n == 0) return kDosOk;
  const Component& last = lex.parts[n - 1];
  mask = last.fromHost ? HostNameToOem(last.text).bytes : last.text;
  return kDosOk;
}

uint16_t DosNamespace::currentDir(int drive, NameForm form, std::string& out) {
  if (!mapped(drive)) return onDisk(drive) ? kDosErrGeneralFailure : kDosErrInvalidDrive;
  const DriveRoot& r = root(drive);
  out.clear();
  std::string rel;
  for (const std::string& host : drives_[drive]->cwd) {
    std::string name;
    if (form == NameForm::kShort) {
      // An alias belongs to the listing of the parent folder, so rel trails one component behind:
      // "" yields LONGFO~1, then "Long Folder" yields SUB. Without a listing or alias the long
      // name stands in.
      UniqueFd dir = OpenBeneath(r, rel, O_PATH | O_DIRECTORY);
      DirListing* listing = dir ? cache_.get(drive, rel, dir.get()) : nullptr;
      if (listing) name = listing->aliasOf(host);
    }
    if (name.empty()) name = HostNameToOem(host).bytes;
    if (!out.empty()) out += '\\';
    out += name;
    rel = JoinRel(rel, host);
  }
  return kDosOk;
}

uint16_t DosNamespace::fullPath(std::string_view dosPath, PathForm form, std::string& out) {
  Lexical lex;
  if (const uint16_t err = lexical(dosPath, lex)) return err;
  out = std::string(1, char('A' + lex.drive)) + ":\\";
  // This form is text only, so the path needn't exist.
  if (form == PathForm::kAsGiven) {
    for (size_t i = 0; i < lex.parts.size(); ++i) {
      const Component& c = lex.parts[i];
      if (i > 0) out += '\\';
      out += c.fromHost ? HostNameToOem(c.text).bytes : c.text;
    }
    return kDosOk;
  }
  ResolvedPath at;
  // With a count of 0 this just fetches a descriptor for the root.
  if (const uint16_t err = walk(lex, 0, NameForm::kLong, at)) return err;
  const DriveRoot& r = root(lex.drive);
  for (size_t i = 0; i < lex.parts.size(); ++i) {
    const bool last = i + 1 == lex.parts.size();
    std::string name, host;
    // The input is matched as a long-name call whatever the output form, so long names and aliases
    // can be mixed in it.
    if (const uint16_t err = match(lex.drive, at.dirFd.get(), at.dirRel, lex.parts[i], NameForm::kLong, name, host))
      return err;
    HostEntry e;
    if (host.empty() || !StatEntry(r, at.dirFd.get(), at.dirRel, host, e))
      return last ? kDosErrFileNotFound : kDosErrPathNotFound;
    std::string shown;
    if (form == PathForm::kShort) {
      DirListing* listing = cache_.get(lex.drive, at.dirRel, at.dirFd.get());
      if (listing) shown = listing->aliasOf(host);
      if (shown.empty()) return kDosErrFileNotFound;
    } else {
      shown = HostNameToOem(host).bytes;
    }
    if (i > 0) out += '\\';
    out += shown;
    // The last component may be a file, so it leaves before the folder check.
    if (last) break;
    if (e.kind != EntryKind::kDirectory) return kDosErrPathNotFound;
    UniqueFd next = OpenBeneath(r, e.rel, O_PATH | O_DIRECTORY);
    if (!next) return kDosErrPathNotFound;
    at.dirFd = std::move(next);
    at.dirRel = std::move(e.rel);
  }
  return kDosOk;
}

}  // namespace zova
