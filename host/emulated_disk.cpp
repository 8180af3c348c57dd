/*
 * Turns a path into an open disk with a known size, sector size and geometry. Open works in a
 * fixed order: open the path, measure the descriptor, check the numbers, then build the object, so
 * the constructor can rely on at least one whole sector. Until the object exists, a failure has to
 * close the descriptor by hand; afterwards the destructor does it.
 */
#include "host/emulated_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace zova {

namespace {

constexpr uint32_t kMinSectorSize = 512;
constexpr uint32_t kMaxSectorSize = 4096;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint64_t kCylinderLimit = 1024;
constexpr uint32_t kFewestHeads = 16;
constexpr uint32_t kMaxHeads = 255;

struct Extent {
  uint64_t bytes = 0;
  uint32_t sectorSize = 0;
  bool imageFile = false;
};

std::string OpenFailure(const DiskSpec& spec, int err) {
  if (err == EBUSY) return "cannot open " + spec.path + " for writing: it is mounted or in use";
  return "cannot open " + spec.path + (spec.writable ? " for writing: " : ": ") + std::strerror(err);
}

// Non-blocking, so that a FIFO named by mistake is refused by MeasureDisk
// instead of waiting for a writer. With O_EXCL Linux refuses a block device
// that is mounted or held by another user (a RAID, a mapping); for a file it
// has no effect without O_CREAT.
int OpenDisk(const DiskSpec& spec) {
  const int access = spec.writable ? O_RDWR | O_EXCL : O_RDONLY;
  return open(spec.path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The size of the image or device, and the sector size to use for it.
bool MeasureDisk(int fd, const DiskSpec& spec, Extent& out, std::string& error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = "cannot examine " + spec.path + ": " + std::strerror(errno);
    return false;
  }
  out.sectorSize = spec.sectorSize;
  if (S_ISREG(st.st_mode)) {
    out.bytes = uint64_t(st.st_size);
    out.imageFile = true;
    return true;
  }
  if (!S_ISBLK(st.st_mode)) {
    error = spec.path + " is neither an image file nor a block device";
    return false;
  }
  int logical = 0;
  if (ioctl(fd, BLKGETSIZE64, &out.bytes) != 0 || ioctl(fd, BLKSSZGET, &logical) != 0) {
    error = "cannot read the size of " + spec.path + ": " + std::strerror(errno);
    return false;
  }
  // A sector size given in the spec wins over the device's own. An image file has none to report,
  // so it takes the spec's value either way.
  if (!spec.sectorSizeGiven) out.sectorSize = uint32_t(logical);
  return true;
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The identity of a descriptor MeasureDisk has examined: its fstat cannot fail.
FileIdentity IdentityOfOpen(int fd) {
  FileIdentity file;
  IdentityOf(fd, file);
  return file;
}

}  // namespace

bool IsValidSectorSize(uint32_t bytes) {
  // A power of two shares no bit with the number below it: 512 & 511 is 0, while 768 & 767 is 512.
  return bytes >= kMinSectorSize && bytes <= kMaxSectorSize && (bytes & (bytes - 1)) == 0;
}

DiskGeometry LbaAssistGeometry(uint64_t totalSectors) {
  if (totalSectors < uint64_t(kFewestHeads) * kSectorsPerTrack) {
    // The lower bound of 1 keeps the next line from dividing by zero. 304 sectors give 63 per
    // track and 304 / 63 = 4 heads, 252 sectors in all.
    const uint32_t perTrack = uint32_t(std::clamp<uint64_t>(totalSectors, 1, kSectorsPerTrack));
    return DiskGeometry{1, std::max(uint32_t(totalSectors / perTrack), 1u), perTrack};
  }
  // 16 heads reach 1024 × 16 × 63 = 1,032,192 sectors, and each doubling doubles that. A disk of
  // 4,194,304 sectors is past the 4,128,768 of 64 heads, so it gets 128 heads and 520 cylinders.
  uint32_t heads = kFewestHeads;
  while (heads < 128 && totalSectors > kCylinderLimit * heads * kSectorsPerTrack) heads *= 2;
  if (totalSectors > kCylinderLimit * heads * kSectorsPerTrack) heads = kMaxHeads;
  return DiskGeometry{totalSectors / (uint64_t(heads) * kSectorsPerTrack), heads, kSectorsPerTrack};
}

std::unique_ptr<EmulatedDisk> EmulatedDisk::Open(const DiskSpec& spec, std::string& error) {
  if (spec.path.empty()) {
    error = "a disk needs a path";
    return nullptr;
  }
  const int fd = OpenDisk(spec);
  if (fd < 0) {
    error = OpenFailure(spec, errno);
    return nullptr;
  }
  Extent extent;
  bool ok = MeasureDisk(fd, spec, extent, error);
  if (ok && !IsValidSectorSize(extent.sectorSize)) {
    error = spec.path + ": sector size " + std::to_string(extent.sectorSize) +
            " is not a power of two from 512 to 4096";
    ok = false;
  }
  // The sector size has passed its check by now, so the division further down cannot be by zero
  // and yields at least 1.
  if (ok && extent.bytes < extent.sectorSize) {
    error = spec.path + " is smaller than one " + std::to_string(extent.sectorSize) + "-byte sector";
    ok = false;
  }
  // Non-blocking mode served the open alone. The other status flags are read back first so that
  // they are kept.
  if (ok && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = "cannot use " + spec.path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    close(fd);
    return nullptr;
  }
  // The division drops a partial last sector. From here the object owns the descriptor, so the
  // return on a bad fault map closes it through the destructor.
  std::unique_ptr<EmulatedDisk> disk(
      new EmulatedDisk(fd, spec, extent.sectorSize, extent.bytes / extent.sectorSize, extent.imageFile));
  if (!spec.faultFile.empty() && !LoadFaultMap(spec.faultFile, disk->faults_, error)) return nullptr;
  return disk;
}

// Members are initialised in the order the class declares them, so identity_ is ready when
// readAhead_ takes it.
EmulatedDisk::EmulatedDisk(int fd, const DiskSpec& spec, uint32_t sectorSize, uint64_t totalSectors, bool imageFile)
    : fd_(fd),
      path_(spec.path),
      writable_(spec.writable),
      sectorSize_(sectorSize),
      totalSectors_(totalSectors),
      imageFile_(imageFile),
      identity_(IdentityOfOpen(fd)),
      geometry_(LbaAssistGeometry(totalSectors)),
      sleep_(SleepMs),
      readAhead_(imageFile ? std::make_unique<DiskReadAhead>(fd, totalSectors * sectorSize, identity_) : nullptr) {}

EmulatedDisk::~EmulatedDisk() {
  readAhead_.reset();  // its reader uses the descriptor
  close(fd_);
}

}  // namespace zova
