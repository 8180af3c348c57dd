#pragma once
// One emulated hard disk: an image file or a host block device, seen as
// whole sectors, with an optional fault map. It answers in terms of what
// went wrong; each interface (BIOS, ATA, DOS, ASPI) turns that into its own
// status codes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/disk_read_ahead.h"
#include "host/disk_set.h"
#include "host/fault_map.h"
#include "host/file_identity.h"
#include "host/flaky_counts.h"

namespace zova {

enum class DiskError : uint8_t {
  kNone,
  kUncorrectable,   // the data of a sector cannot be read
  kNotFound,        // the sector does not exist (past the end, or its address is lost)
  kWriteProtected,  // the disk was attached without rw
  kWriteFault,      // the host refused a write
  kNotReady,        // the host device went away
};

struct DiskTransfer {
  uint32_t done = 0;  // sectors moved, all before the one that failed
  DiskError error = DiskError::kNone;
  bool ok() const { return error == DiskError::kNone; }
};

// The LBA-assisted translation BIOSes give large disks: 63 sectors per track
// and the fewest heads of 16, 32, 64, 128 and 255 that keep the disk within
// 1024 cylinders. Cylinders is the full count; CHS functions reach only the
// first 1024. A disk smaller than one cylinder of 16 heads gets one cylinder
// of as many whole tracks as it holds (one track of all its sectors when it
// holds less than a track): a geometry never claims more than the disk has.
struct DiskGeometry {
  uint64_t cylinders = 1;
  uint32_t heads = 16;
  uint32_t sectorsPerTrack = 63;
};

DiskGeometry LbaAssistGeometry(uint64_t totalSectors);
// A power of two from 512 to 4096.
bool IsValidSectorSize(uint32_t bytes);

class EmulatedDisk {
 public:
  using SleepFn = std::function<void(uint32_t ms)>;

  // Null with a message when the image, the device or the fault map cannot be
  // used. Without spec.writable the file is opened read-only; with it, a
  // block device that is mounted or in use is refused. Nothing else (a FIFO,
  // a terminal) is opened in a way that could wait.
  static std::unique_ptr<EmulatedDisk> Open(const DiskSpec& spec, std::string& error);
  ~EmulatedDisk();
  EmulatedDisk(const EmulatedDisk&) = delete;
  EmulatedDisk& operator=(const EmulatedDisk&) = delete;

  const std::string& path() const { return path_; }
  uint32_t sectorSize() const { return sectorSize_; }
  // Whole sectors only: a partial sector at the end of an image does not exist.
  uint64_t totalSectors() const { return totalSectors_; }
  bool writable() const { return writable_; }
  const FileIdentity& identity() const { return identity_; }
  const DiskGeometry& geometry() const { return geometry_; }

  // `dst` holds count × sectorSize() bytes. Stops at the first sector that
  // fails; the sectors before it are in `dst`. Sectors past the end of an
  // image that shrank while open are not found, for reads and for writes.
  DiskTransfer read(uint64_t lba, uint32_t count, uint8_t* dst);
  DiskTransfer write(uint64_t lba, uint32_t count, const uint8_t* src);
  // Reads without handing the data anywhere, as a drive's verify does.
  DiskTransfer verify(uint64_t lba, uint32_t count);

  // Replaces the wait of slow sectors (tests count instead of waiting).
  void setSleep(SleepFn sleep) { sleep_ = std::move(sleep); }
  const SleepFn& sleep() const { return sleep_; }

 private:
  EmulatedDisk(int fd, const DiskSpec& spec, uint32_t sectorSize, uint64_t totalSectors, bool imageFile);

  DiskTransfer readRun(uint64_t lba, uint32_t count, uint8_t* dst);
  DiskError readFaultySector(const FaultRange& fault, uint64_t lba, uint8_t* dst);
  // How many of the sectors from `lba` can be addressed for a write.
  uint32_t writableRun(uint64_t lba, uint32_t count) const;
  // The sectors an image file still has (it may have shrunk since it was
  // opened), at most totalSectors().
  uint64_t presentSectors() const;

  int fd_;
  std::string path_;
  bool writable_;
  uint32_t sectorSize_;
  uint64_t totalSectors_;
  bool imageFile_;  // a regular file, which can shrink under us
  FileIdentity identity_;
  DiskGeometry geometry_;
  FaultMap faults_;
  FlakyCounts flakyFailures_;  // failed reads so far of the flaky sectors
  SleepFn sleep_;
  // Image files only: a failing disk is read only where the program asks.
  std::unique_ptr<DiskReadAhead> readAhead_;
};

}  // namespace zova
