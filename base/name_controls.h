#pragma once
// Control characters in names read from a disk. A damaged name may hold a
// line feed, a tab or an escape; shown as it stands it splits a listing line
// or a panel row and reaches the terminal. Names are shown with each such
// character in caret notation: "^J" for a line feed, "^?" for DEL.
#include <cstdint>
#include <string>
#include <string_view>

namespace zova {

constexpr char kNameCaret = '^';

constexpr bool IsNameControl(uint32_t c) { return c < 0x20 || c == 0x7F; }
// The character after the caret: '@' .. '_' for 0x00 .. 0x1F, '?' for 0x7F.
constexpr char CaretLetter(uint32_t c) { return char(c ^ 0x40); }

// The name's first length units with each control character in caret
// notation, in place; at most capacity units are kept (a character whose
// form does not fit whole, and all after it, is left out) and a NUL follows
// them, so the buffer holds capacity + 1. The units written.
int32_t ShowNameControls(char16_t* name, int32_t length, int32_t capacity);
// The same over UTF-8 bytes (a control character is never part of a longer
// sequence there).
std::string ShowNameControls(std::string_view name);

}  // namespace zova
