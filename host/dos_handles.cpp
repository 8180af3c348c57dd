// File handles: open, create, read, write, seek, close, the handle count,
// handle times and handle information.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "host/block_move.h"
#include "host/dos_codepage.h"
#include "host/dos_names.h"
#include "host/dos_state.h"
#include "host/dos_time.h"

namespace zova {

namespace {

constexpr uint64_t kPositionSpan = 1ull << 32;        // DOS file pointers are 32-bit
constexpr uint64_t kMaxFileSize = kPositionSpan - 1;  // the largest file DOS can write
constexpr uint16_t kModeCommit = 0x4000;
constexpr uint8_t kAccessMask = 0x07;
constexpr uint8_t kAccessRead = 0, kAccessWrite = 1, kAccessBoth = 2;
constexpr uint8_t kAccessReadNoAccessDate = 4;
constexpr uint8_t kCreatedAttributesRefused = kAttrVolumeLabel | kAttrDirectory;
constexpr std::string_view kAspiDevice = "SCSIMGR$";  // refused unless its driver is installed

// Actions of 6C00h/716Ch: low nibble if the file exists, high nibble if not.
constexpr uint8_t kIfExistsFail = 0, kIfExistsOpen = 1, kIfExistsReplace = 2;
constexpr uint8_t kIfMissingFail = 0, kIfMissingCreate = 1;
constexpr uint16_t kTakenOpened = 1, kTakenCreated = 2, kTakenReplaced = 3;

// 71A6h record offsets.
constexpr uint32_t kInfoSize = 52;
constexpr uint32_t kInfoAttributes = 0, kInfoCreated = 4, kInfoAccessed = 12, kInfoWritten = 20;
constexpr uint32_t kInfoSerial = 28, kInfoSizeHigh = 32, kInfoSizeLow = 36, kInfoLinks = 40;
constexpr uint32_t kInfoIndexHigh = 44, kInfoIndexLow = 48;

// Decoded access bits; false for an access code DOS does not know.
bool AccessOf(uint16_t mode, uint8_t& access) {
  access = uint8_t(mode & kAccessMask);
  if (access == kAccessReadNoAccessDate) access = kAccessRead;
  return access <= kAccessBoth;
}

int HostAccessFlags(uint8_t access) {
  if (access == kAccessWrite) return O_WRONLY;
  return access == kAccessBoth ? O_RDWR : O_RDONLY;
}

bool IsAspiDevice(std::string_view name) { return OemUpper(name) == kAspiDevice; }

// Answers an open with a handle of a device; always true.
bool TakeDeviceHandle(DosState& s, RealModeRegs& r, OpenFile device, bool extended) {
  const uint16_t handle = s.handles.add(std::move(device));
  if (handle == 0) {
    DosFail(r, kDosErrTooManyOpenFiles);
    return true;
  }
  r.setAx(handle);
  if (extended) r.setCx(kTakenOpened);
  DosSucceed(r);
  return true;
}

// Opens the device of an installed driver that the path's name calls; false
// when it calls none.
bool OpenDriverDevice(DosState& s, RealModeRegs& r, const ResolvedPath& p, uint8_t access, bool extended) {
  const std::string base = OemUpper(std::string_view(p.name).substr(0, p.name.find('.')));
  const auto& devices = s.config.devices;
  const auto it = std::find_if(devices.begin(), devices.end(), [&](const DosDeviceDriver& d) { return d.name == base; });
  if (it == devices.end()) return false;
  return TakeDeviceHandle(s, r, OpenFile{-1, false, true, access, 0, int(it - devices.begin())}, extended);
}

// The devices every DOS has, so that their names never open or create a host
// file: NUL is the null device (writes vanish, reads find nothing); the
// console, the ports and the clock are not the program's to use and are
// refused. False when the name is none of them.
bool OpenStandardDevice(DosState& s, RealModeRegs& r, const ResolvedPath& p, uint8_t access, bool extended) {
  switch (DosDeviceNameOf(p.name)) {
    case DosDeviceName::kNone:
      return false;
    case DosDeviceName::kOther:
      DosFail(r, kDosErrAccessDenied);
      return true;
    case DosDeviceName::kNul:
      break;
  }
  return TakeDeviceHandle(s, r, OpenFile{-1, false, true, access, 0}, extended);
}

// Which file a new descriptor is; 0 or the DOS error.
uint16_t IdentityOfNew(int fd, FileIdentity& file) {
  return IdentityOf(fd, file) ? kDosOk : DosErrorOf(errno, HostCall::kFile);
}

// Takes a handle for an open host file, or closes it. A handle that may read
// gets a read-ahead, which reads nothing past the 32-bit file pointer's
// span; a file that grows meanwhile is read ahead as far as it then reaches.
uint16_t TakeHandle(DosState& s, int fd, uint8_t access, const FileIdentity& file, uint16_t& handle) {
  OpenFile opened{fd, true, false, access, 0};
  opened.identity = file;
  if (access != kAccessWrite) opened.readAhead = std::make_unique<DiskReadAhead>(fd, kPositionSpan, file);
  handle = s.handles.add(std::move(opened));
  if (handle != 0) return kDosOk;
  close(fd);
  return kDosErrTooManyOpenFiles;
}

// Opens an existing regular file. Anything that is not one (a device, a
// FIFO) is refused before a byte can be read or written, so that no path
// through DOS writes to a disk or blocks on a pipe.
uint16_t OpenExisting(DosState& s, const ResolvedPath& p, uint8_t access, bool truncate, bool commit,
                      uint16_t& handle) {
  if (p.entry.kind != EntryKind::kRegular) return kDosErrAccessDenied;
  const bool writes = access != kAccessRead || truncate;
  if (writes && (AttributesOfMode(p.entry.st.mode) & kAttrReadOnly)) return kDosErrAccessDenied;
  if (writes && CheckWritablePath(s, p)) return kDosErrAccessDenied;
  int flags = (truncate && access == kAccessRead ? O_RDWR : HostAccessFlags(access)) | O_NONBLOCK | O_NOCTTY;
  if (commit) flags |= O_DSYNC;
  UniqueFd fd = p.entry.symlink ? OpenBeneath(s.names.root(p.drive), p.entry.rel, flags)
                                : UniqueFd(openat(p.dirFd.get(), p.host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return DosErrorOf(errno, HostCall::kFile);
  HostStat st;
  if (!StatAt(fd.get(), {}, st) || !S_ISREG(st.mode)) return kDosErrAccessDenied;
  // Checked on the descriptor itself, so that no other name of the file gets by.
  if (writes && s.config.readOnlyFiles && s.config.readOnlyFiles->holds(fd.get())) return kDosErrAccessDenied;
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  FileIdentity file;
  if (const uint16_t err = IdentityOfNew(fd.get(), file)) return err;
  if (truncate) {
    DiskReadAhead::DropFile(file);
    if (ftruncate(fd.get(), 0) != 0) return DosErrorOf(errno, HostCall::kWrite);
  }
  return TakeHandle(s, fd.release(), access, file, handle);
}

uint16_t CreateNew(DosState& s, const ResolvedPath& p, uint16_t attributes, uint8_t access, bool commit,
                   uint16_t& handle) {
  if (attributes & kCreatedAttributesRefused) return kDosErrAccessDenied;
  if (const uint16_t err = CheckWritablePath(s, p)) return err;
  const mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  int flags = HostAccessFlags(access) | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  if (commit) flags |= O_DSYNC;
  const int fd = openat(p.dirFd.get(), p.host.c_str(), flags, mode);
  if (fd < 0) return DosErrorOf(errno, HostCall::kCreate);
  s.names.cache().noteCreated(p.drive, p.dirRel, p.dirFd.get(), p.host);
  FileIdentity file;
  if (const uint16_t err = IdentityOfNew(fd, file)) {
    close(fd);
    return err;
  }
  return TakeHandle(s, fd, access, file, handle);
}

// The checks every open shares once the path is resolved.
uint16_t CheckOpenTarget(const ResolvedPath& p) {
  if (p.isRoot()) return kDosErrAccessDenied;
  if (IsAspiDevice(p.name)) return kDosErrFileNotFound;
  if (p.found && p.entry.kind == EntryKind::kDirectory) return kDosErrAccessDenied;
  return kDosOk;
}

OpenFile* HandleOf(DosState& s, RealModeRegs& r) {
  OpenFile* f = s.handles.get(r.bx());
  if (!f) DosFail(r, kDosErrInvalidHandle);
  return f;
}

uint8_t* BufferOf(DosState& s, RealModeRegs& r, uint32_t n) {
  uint8_t* p = s.mem.at(LinearOf(r.ds, r.dx()), n);
  if (!p) DosFail(r, kDosErrBadAddress);
  return p;
}

// A file write reaches the host in pieces of this size: one large write
// makes the kernel allocate large page-cache folios for a growing file, and
// zeroing those (fresh memory on a virtual machine that hands free pages
// back to its host) costs more than the copy itself.
constexpr size_t kHostWritePiece = 64 * 1024;

// 0 when all bytes moved, else the errno; `done` counts what moved.
template <class Io>
int TransferFull(Io io, size_t n, size_t& done) {
  done = 0;
  while (done < n) {
    const ssize_t k = io(done);
    if (k > 0) {
      done += size_t(k);
    } else if (k == 0) {
      return 0;  // end of file
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

void SetTimeRegisters(RealModeRegs& r, const timespec& t) {
  const DosDateTime dt = DosDateTimeOf(t);
  r.setCx(dt.time);
  r.setDx(dt.date);
}

timespec NowTimespec() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

uint16_t SetHandleTime(int fd, bool access, const timespec& t) {
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  times[access ? 0 : 1] = t;
  return futimens(fd, times) == 0 ? kDosOk : DosErrorOf(errno, HostCall::kWrite);
}

}  // namespace

HandleTable::HandleTable() : slots_(kDefaultCount) {
  // stdin, stdout, stderr are the host's; AUX and PRN go nowhere.
  for (int h = 0; h < 3; ++h) slots_[h] = OpenFile{h, false, true, kAccessBoth, 0};
  slots_[3] = OpenFile{-1, false, true, kAccessBoth, 0};
  slots_[4] = OpenFile{-1, false, true, kAccessBoth, 0};
}

namespace {

void CloseFile(OpenFile& f) {
  f.readAhead.reset();  // its readers use the descriptor
  if (f.owned && f.fd >= 0) ::close(f.fd);
}

}  // namespace

HandleTable::~HandleTable() {
  for (auto& slot : slots_)
    if (slot) CloseFile(*slot);
}

OpenFile* HandleTable::get(uint16_t handle) {
  return handle < slots_.size() && slots_[handle] ? &*slots_[handle] : nullptr;
}

uint16_t HandleTable::add(OpenFile file) {
  for (uint16_t h = 1; h < count_; ++h) {
    if (h >= slots_.size()) slots_.resize(h + 1);
    if (!slots_[h]) {
      slots_[h] = std::move(file);
      return h;
    }
  }
  return 0;
}

bool HandleTable::close(uint16_t handle) {
  OpenFile* f = get(handle);
  if (!f) return false;
  CloseFile(*f);
  slots_[handle].reset();
  return true;
}

bool HandleTable::setCount(uint16_t count) {
  count = std::max(count, kDefaultCount);
  for (size_t h = count; h < slots_.size(); ++h)
    if (slots_[h]) return false;
  if (slots_.size() > count) slots_.resize(count);
  count_ = count;
  return true;
}

void DosOpenClassic(DosState& s, RealModeRegs& r) {
  uint8_t access;
  if (!AccessOf(r.al(), access)) return DosFail(r, kDosErrInvalidAccess);
  const std::optional<std::string> path = ReadDosString(s.mem, r.ds, r.dx(), kMaxDosPath);
  if (!path) return DosFail(r, kDosErrPathNotFound);
  ResolvedPath p;
  if (const uint16_t err = s.names.resolve(*path, NameForm::kShort, p)) return DosFail(r, err);
  if (OpenDriverDevice(s, r, p, access, false) || OpenStandardDevice(s, r, p, access, false)) return;
  if (const uint16_t err = CheckOpenTarget(p)) return DosFail(r, err);
  if (!p.found) return DosFail(r, kDosErrFileNotFound);
  uint16_t handle;
  if (const uint16_t err = OpenExisting(s, p, access, false, false, handle)) return DosFail(r, err);
  r.setAx(handle);
  DosSucceed(r);
}

void DosOpenExtended(DosState& s, RealModeRegs& r, NameForm form) {
  const uint16_t mode = r.bx(), attributes = r.cx(), action = r.dx();
  uint8_t access;
  if (!AccessOf(mode, access)) return DosFail(r, kDosErrInvalidAccess);
  const uint8_t ifExists = action & 0x0F, ifMissing = (action >> 4) & 0x0F;
  const bool knownIfExists = ifExists == kIfExistsFail || ifExists == kIfExistsOpen || ifExists == kIfExistsReplace;
  if ((action & 0xFF00) || !knownIfExists || ifMissing > kIfMissingCreate ||
      (ifExists == kIfExistsFail && ifMissing == kIfMissingFail))
    return DosFail(r, kDosErrInvalidFunction);
  const std::optional<std::string> path = ReadDosString(s.mem, r.ds, r.si(), kMaxDosPath);
  if (!path) return DosFail(r, kDosErrPathNotFound);
  ResolvedPath p;
  if (const uint16_t err = s.names.resolve(*path, form, p)) return DosFail(r, err);
  if (OpenDriverDevice(s, r, p, access, true) || OpenStandardDevice(s, r, p, access, true)) return;
  if (const uint16_t err = CheckOpenTarget(p)) return DosFail(r, err);
  const bool commit = mode & kModeCommit;
  uint16_t handle = 0, taken;
  uint16_t err;
  if (p.found) {
    if (ifExists == kIfExistsFail) return DosFail(r, kDosErrFileExists);
    const bool replace = ifExists == kIfExistsReplace;
    err = OpenExisting(s, p, access, replace, commit, handle);
    taken = replace ? kTakenReplaced : kTakenOpened;
  } else {
    if (ifMissing == kIfMissingFail) return DosFail(r, kDosErrFileNotFound);
    err = CreateNew(s, p, attributes, access, commit, handle);
    taken = kTakenCreated;
  }
  if (err) return DosFail(r, err);
  r.setAx(handle);
  r.setCx(taken);
  DosSucceed(r);
}

void DosCloseHandle(DosState& s, RealModeRegs& r) {
  DosFinish(r, s.handles.close(r.bx()) ? kDosOk : kDosErrInvalidHandle);
}

namespace {

// The kernel copies file data with a string move, which runs several times
// slower on some processors when the destination lies a few bytes past the
// data's own place in its page (a heap buffer against the page cache): the
// stores alias the loads just made. Such a read goes through a staging block
// that lines up with the file's pages, and moves on from there by a path
// that keeps clear of the slow one.
constexpr uintptr_t kSlowCopyDistance = 32;
constexpr size_t kStagingBytes = 64 * 1024;

bool SlowCopyDistance(const uint8_t* dst, uint64_t position) {
  const uintptr_t distance = (reinterpret_cast<uintptr_t>(dst) - uintptr_t(position)) & (kPageBlockAlignment - 1);
  return distance != 0 && distance < kSlowCopyDistance;
}

// 0 when all n bytes (or all up to the end of the file) arrived, else the
// errno; `got` counts what arrived.
int ReadFileAt(DosState& s, int fd, uint8_t* dst, size_t n, uint64_t position, size_t& got) {
  const auto direct = [&](size_t done) { return pread(fd, dst + done, n - done, off_t(position + done)); };
  if (!SlowCopyDistance(dst, position)) return TransferFull(direct, n, got);
  if (!s.readStaging) {
    try {
      s.readStaging = PageBlockAlloc(kStagingBytes);
    } catch (const std::bad_alloc&) {
      return TransferFull(direct, n, got);  // slower, but the data is the same
    }
  }
  uint8_t* staging = s.readStaging.get() + (position & (kPageBlockAlignment - 1));
  const size_t room = kStagingBytes - kPageBlockAlignment;
  got = 0;
  while (got < n) {
    const size_t piece = std::min(room, n - got);
    size_t arrived = 0;
    const int err = TransferFull(
        [&](size_t done) { return pread(fd, staging + done, piece - done, off_t(position + got + done)); }, piece,
        arrived);
    BlockMove(dst + got, staging, arrived);
    got += arrived;
    if (err != 0 || arrived < piece) return err;
  }
  return 0;
}

// A file's read: from what the handle read ahead when that holds it whole,
// else from the host, which tells the read-ahead where the program reads.
int ReadOpenFile(DosState& s, OpenFile& f, uint8_t* dst, size_t n, size_t& got) {
  DiskReadAhead* ahead = f.readAhead.get();
  if (ahead && n != 0 && ahead->Take(f.position, n, dst)) {
    got = n;
    return 0;
  }
  const int err = ReadFileAt(s, f.fd, dst, n, f.position, got);
  if (ahead && got != 0) ahead->Read(f.position, got);
  return err;
}

// The read of 3Fh into dst; false with CF and the error set.
bool ReadHandleInto(DosState& s, RealModeRegs& r, uint8_t* dst, uint32_t count, size_t& got) {
  got = 0;
  OpenFile* f = HandleOf(s, r);
  if (!f) return false;
  if (f->access == kAccessWrite) {
    DosFail(r, kDosErrAccessDenied);
    return false;
  }
  int err = 0;
  if (f->fd < 0) {
    // The null device has nothing to read.
  } else if (f->device) {
    // A device answers with what it has (a terminal: one line).
    ssize_t k;
    do k = read(f->fd, dst, count);
    while (k < 0 && errno == EINTR);
    if (k < 0) err = errno;
    got = k > 0 ? size_t(k) : 0;
  } else {
    const size_t n = size_t(std::min<uint64_t>(count, kPositionSpan - std::min(f->position, kPositionSpan)));
    err = ReadOpenFile(s, *f, dst, n, got);
    f->position += got;
  }
  if (err != 0 && got == 0) {
    DosFail(r, DosErrorOf(err, HostCall::kRead));
    return false;
  }
  DosSucceed(r);
  return true;
}

}  // namespace

void DosReadHandle(DosState& s, RealModeRegs& r) {
  const uint32_t count = r.cx();
  uint8_t* dst = BufferOf(s, r, count);
  size_t got = 0;
  if (dst && ReadHandleInto(s, r, dst, count, got)) r.setAx(uint16_t(got));
}

void DosReadHandleTo(DosState& s, RealModeRegs& r, uint8_t* dst, uint32_t count) {
  size_t got = 0;
  if (ReadHandleInto(s, r, dst, count, got)) r.eax = uint32_t(got);
}

namespace {

// The write of 40h from src; false with CF and the error set.
bool WriteHandleFrom(DosState& s, RealModeRegs& r, const uint8_t* src, uint32_t count, size_t& put) {
  put = 0;
  OpenFile* f = HandleOf(s, r);
  if (!f) return false;
  if (f->access == kAccessRead) {
    DosFail(r, kDosErrAccessDenied);
    return false;
  }
  if (!f->device && f->fd >= 0) DiskReadAhead::DropFile(f->identity);
  if (count == 0) {
    // Zero bytes end the file at the file pointer, shortening or extending it.
    if (!f->device && f->fd >= 0 && ftruncate(f->fd, off_t(std::min(f->position, kMaxFileSize))) != 0) {
      DosFail(r, DosErrorOf(errno, HostCall::kWrite));
      return false;
    }
    DosSucceed(r);
    return true;
  }
  put = count;
  int err = 0;
  if (f->fd >= 0 && f->device) {
    err = TransferFull([&](size_t done) { return write(f->fd, src + done, count - done); }, count, put);
  } else if (f->fd >= 0) {
    // A file never grows past 4 GiB - 1; a write that would is cut short.
    const size_t n = f->position >= kMaxFileSize ? 0 : size_t(std::min<uint64_t>(count, kMaxFileSize - f->position));
    err = TransferFull(
        [&](size_t done) {
          return pwrite(f->fd, src + done, std::min(n - done, kHostWritePiece), off_t(f->position + done));
        },
        n, put);
    f->position += put;
  }
  // A full disk shows as a short write, as on DOS.
  if (err != 0 && err != ENOSPC && put == 0) {
    DosFail(r, DosErrorOf(err, HostCall::kWrite));
    return false;
  }
  DosSucceed(r);
  return true;
}

}  // namespace

void DosWriteHandle(DosState& s, RealModeRegs& r) {
  const uint32_t count = r.cx();
  const uint8_t* src = count == 0 ? nullptr : BufferOf(s, r, count);
  if (count != 0 && !src) return;
  size_t put = 0;
  if (WriteHandleFrom(s, r, src, count, put)) r.setAx(uint16_t(put));
}

void DosWriteHandleFrom(DosState& s, RealModeRegs& r, const uint8_t* src, uint32_t count) {
  size_t put = 0;
  if (WriteHandleFrom(s, r, src, count, put)) r.eax = uint32_t(put);
}

void DosCommitFile(DosState& s, RealModeRegs& r) {
  OpenFile* f = HandleOf(s, r);
  if (!f) return;
  // Devices have nothing to flush; a file's data reaches the disk.
  if (!f->device && f->fd >= 0 && fdatasync(f->fd) != 0) return DosFail(r, DosErrorOf(errno, HostCall::kWrite));
  DosSucceed(r);
}

void DosSeekHandle(DosState& s, RealModeRegs& r) {
  OpenFile* f = HandleOf(s, r);
  if (!f) return;
  if (r.al() > 2) return DosFail(r, kDosErrInvalidFunction);
  const uint32_t offset = (uint32_t(r.cx()) << 16) | r.dx();
  uint64_t position = 0;
  if (!f->device && f->fd >= 0) {
    uint64_t base = 0;
    if (r.al() == 1) {
      base = f->position;
    } else if (r.al() == 2) {
      HostStat st;
      if (!StatAt(f->fd, {}, st)) return DosFail(r, DosErrorOf(errno, HostCall::kRead));
      // The end of a file past 4 GiB has no 32-bit file pointer.
      if (st.size > kMaxFileSize) return DosFail(r, kDosErrInvalidParameter);
      base = st.size;
    }
    // DOS adds the offset modulo 2^32, which also makes it signed.
    position = (base + offset) % kPositionSpan;
    f->position = position;
  }
  r.setAx(uint16_t(position));
  r.setDx(uint16_t(position >> 16));
  DosSucceed(r);
}

void DosSetHandleCount(DosState& s, RealModeRegs& r) {
  DosFinish(r, s.handles.setCount(r.bx()) ? kDosOk : kDosErrTooManyOpenFiles);
}

void DosHandleTimes(DosState& s, RealModeRegs& r) {
  OpenFile* f = HandleOf(s, r);
  if (!f) return;
  HostStat st;
  if (f->fd < 0 || f->device) {
    st.mtime = st.atime = st.btime = NowTimespec();
  } else if (!StatAt(f->fd, {}, st)) {
    return DosFail(r, DosErrorOf(errno, HostCall::kRead));
  }
  const bool file = f->fd >= 0 && !f->device;
  switch (r.al()) {
    case 0x00:
      SetTimeRegisters(r, st.mtime);
      return DosSucceed(r);
    case 0x04:
      SetTimeRegisters(r, st.atime);
      r.setCx(0);  // DOS keeps only the date of the last access
      return DosSucceed(r);
    case 0x06:
      SetTimeRegisters(r, st.btime);
      r.setSi(uint16_t((st.btime.tv_sec % 2) * 100 + st.btime.tv_nsec / 10000000));
      return DosSucceed(r);
    case 0x01:
      return DosFinish(r, file ? SetHandleTime(f->fd, false, TimespecOfDos(r.dx(), r.cx())) : kDosOk);
    case 0x05:
      return DosFinish(r, file ? SetHandleTime(f->fd, true, TimespecOfDos(r.dx(), r.cx())) : kDosOk);
    case 0x07:
      // Linux keeps a file's creation time itself; it cannot be set.
      return DosFail(r, kDosErrAccessDenied);
    default:
      return DosFail(r, kDosErrInvalidFunction);
  }
}

void DosHandleInformation(DosState& s, RealModeRegs& r) {
  OpenFile* f = HandleOf(s, r);
  if (!f) return;
  HostStat st;
  if (f->fd < 0 || !StatAt(f->fd, {}, st)) return DosFail(r, kDosErrInvalidHandle);
  uint8_t* out = BufferOf(s, r, kInfoSize);
  if (!out) return;
  const uint32_t at = LinearOf(r.ds, r.dx());
  auto put32 = [&](uint32_t off, uint32_t v) { s.mem.write32(at + off, v); };
  auto put64 = [&](uint32_t off, uint64_t v) {
    put32(off, uint32_t(v));
    put32(off + 4, uint32_t(v >> 32));
  };
  put32(kInfoAttributes, f->device ? 0 : AttributesOfMode(st.mode));
  put64(kInfoCreated, FileTimeOf(st.btime));
  put64(kInfoAccessed, FileTimeOf(st.atime));
  put64(kInfoWritten, FileTimeOf(st.mtime));
  put32(kInfoSerial, uint32_t(st.dev ^ (st.dev >> 32)));
  put32(kInfoSizeHigh, uint32_t(st.size >> 32));
  put32(kInfoSizeLow, uint32_t(st.size));
  put32(kInfoLinks, st.nlink);
  put32(kInfoIndexHigh, uint32_t(st.ino >> 32));
  put32(kInfoIndexLow, uint32_t(st.ino));
  DosSucceed(r);
}

}  // namespace zova
