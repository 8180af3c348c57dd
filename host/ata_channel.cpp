#include "host/ata_channel.h"

#include "host/ata_registers.h"

namespace zova {

namespace {

constexpr uint32_t kFloating = 0xFFFFFFFFu;

}  // namespace

void AtaChannel::attach(int position, AtaDevice* device, bool dmaCapable) {
  devices_[position] = device;
  bm_.setDmaCapable(position, dmaCapable);
}

AtaDevice* AtaChannel::answering() const { return selected() ? selected() : devices_[1 - selected_]; }

uint8_t AtaChannel::statusOf(AtaDevice* d) const { return d == selected() ? d->status() : 0x00; }

uint32_t AtaChannel::readCommandBlock(uint16_t offset, int width) {
  if (empty()) return kFloating;
  uint32_t value = 0;
  if (offset == kAtaDataRegister) {
    value = readDataWord();
    if (width == 4) value |= uint32_t(readDataWord()) << 16;
  } else if (offset == kAtaStatusRegister) {
    value = statusOf(answering());
  } else {
    value = answering()->readRegister(offset, control_ & kAtaControlHob);
  }
  service();
  return value;
}

void AtaChannel::writeCommandBlock(uint16_t offset, uint32_t value, int width) {
  if (offset == kAtaDataRegister) {
    writeDataWord(uint16_t(value));
    if (width == 4) writeDataWord(uint16_t(value >> 16));
  } else {
    control_ &= ~kAtaControlHob;
    if (offset == kAtaStatusRegister) {
      if (selected()) selected()->command(uint8_t(value));
    } else {
      for (AtaDevice* d : devices_)
        if (d) d->writeRegister(offset, uint8_t(value));
      if (offset == kAtaDeviceRegister) selected_ = (value & kAtaDeviceDev) ? 1 : 0;
    }
  }
  service();
}

uint16_t AtaChannel::readDataWord() { return selected() ? selected()->readData() : 0; }

void AtaChannel::writeDataWord(uint16_t word) {
  if (selected()) selected()->writeData(word);
}

uint8_t AtaChannel::readAlternateStatus() {
  if (empty()) return uint8_t(kFloating);
  const uint8_t s = statusOf(answering());
  service();
  return s;
}

void AtaChannel::writeControl(uint8_t value) {
  const bool wasReset = control_ & kAtaControlSrst;
  const bool reset = value & kAtaControlSrst;
  control_ = value;
  if (reset != wasReset) {
    for (AtaDevice* d : devices_)
      if (d) d->setResetLine(reset);
    if (!reset) selected_ = 0;
  }
  service();
}

uint8_t AtaChannel::readBusMaster(uint16_t offset) {
  service();
  return bm_.read(offset);
}

void AtaChannel::writeBusMaster(uint16_t offset, uint8_t value) {
  bm_.write(offset, value);
  service();
}

void AtaChannel::service() {
  if (AtaDevice* d = selected()) {
    const DmaDirection want = d->dmaRequest();
    const bool matches = want == (bm_.deviceToMemory() ? DmaDirection::kToMemory : DmaDirection::kFromMemory);
    if (want != DmaDirection::kNone && bm_.active() && matches) d->serviceDma(bm_);
  }
  for (AtaDevice* d : devices_)
    if (d && d->takeInterrupt() && !(control_ & kAtaControlNien)) bm_.interrupt();
}

}  // namespace zova
