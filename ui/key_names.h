#pragma once
// Key names such as "Ctrl+Q" or "Alt+F3" as KeyWords: the scan code in the
// high byte, modifier bits 8 Alt, 4 Ctrl and 3 Shift in the low nibble.
#include <cstdint>

#include "base/ui_event.h"

namespace zova {

using KeyWord = uint16_t;

// 0 for null, an unknown name, or modifiers without a key. Case-sensitive.
KeyWord KeyNameParse(const char* text);

}  // namespace zova
