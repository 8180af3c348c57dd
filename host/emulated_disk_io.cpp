// Sector transfers of an emulated disk. Fault-free runs go to the host in one
// pread/pwrite straight into the caller's buffer (or come from what an image
// file's drive read ahead); only faulty sectors, and the range around a host
// read error, are taken one sector at a time.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/emulated_disk.h"
#include "host/full_io.h"

namespace zova {

namespace {

// Verify reads through a scratch buffer of at most this many sectors.
constexpr uint32_t kVerifyChunkSectors = 128;

bool DeviceGone(int err) { return err == ENODEV || err == ENXIO || err == ENOMEDIUM; }

DiskError ReadErrorOf(int err) {
  if (err == ENODATA) return DiskError::kNotFound;  // the image shrank under us
  return DeviceGone(err) ? DiskError::kNotReady : DiskError::kUncorrectable;
}

DiskError WriteErrorOf(int err) {
  if (err == EROFS) return DiskError::kWriteProtected;
  return DeviceGone(err) ? DiskError::kNotReady : DiskError::kWriteFault;
}

}  // namespace

DiskTransfer EmulatedDisk::read(uint64_t lba, uint32_t count, uint8_t* dst) {
  if (count == 0) return {};
  if (lba >= totalSectors_) return {0, DiskError::kNotFound};
  const uint32_t inside = uint32_t(std::min<uint64_t>(count, totalSectors_ - lba));
  uint32_t done = 0;
  while (done < inside) {
    const uint64_t at = lba + done;
    uint8_t* to = dst + size_t(done) * sectorSize_;
    const FaultRange* fault = faults_.atOrAfter(at);
    if (fault && fault->first <= at) {
      DiskError e = readFaultySector(*fault, at, to);
      if (e != DiskError::kNone) return {done, e};
      ++done;
      continue;
    }
    uint32_t run = inside - done;
    if (fault) run = uint32_t(std::min<uint64_t>(run, fault->first - at));
    DiskTransfer t = readRun(at, run, to);
    done += t.done;
    if (!t.ok()) return {done, t.error};
  }
  return {done, inside < count ? DiskError::kNotFound : DiskError::kNone};
}

DiskTransfer EmulatedDisk::readRun(uint64_t lba, uint32_t count, uint8_t* dst) {
  const off_t base = off_t(lba * sectorSize_);
  const size_t bytes = size_t(count) * sectorSize_;
  if (readAhead_ && readAhead_->Take(uint64_t(base), bytes, dst)) return {count};
  size_t got = 0;
  if (PreadFull(fd_, dst, bytes, base, got) == 0) {
    if (readAhead_) readAhead_->Read(uint64_t(base), bytes);
    return {count};
  }
  // The host failed somewhere in the run: find the sector, keeping the good
  // data before it as a real drive would have transferred it.
  for (uint32_t s = uint32_t(got / sectorSize_); s < count; ++s) {
    const size_t at = size_t(s) * sectorSize_;
    size_t one = 0;
    int err = PreadFull(fd_, dst + at, sectorSize_, base + off_t(at), one);
    if (err != 0) return {s, ReadErrorOf(err)};
  }
  return {count};
}

DiskError EmulatedDisk::readFaultySector(const FaultRange& fault, uint64_t lba, uint8_t* dst) {
  switch (fault.kind) {
    case FaultKind::kUncorrectable:
      return DiskError::kUncorrectable;
    case FaultKind::kNotFound:
      return DiskError::kNotFound;
    case FaultKind::kFlaky:
      if (flakyFailures_.count(lba) < fault.value) {
        flakyFailures_.increment(lba);
        return DiskError::kUncorrectable;
      }
      break;
    case FaultKind::kSlow:
      sleep_(fault.value);
      break;
  }
  return readRun(lba, 1, dst).error;
}

uint32_t EmulatedDisk::writableRun(uint64_t lba, uint32_t count) const {
  const uint64_t end = lba + count;
  for (const FaultRange* f = faults_.atOrAfter(lba); f && f->first < end; f = faults_.atOrAfter(f->end)) {
    if (f->kind == FaultKind::kNotFound) return uint32_t(std::max(f->first, lba) - lba);
  }
  return count;
}

uint64_t EmulatedDisk::presentSectors() const {
  struct stat st {};
  if (!imageFile_ || fstat(fd_, &st) != 0) return totalSectors_;
  return std::min(totalSectors_, uint64_t(st.st_size) / sectorSize_);
}

DiskTransfer EmulatedDisk::write(uint64_t lba, uint32_t count, const uint8_t* src) {
  if (!writable_) return {0, DiskError::kWriteProtected};
  if (count == 0) return {};
  // A write past the end of an image that shrank would grow it again.
  const uint64_t present = presentSectors();
  if (lba >= present) return {0, DiskError::kNotFound};
  const uint32_t inside = uint32_t(std::min<uint64_t>(count, present - lba));
  const uint32_t run = writableRun(lba, inside);
  DiskReadAhead::DropFile(identity_);  // this drive's and any DOS handle's on the image
  size_t put = 0;
  int err = PwriteFull(fd_, src, size_t(run) * sectorSize_, off_t(lba * sectorSize_), put);
  if (err != 0) return {uint32_t(put / sectorSize_), WriteErrorOf(err)};
  return {run, run < count ? DiskError::kNotFound : DiskError::kNone};
}

DiskTransfer EmulatedDisk::verify(uint64_t lba, uint32_t count) {
  std::vector<uint8_t> scratch(size_t(std::min(count, kVerifyChunkSectors)) * sectorSize_);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t n = std::min(count - done, kVerifyChunkSectors);
    DiskTransfer t = read(lba + done, n, scratch.data());
    done += t.done;
    if (!t.ok()) return {done, t.error};
  }
  return {done};
}

}  // namespace zova
