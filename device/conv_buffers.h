#pragma once
// The two conventional-memory buffers through which the BIOS, DOS, MSCDEX,
// ASPI and DMA back ends move data below 1 MB. The primary is the larger;
// its size is 0 when no DOS block of our own could be had, and the back ends
// that need conventional memory then cannot work.
#include <cstddef>
#include <cstdint>

#include "host/dpmi.h"

namespace zova {

struct ConvBuffer {
  uint16_t segment = 0;
  uint32_t offset = 0;
  uint32_t linear = 0;
  uint32_t size = 0;
};

struct ConventionalBuffers {
  ConvBuffer primary;
  ConvBuffer secondary;
  uint16_t blockSelector = 0;  // the DOS block this layer allocated; 0 none
};

ConventionalBuffers& ConvBuffers();

// The longest part of segment:offset..+size that does not cross a 64 KB
// physical boundary, normalised (offset below 16, or 0 after a boundary).
struct ConvBufferPart {
  uint32_t length = 0;
  uint32_t realAddress = 0;  // segment << 16 | offset
};
ConvBufferPart ConvBufferLargestPart(uint16_t segment, uint32_t offset, uint32_t size);

void ConvBuffersCreate();
void ConvBuffersFree();

// Copy n bytes to or from the start of a buffer; false, copying nothing,
// when n passes its size.
bool PrimaryBufferWrite(const void* src, size_t n);
bool PrimaryBufferRead(void* dst, size_t n, MoveReader reader = MoveReader::kOtherThreads);
bool SecondaryBufferWrite(const void* src, size_t n);
bool SecondaryBufferRead(void* dst, size_t n);

}  // namespace zova
