#pragma once
// One device on an ATA channel, as the channel's registers reach it: its
// task file, its status, and the protocol phases every command goes
// through (busy, PIO data in or out one DRQ block at a time, DMA through the
// channel's bus master). Subclasses give the commands (an ATA disk, an ATAPI
// drive); this class keeps the register and phase rules they share.
//
// Commands finish at once unless a disk reports slow sectors: their wait is
// shown as BSY on the machine's clock, so a host that gives up early sees a
// timeout as it would on a real drive.
#include <cstdint>
#include <functional>
#include <vector>

#include "host/clock.h"

namespace zova {

class BusMaster;

// The registers a device latches from the host's writes. The count and LBA
// registers keep the value before the last write too: 48-bit commands take
// their high bytes from there, and the host reads it back with HOB set.
struct AtaTaskFile {
  struct Latch {
    uint8_t current = 0;
    uint8_t previous = 0;
    void write(uint8_t v) {
      previous = current;
      current = v;
    }
  };
  Latch features, count, lbaLow, lbaMid, lbaHigh;
  uint8_t device = 0;
  uint8_t error = 0;

  // 28-bit: count 0 means 256; LBA bits 24-27 come from the device register.
  uint32_t count28() const { return count.current ? count.current : 256; }
  uint32_t lba28() const;
  // 48-bit: count 0 means 65536.
  uint32_t count48() const;
  uint64_t lba48() const;
  // Puts an address back, as a device reports where a command failed.
  void setLba28(uint32_t lba);
  void setLba48(uint64_t lba);
};

enum class DmaDirection : uint8_t { kNone, kToMemory, kFromMemory };

class AtaDevice {
 public:
  explicit AtaDevice(const HostClock& clock);
  virtual ~AtaDevice();
  AtaDevice(const AtaDevice&) = delete;
  AtaDevice& operator=(const AtaDevice&) = delete;

  // Host side, through the channel. Offsets 1-6 of the command block.
  void writeRegister(uint16_t offset, uint8_t value);
  uint8_t readRegister(uint16_t offset, bool hob) const;
  // Also ends a busy time that has run out.
  uint8_t status();
  // Ignored while the device is busy or held in reset.
  void command(uint8_t code);
  uint16_t readData();
  void writeData(uint16_t word);
  // The channel's SRST bit; the device resets when it is released.
  void setResetLine(bool asserted);
  uint8_t deviceRegister() const { return tf_.device; }

  // What the device waits for the bus master to move; kNone while busy.
  DmaDirection dmaRequest();
  virtual void serviceDma(BusMaster& bm);
  // True once after each time the device raised its interrupt.
  bool takeInterrupt();

 protected:
  using Step = std::function<void()>;

  virtual void execute(uint8_t code) = 0;
  // The signature, status and error a reset leaves (power-on included).
  virtual void reset() = 0;

  // BSY for `ms` of machine time, then `next` (at once when ms is 0).
  void busyFor(uint32_t ms, Step next);
  // DRQ with `bytes` of data for the host; `next` runs when it has read them.
  void offerData(const uint8_t* data, size_t bytes, Step next, bool interrupt = true);
  // DRQ for `bytes` from the host; `next` finds them in received().
  void acceptData(size_t bytes, Step next, bool interrupt);
  const std::vector<uint8_t>& received() const { return buffer_; }
  // DRQ while the bus master moves the data (serviceDma).
  void awaitDma(DmaDirection direction);
  // The command ends; ERR, error register and DF as given.
  void complete(bool interrupt = true);
  void fail(uint8_t error, uint8_t extraStatus = 0);
  void setReady(bool ready) { ready_ = ready; }
  // ATA disks show DSC (seek complete) whenever they are ready.
  void setSeekCompleteShown(bool shown) { seekCompleteShown_ = shown; }

  AtaTaskFile tf_;
  const HostClock& clock_;

 private:
  enum class Phase : uint8_t { kIdle, kBusy, kDataIn, kDataOut, kDma };

  void advance();
  void endDataPhase();
  void raiseInterrupt() { interrupt_ = true; }

  Phase phase_ = Phase::kIdle;
  bool resetHeld_ = false;
  bool ready_ = false;
  bool seekCompleteShown_ = false;
  bool errorBit_ = false;
  bool faultBit_ = false;
  bool interrupt_ = false;
  DmaDirection dma_ = DmaDirection::kNone;
  uint64_t busyUntilNs_ = 0;
  Step next_;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  size_t length_ = 0;
};

}  // namespace zova
