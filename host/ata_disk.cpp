#include "host/ata_disk.h"

#include <algorithm>

#include "host/ata_registers.h"
#include "host/bus_master.h"
#include "host/slow_sectors.h"

namespace zova {

namespace {

// Sectors are read and written in runs of at most 64 KiB.
constexpr uint32_t kChunkBytes = 0x10000;

struct AtaFault {
  uint8_t error;
  uint8_t status;
};

AtaFault AtaFaultOf(DiskError e) {
  switch (e) {
    case DiskError::kUncorrectable:
      return {kAtaErrorUnc, 0};
    case DiskError::kNotFound:
      return {kAtaErrorIdnf, 0};
    case DiskError::kWriteProtected:
      return {kAtaErrorWriteProtected, 0};
    case DiskError::kWriteFault:
      return {kAtaErrorAbrt, kAtaStatusDf};
    default:
      return {kAtaErrorAbrt, 0};
  }
}

}  // namespace

AtaDisk::AtaDisk(const HostClock& clock, EmulatedDisk& disk, const SmartAttributes& smart, bool dmaCapable)
    : AtaDevice(clock),
      disk_(disk),
      sectorSize_(disk.sectorSize()),
      chs_(AtaDefaultChs(disk.totalSectors())),
      identify_(IdentifyDeviceData(disk, EmulatedDriveTexts("ZOVA EMULATED DISK", disk.path()), dmaCapable)),
      smartData_(SmartDataSector(smart)),
      smartThresholds_(SmartThresholdSector(smart)),
      dmaCapable_(dmaCapable) {
  setSeekCompleteShown(true);
  tf_.error = kAtaDiagnosticPassed;
  reset();
}

void AtaDisk::reset() {
  tf_.count.current = 1;
  tf_.lbaLow.current = 1;
  setReady(true);
}

void AtaDisk::execute(uint8_t code) {
  switch (code) {
    case kAtaCmdIdentify:
      return offerData(identify_.data(), identify_.size(), [this] { complete(false); });
    case kAtaCmdReadSectors:
    case kAtaCmdReadSectorsExt:
      if (beginTransfer(code == kAtaCmdReadSectorsExt, false)) pioReadStep();
      return;
    case kAtaCmdWriteSectors:
    case kAtaCmdWriteSectorsExt:
      if (beginTransfer(code == kAtaCmdWriteSectorsExt, true))
        acceptData(
            sectorSize_, [this] { pioWriteStep(); }, false);
      return;
    case kAtaCmdReadDma:
    case kAtaCmdReadDmaExt:
      if (!dmaCapable_) return fail(kAtaErrorAbrt);
      if (beginTransfer(code == kAtaCmdReadDmaExt, false)) awaitDma(DmaDirection::kToMemory);
      return;
    case kAtaCmdWriteDma:
    case kAtaCmdWriteDmaExt:
      if (!dmaCapable_) return fail(kAtaErrorAbrt);
      if (beginTransfer(code == kAtaCmdWriteDmaExt, true)) awaitDma(DmaDirection::kFromMemory);
      return;
    case kAtaCmdSmart:
      return smart();
    default:
      return fail(kAtaErrorAbrt);
  }
}

void AtaDisk::smart() {
  if (tf_.lbaMid.current != kSmartKeyMid || tf_.lbaHigh.current != kSmartKeyHigh) return fail(kAtaErrorAbrt);
  switch (tf_.features.current) {
    case kSmartReadData:
      return offerData(smartData_.data(), smartData_.size(), [this] { complete(false); });
    case kSmartReadThresholds:
      return offerData(smartThresholds_.data(), smartThresholds_.size(), [this] { complete(false); });
    default:
      return fail(kAtaErrorAbrt);
  }
}

bool AtaDisk::chsAddress(uint64_t& lba) const {
  const uint32_t cylinder = uint32_t(tf_.lbaHigh.current) << 8 | tf_.lbaMid.current;
  const uint32_t head = tf_.device & kAtaDeviceHeadMask, sector = tf_.lbaLow.current;
  if (sector == 0 || sector > chs_.sectors || head >= chs_.heads || cylinder >= chs_.cylinders) return false;
  lba = (uint64_t(cylinder) * chs_.heads + head) * chs_.sectors + sector - 1;
  return true;
}

bool AtaDisk::beginTransfer(bool ext, bool write) {
  x_ = Transfer{};
  x_.ext = ext;
  x_.chs = !ext && !(tf_.device & kAtaDeviceLba);
  uint64_t lba = ext ? tf_.lba48() : tf_.lba28();
  const uint32_t count = ext ? tf_.count48() : tf_.count28();
  const uint64_t limit = ext ? disk_.totalSectors() : std::min(disk_.totalSectors(), kAtaLba28Sectors);
  if (x_.chs && !chsAddress(lba)) {
    fail(kAtaErrorIdnf);
    return false;
  }
  if (write && !disk_.writable()) {
    fail(kAtaErrorWriteProtected);
    return false;
  }
  if (lba >= limit || count > limit - lba) {
    fail(kAtaErrorIdnf);
    return false;
  }
  x_.next = lba;
  x_.left = count;
  return true;
}

uint32_t AtaDisk::fetch() {
  const uint32_t n = std::min(x_.left, kChunkBytes / sectorSize_);
  x_.chunk.resize(size_t(n) * sectorSize_);
  x_.handed = 0;
  SlowSectorTimer timer(disk_);
  const DiskTransfer t = disk_.read(x_.next, n, x_.chunk.data());
  x_.chunk.resize(size_t(t.done) * sectorSize_);
  if (t.ok()) {
    x_.left -= n;
    x_.next += n;
  } else {
    x_.error = t.error;
    x_.errorLba = x_.next + t.done;
    x_.left = 0;
  }
  return timer.ms();
}

void AtaDisk::pioReadStep() {
  if (x_.handed < x_.chunk.size()) {
    const uint8_t* block = x_.chunk.data() + x_.handed;
    x_.handed += sectorSize_;
    return offerData(block, sectorSize_, [this] { pioReadStep(); });
  }
  if (x_.error != DiskError::kNone) return failTransfer();
  if (x_.left == 0) return complete(false);
  busyFor(fetch(), [this] { pioReadStep(); });
}

void AtaDisk::pioWriteStep() {
  const DiskTransfer t = disk_.write(x_.next, 1, received().data());
  if (!t.ok()) {
    x_.error = t.error;
    x_.errorLba = x_.next;
    return failTransfer();
  }
  ++x_.next;
  if (--x_.left == 0) return complete(true);
  acceptData(
      sectorSize_, [this] { pioWriteStep(); }, true);
}

void AtaDisk::serviceDma(BusMaster& bm) {
  if (bm.deviceToMemory()) {
    dmaRead(bm);
  } else {
    dmaWrite(bm);
  }
}

void AtaDisk::dmaRead(BusMaster& bm) {
  for (;;) {
    if (x_.handed < x_.chunk.size()) {
      x_.handed += bm.toMemory(x_.chunk.data() + x_.handed, x_.chunk.size() - x_.handed);
      if (x_.handed < x_.chunk.size()) return;  // the table ended first: the device waits for more
      continue;
    }
    if (x_.error != DiskError::kNone) return failTransfer();
    if (x_.left == 0) return complete(true);
    if (const uint32_t ms = fetch()) return busyFor(ms, [this] { awaitDma(DmaDirection::kToMemory); });
  }
}

void AtaDisk::dmaWrite(BusMaster& bm) {
  for (;;) {
    if (x_.chunk.empty()) {
      if (x_.left == 0) return complete(true);
      x_.chunk.assign(size_t(std::min(x_.left, kChunkBytes / sectorSize_)) * sectorSize_, 0);
      x_.handed = 0;
    }
    x_.handed += bm.fromMemory(x_.chunk.data() + x_.handed, x_.chunk.size() - x_.handed);
    if (x_.handed < x_.chunk.size()) return;
    const uint32_t n = uint32_t(x_.chunk.size() / sectorSize_);
    const DiskTransfer t = disk_.write(x_.next, n, x_.chunk.data());
    if (!t.ok()) {
      x_.error = t.error;
      x_.errorLba = x_.next + t.done;
      return failTransfer();
    }
    x_.next += n;
    x_.left -= n;
    x_.chunk.clear();
  }
}

void AtaDisk::failTransfer() {
  const AtaFault f = AtaFaultOf(x_.error);
  reportAddress(x_.errorLba);
  fail(f.error, f.status);
}

void AtaDisk::reportAddress(uint64_t lba) {
  if (x_.ext) return tf_.setLba48(lba);
  if (!x_.chs) return tf_.setLba28(uint32_t(lba));
  const uint64_t perCylinder = uint64_t(chs_.heads) * chs_.sectors;
  const uint32_t cylinder = uint32_t(lba / perCylinder);
  const uint32_t head = uint32_t(lba % perCylinder / chs_.sectors);
  tf_.lbaLow.current = uint8_t(lba % chs_.sectors + 1);
  tf_.lbaMid.current = uint8_t(cylinder);
  tf_.lbaHigh.current = uint8_t(cylinder >> 8);
  tf_.device = uint8_t((tf_.device & ~kAtaDeviceHeadMask) | head);
}

}  // namespace zova
