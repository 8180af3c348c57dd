#pragma once
// Program-wide state the formatter and parser read but do not own: the code
// page layer sets the no-break-space byte, the settings and language code set
// the kilobyte divisor and the unit-first order of sizes.
#include <cstdint>

namespace zova {

constexpr uint8_t kNbspByteInitial = 0xFF;
constexpr uint32_t kKilobyteDecimal = 1000;
constexpr uint32_t kKilobyteBinary = 1024;

namespace detail {
inline uint8_t g_nbspByte = kNbspByteInitial;  // read on every conversion, so inline
}  // namespace detail

// The current code page's byte for U+00A0 in narrow text.
inline uint8_t NbspByte() { return detail::g_nbspByte; }
inline void SetNbspByte(uint8_t b) { detail::g_nbspByte = b; }

// 1000 or 1024; any other value is ignored. Returns whether it was taken.
uint32_t KilobyteSetting();
bool SetKilobyteSetting(uint32_t k);

// Bit 0 of the current language's flags: the unit stands before the number.
bool SizeUnitFirst();
void SetSizeUnitFirst(bool on);

}  // namespace zova
