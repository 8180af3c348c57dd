#pragma once
// The conventional-memory transfer buffer through which every DOS and BIOS
// call passes its data. One user at a time: a second acquire is refused, so
// an interrupt-time path never overwrites data of an interrupted call.
#include <cstddef>
#include <cstdint>

namespace zova {

struct TransferBufferInfo {
  uint16_t segment = 0;   // real-mode address for the registers of a call
  uint16_t offset = 0;
  uint16_t selector = 0;  // the flat selector; 0 when there is no buffer
  uint32_t linear = 0;
  uint32_t size = 0;      // at least 4096 when there is a buffer
};

const TransferBufferInfo& TransferBuffer();

// The extender's own buffer when it holds at least 4096 bytes and the flat
// selector exists, else a 4096-byte DOS block; without either there is no
// buffer and every user of it fails.
void TransferBufferSetup(uint16_t flatSelector, uint32_t extenderLinear, uint32_t extenderSize);

// False when the buffer is taken; else it is taken.
bool TransferBufferAcquire();
// Gives it back; true.
bool TransferBufferRelease();
// Copy n bytes into or out of the buffer at a byte offset; false, copying
// nothing, when that passes the buffer's end or there is no buffer.
bool TransferBufWrite(uint32_t offset, const void* src, size_t n);
bool TransferBufRead(uint32_t offset, void* dst, size_t n);

}  // namespace zova
