#pragma once
// The two BIOS data area values the console polls.
#include <cstdint>

namespace zova {

// 0040h:006Ch, about 18.2 a second; back to 0 at midnight.
uint32_t BiosTickCount();
// BiosTickCount x 55, wrapping with it.
uint32_t BiosTickMs();
// The shift-flags byte at 0040h:0017h.
uint8_t BiosKeyboardFlags();

}  // namespace zova
