#pragma once
// One ATA channel: the command block and control register that its two
// device positions share, and the channel's bus-master registers.
//
// Register writes reach both devices; reads come from the selected one (the
// device register's DEV bit). With the selected position empty the other
// device answers for it with status 00h, as ATA has device 0 do; a channel
// with no device at all floats (all ones). The control register's nIEN keeps
// the devices' interrupts from the bus master's interrupt bit, SRST holds
// both devices in reset until it is cleared, and HOB reads the previous
// contents of the count and LBA registers.
#include <array>
#include <cstdint>

#include "host/ata_device.h"
#include "host/bus_master.h"
#include "host/low_memory.h"

namespace zova {

class AtaChannel {
 public:
  explicit AtaChannel(LowMemory& mem) : bm_(mem) {}

  // position 0 is device 0 (master), 1 device 1 (slave); the channel does
  // not own the device. `dmaCapable` sets the position's bit in the bus-
  // master status, as the BIOS does for a drive it set up for DMA.
  void attach(int position, AtaDevice* device, bool dmaCapable);
  bool empty() const { return !devices_[0] && !devices_[1]; }

  // offset 0-7 in the command block; the data register moves one word per
  // 16-bit access and two per 32-bit access.
  uint32_t readCommandBlock(uint16_t offset, int width);
  void writeCommandBlock(uint16_t offset, uint32_t value, int width);
  uint8_t readAlternateStatus();
  void writeControl(uint8_t value);
  uint8_t readBusMaster(uint16_t offset);
  void writeBusMaster(uint16_t offset, uint8_t value);

 private:
  AtaDevice* selected() const { return devices_[selected_]; }
  AtaDevice* answering() const;
  uint8_t statusOf(AtaDevice* d) const;
  uint16_t readDataWord();
  void writeDataWord(uint16_t word);
  // Lets a device that waits for the bus master move its data, and hands
  // raised interrupts to the bus master.
  void service();

  std::array<AtaDevice*, 2> devices_{};
  int selected_ = 0;
  uint8_t control_ = 0;
  BusMaster bm_;
};

}  // namespace zova
