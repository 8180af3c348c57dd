#pragma once
// The bus-master IDE registers of one channel (SFF-8038i) and the DMA engine
// behind them. +0 command: bit 0 start, bit 3 direction (1 = device to
// memory). +2 status: bit 0 active, bit 1 error and bit 2 interrupt (both
// cleared by writing 1), bits 5-6 drive 0/1 DMA capable. +4 the physical
// address of the PRD table (dword aligned).
//
// A PRD entry is a region address (word aligned), a byte count (0 = 64 KiB)
// and bit 15 of its last word marking the table's end. Physical addresses are
// the machine's linear ones; a region or table outside memory sets the error
// bit and stops the engine. Like the chips it models, the engine counts only
// the low 16 bits of an address, so a region or table that crosses a 64 KiB
// boundary wraps to the start of its 64 KiB block.
#include <cstdint>

#include "host/low_memory.h"

namespace zova {

constexpr uint8_t kBmCommandStart = 0x01;
constexpr uint8_t kBmCommandToMemory = 0x08;
constexpr uint8_t kBmStatusActive = 0x01;
constexpr uint8_t kBmStatusError = 0x02;
constexpr uint8_t kBmStatusInterrupt = 0x04;
constexpr uint8_t kBmStatusDrive0Dma = 0x20;
constexpr uint8_t kBmStatusDrive1Dma = 0x40;
constexpr uint16_t kBmPortsPerChannel = 8;

class BusMaster {
 public:
  explicit BusMaster(LowMemory& mem) : mem_(mem) {}

  // One byte of the channel's eight ports.
  uint8_t read(uint16_t offset) const;
  void write(uint16_t offset, uint8_t value);

  bool active() const { return status_ & kBmStatusActive; }
  bool deviceToMemory() const { return command_ & kBmCommandToMemory; }
  // Moves up to n bytes along the PRD table; fewer when the table ends or
  // fails. Returns the bytes moved.
  size_t toMemory(const uint8_t* src, size_t n);
  size_t fromMemory(uint8_t* dst, size_t n);
  // The device raised its interrupt line.
  void interrupt() { status_ |= kBmStatusInterrupt; }
  void setDmaCapable(int device, bool capable);

 private:
  // Loads the entry the table pointer names; false (engine stopped) when it
  // is not in memory.
  bool loadRegion();
  void stop(bool error);
  template <class Copy>
  size_t move(size_t n, Copy copy);

  LowMemory& mem_;
  uint8_t command_ = 0;
  uint8_t status_ = 0;
  uint32_t table_ = 0;
  // Where the engine stands.
  uint32_t entryAt_ = 0;
  bool regionLoaded_ = false;
  bool lastRegion_ = false;
  uint32_t regionBase_ = 0;
  uint32_t regionLength_ = 0;
  uint32_t regionDone_ = 0;
};

}  // namespace zova
