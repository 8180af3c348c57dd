#include "host/file_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_names.h"
#include "host/dos_state.h"
#include "host/file_identity.h"
#include "host/machine.h"

namespace zova {

struct FileReplace::Plan {
  UniqueFd folder;                       // O_PATH descriptor of the folder of every name
  std::vector<std::string> temporaries;  // host names
  std::string target;
  std::string backup;  // empty: not kept
  int made = -1;       // index of the temporary Write made
  bool placed = false;
};

namespace {

constexpr mode_t kNewFileMode = 0666;

// How a name of the replacement is used.
enum class NameUse : uint8_t { kReplaced, kMadeOnlyNew };

// One name of the replacement resolved and checked as a make, replace or
// delete of DOS would check it. A temporary name is only ever made new, so
// a file there (which the write passes over) is no reason to refuse.
// Where the folder part of a DOS path ends: after its last separator, or
// after the drive when there is none.
size_t LeafStart(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) return slash + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// A name in the same folder as the target, written the same way, is looked
// up in the folder the target's walk found.
uint16_t Resolve(DosState& s, const std::string& path, NameForm form, const ResolvedPath* beside,
                 std::string_view besidePath, ResolvedPath& p) {
  const size_t leaf = LeafStart(path);
  if (beside && leaf == LeafStart(besidePath) && path.compare(0, leaf, besidePath, 0, leaf) == 0)
    return s.names.resolveIn(*beside, std::string_view(path).substr(leaf), form, p);
  return s.names.resolve(path, form, p);
}

uint16_t ResolveChanged(DosState& s, const std::string& path, NameForm form, NameUse use, ResolvedPath& p,
                        const ResolvedPath* beside = nullptr, std::string_view besidePath = {}) {
  if (const uint16_t err = Resolve(s, path, form, beside, besidePath, p)) return err;
  if (p.isRoot() || DosDeviceNameOf(p.name) != DosDeviceName::kNone) return kDosErrAccessDenied;
  if (use == NameUse::kReplaced && p.found &&
      (p.entry.kind != EntryKind::kRegular || (AttributesOfMode(p.entry.st.mode) & kAttrReadOnly)))
    return kDosErrAccessDenied;
  return CheckWritablePath(s, p);
}

// An attached image or device keeps its name: its data is never replaced.
// The entry was looked up as a regular file (or a link to one, which the
// rename replaces, leaving what it leads to alone), so its own statx tells
// which file it is.
bool AttachedFile(const DosState& s, const ResolvedPath& p) {
  if (!p.found || !s.config.readOnlyFiles || p.entry.symlink) return false;
  const uint64_t dev = p.entry.st.dev;
  const FileIdentity file{uint64_t(makedev(uint32_t(dev >> 32), uint32_t(dev))), p.entry.st.ino};
  return s.config.readOnlyFiles->contains(file);
}

bool SameFolder(const ResolvedPath& a, const ResolvedPath& b) { return a.drive == b.drive && a.dirRel == b.dirRel; }

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

// Unlike DOS's rename, replaces a target that is there, in one step.
bool Move(int folder, const std::string& from, const std::string& to) {
  return renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

}  // namespace

FileReplace::FileReplace() = default;

FileReplace::~FileReplace() {
  if (plan_ && plan_->made >= 0 && !plan_->placed)
    unlinkat(plan_->folder.get(), plan_->temporaries[size_t(plan_->made)].c_str(), 0);
}

int FileReplace::TemporaryIndex() const { return plan_ ? plan_->made : -1; }

FileReplaceStep FileReplace::Write(const void* bytes, size_t count) {
  if (!plan_ || plan_->made >= 0) return FileReplaceStep::kCreate;
  Plan& p = *plan_;
  UniqueFd fd;
  for (size_t i = 0; i < p.temporaries.size() && !fd; ++i) {
    fd = UniqueFd(openat(p.folder.get(), p.temporaries[i].c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, kNewFileMode));
    if (fd) p.made = int(i);
    else if (errno != EEXIST) return FileReplaceStep::kCreate;
  }
  if (!fd) return FileReplaceStep::kCreate;
  const bool written = WriteAll(fd.get(), static_cast<const uint8_t*>(bytes), count) && fdatasync(fd.get()) == 0;
  return close(fd.release()) == 0 && written ? FileReplaceStep::kDone : FileReplaceStep::kWrite;
}

FileReplaceStep FileReplace::Commit(bool syncName) {
  if (!plan_ || plan_->made < 0 || plan_->placed) return FileReplaceStep::kReplace;
  Plan& p = *plan_;
  const std::string& made = p.temporaries[size_t(p.made)];
  const int folder = p.folder.get();
  bool kept = false;
  if (!p.backup.empty()) {
    // Replaces an older backup in the same step; a target that is not
    // there has nothing to keep.
    kept = Move(folder, p.target, p.backup);
    if (!kept && errno != ENOENT) return FileReplaceStep::kKeep;
  }
  if (!Move(folder, made, p.target)) {
    if (kept) Move(folder, p.backup, p.target);
    return FileReplaceStep::kReplace;
  }
  p.placed = true;
  if (!syncName) return FileReplaceStep::kDone;
  // fsync needs the folder opened for reading, not the path descriptor.
  const UniqueFd listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return listing && fsync(listing.get()) == 0 ? FileReplaceStep::kDone : FileReplaceStep::kReplace;
}

uint16_t DosPrepareReplace(DosState& s, const FileReplaceNames& names, FileReplace& out) {
  const NameForm form = names.longNames ? NameForm::kLong : NameForm::kShort;
  auto plan = std::make_unique<FileReplace::Plan>();
  ResolvedPath target;
  if (const uint16_t err = ResolveChanged(s, names.target, form, NameUse::kReplaced, target)) return err;
  if (AttachedFile(s, target)) return kDosErrAccessDenied;
  plan->target = target.host;
  // Up to the first name that is free now: each one costs a look-up, and
  // the later ones are needed only when a file takes that name meanwhile.
  bool free = false;
  for (size_t i = 0; i < names.temporaries.size() && !free; ++i) {
    ResolvedPath p;
    if (const uint16_t err =
            ResolveChanged(s, names.temporaries[i], form, NameUse::kMadeOnlyNew, p, &target, names.target))
      return err;
    if (!SameFolder(p, target)) return kDosErrNotSameDevice;
    free = !p.found;
    plan->temporaries.push_back(p.host);
  }
  if (!free) return kDosErrFileExists;
  if (!names.backup.empty()) {
    ResolvedPath p;
    if (const uint16_t err = ResolveChanged(s, names.backup, form, NameUse::kReplaced, p, &target, names.target))
      return err;
    if (!SameFolder(p, target)) return kDosErrNotSameDevice;
    if (AttachedFile(s, p)) return kDosErrAccessDenied;
    plan->backup = p.host;
  }
  plan->folder = std::move(target.dirFd);
  out.plan_ = std::move(plan);
  return kDosOk;
}

uint16_t HostPrepareFileReplace(const FileReplaceNames& names, FileReplace& out) {
  Machine* machine = Machine::Current();
  return machine ? machine->dos().prepareReplace(names, out) : kDosErrPathNotFound;
}

}  // namespace zova
