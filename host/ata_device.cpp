#include "host/ata_device.h"

#include <algorithm>
#include <cstring>

#include "host/ata_registers.h"

namespace zova {

namespace {

constexpr uint64_t kNsPerMs = 1000000;

}  // namespace

uint32_t AtaTaskFile::lba28() const {
  return uint32_t(device & kAtaDeviceHeadMask) << 24 | uint32_t(lbaHigh.current) << 16 | uint32_t(lbaMid.current) << 8 |
         lbaLow.current;
}

uint32_t AtaTaskFile::count48() const {
  const uint32_t n = uint32_t(count.previous) << 8 | count.current;
  return n ? n : 65536;
}

uint64_t AtaTaskFile::lba48() const {
  return uint64_t(lbaHigh.previous) << 40 | uint64_t(lbaMid.previous) << 32 | uint64_t(lbaLow.previous) << 24 |
         uint64_t(lbaHigh.current) << 16 | uint64_t(lbaMid.current) << 8 | lbaLow.current;
}

void AtaTaskFile::setLba28(uint32_t lba) {
  lbaLow.current = uint8_t(lba);
  lbaMid.current = uint8_t(lba >> 8);
  lbaHigh.current = uint8_t(lba >> 16);
  device = uint8_t((device & ~kAtaDeviceHeadMask) | ((lba >> 24) & kAtaDeviceHeadMask));
}

void AtaTaskFile::setLba48(uint64_t lba) {
  lbaLow = {uint8_t(lba), uint8_t(lba >> 24)};
  lbaMid = {uint8_t(lba >> 8), uint8_t(lba >> 32)};
  lbaHigh = {uint8_t(lba >> 16), uint8_t(lba >> 40)};
}

AtaDevice::AtaDevice(const HostClock& clock) : clock_(clock) {}

AtaDevice::~AtaDevice() = default;

void AtaDevice::writeRegister(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kAtaFeaturesRegister:
      return tf_.features.write(value);
    case kAtaCountRegister:
      return tf_.count.write(value);
    case kAtaLbaLowRegister:
      return tf_.lbaLow.write(value);
    case kAtaLbaMidRegister:
      return tf_.lbaMid.write(value);
    case kAtaLbaHighRegister:
      return tf_.lbaHigh.write(value);
    case kAtaDeviceRegister:
      tf_.device = value;
      return;
    default:
      return;
  }
}

uint8_t AtaDevice::readRegister(uint16_t offset, bool hob) const {
  auto latch = [hob](const AtaTaskFile::Latch& l) { return hob ? l.previous : l.current; };
  switch (offset) {
    case kAtaErrorRegister:
      return tf_.error;
    case kAtaCountRegister:
      return latch(tf_.count);
    case kAtaLbaLowRegister:
      return latch(tf_.lbaLow);
    case kAtaLbaMidRegister:
      return latch(tf_.lbaMid);
    case kAtaLbaHighRegister:
      return latch(tf_.lbaHigh);
    case kAtaDeviceRegister:
      return tf_.device;
    default:
      return 0;
  }
}

void AtaDevice::advance() {
  if (phase_ != Phase::kBusy || clock_.nowNs() < busyUntilNs_) return;
  phase_ = Phase::kIdle;
  Step next = std::move(next_);
  next_ = nullptr;
  if (next) next();
}

uint8_t AtaDevice::status() {
  advance();
  if (resetHeld_ || phase_ == Phase::kBusy) return kAtaStatusBsy;
  uint8_t s = 0;
  if (ready_) s |= kAtaStatusDrdy | (seekCompleteShown_ ? kAtaStatusDsc : 0);
  if (faultBit_) s |= kAtaStatusDf;
  if (errorBit_) s |= kAtaStatusErr;
  if (phase_ != Phase::kIdle) s |= kAtaStatusDrq;
  return s;
}

void AtaDevice::command(uint8_t code) {
  advance();
  if (resetHeld_ || phase_ == Phase::kBusy) return;
  // A new command ends whatever data phase was still open.
  phase_ = Phase::kIdle;
  dma_ = DmaDirection::kNone;
  next_ = nullptr;
  errorBit_ = false;
  faultBit_ = false;
  tf_.error = 0;
  execute(code);
}

uint16_t AtaDevice::readData() {
  if (phase_ != Phase::kDataIn) return 0;
  const uint16_t word = uint16_t(buffer_[position_] | buffer_[position_ + 1] << 8);
  position_ += 2;
  if (position_ >= length_) endDataPhase();
  return word;
}

void AtaDevice::writeData(uint16_t word) {
  if (phase_ != Phase::kDataOut) return;
  buffer_[position_] = uint8_t(word);
  buffer_[position_ + 1] = uint8_t(word >> 8);
  position_ += 2;
  if (position_ >= length_) endDataPhase();
}

void AtaDevice::endDataPhase() {
  phase_ = Phase::kIdle;
  Step next = std::move(next_);
  next_ = nullptr;
  if (next) next();
}

void AtaDevice::setResetLine(bool asserted) {
  if (asserted) {
    resetHeld_ = true;
    return;
  }
  if (!resetHeld_) return;
  resetHeld_ = false;
  phase_ = Phase::kIdle;
  dma_ = DmaDirection::kNone;
  next_ = nullptr;
  errorBit_ = false;
  faultBit_ = false;
  interrupt_ = false;
  tf_ = AtaTaskFile{};
  tf_.error = kAtaDiagnosticPassed;
  reset();
}

DmaDirection AtaDevice::dmaRequest() {
  advance();
  return phase_ == Phase::kDma ? dma_ : DmaDirection::kNone;
}

void AtaDevice::serviceDma(BusMaster&) {}

bool AtaDevice::takeInterrupt() {
  const bool raised = interrupt_;
  interrupt_ = false;
  return raised;
}

void AtaDevice::busyFor(uint32_t ms, Step next) {
  if (ms == 0) {
    next();
    return;
  }
  phase_ = Phase::kBusy;
  busyUntilNs_ = clock_.nowNs() + ms * kNsPerMs;
  next_ = std::move(next);
}

void AtaDevice::offerData(const uint8_t* data, size_t bytes, Step next, bool interrupt) {
  // A block of odd length ends in a padded word.
  buffer_.assign(bytes + (bytes & 1), 0);
  std::memcpy(buffer_.data(), data, bytes);
  position_ = 0;
  length_ = buffer_.size();
  phase_ = Phase::kDataIn;
  next_ = std::move(next);
  if (interrupt) raiseInterrupt();
}

void AtaDevice::acceptData(size_t bytes, Step next, bool interrupt) {
  buffer_.assign(bytes + (bytes & 1), 0);
  position_ = 0;
  length_ = buffer_.size();
  phase_ = Phase::kDataOut;
  next_ = std::move(next);
  if (interrupt) raiseInterrupt();
}

void AtaDevice::awaitDma(DmaDirection direction) {
  phase_ = Phase::kDma;
  dma_ = direction;
}

void AtaDevice::complete(bool interrupt) {
  phase_ = Phase::kIdle;
  dma_ = DmaDirection::kNone;
  ready_ = true;
  if (interrupt) raiseInterrupt();
}

void AtaDevice::fail(uint8_t error, uint8_t extraStatus) {
  complete(true);
  tf_.error = error;
  errorBit_ = true;
  faultBit_ = (extraStatus & kAtaStatusDf) != 0;
}

}  // namespace zova
