#pragma once
// Byte searches that the raw scan runs over every sector, so they test
// sixteen bytes at a time (thirty-two where the processor can): a
// four-byte pattern at any offset (a byte search
// for the first byte stops every 256 bytes of random data), and where the
// data ends before a zero tail (a wiped area or a fresh volume is all
// zeros).
#include <array>
#include <cstdint>

namespace zova {

// The first offset i >= from with i + 4 <= end where the bytes are the
// pattern's, or -1. Only data[from, end) is read.
int64_t RawFindBytes4(const uint8_t* data, int64_t from, int64_t end, const std::array<uint8_t, 4>& pattern);
// With plain set both tests take sixteen bytes at a time also where the
// processor could take thirty-two (tests run both).
void UsePlainRawByteSearch(bool plain);

// The byte count of data[0, length) up to its last nonzero byte.
int32_t RawNonZeroLength(const uint8_t* data, int32_t length);

}  // namespace zova
