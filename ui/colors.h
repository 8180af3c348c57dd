#pragma once
// The colour table of the text interface (the "colors=" setting): each entry
// holds the text attribute in the low 16 bits and the hot-key letter's
// attribute in the high 16 bits.
#include <cstdint>

namespace zova {

constexpr int kColorCount = 45;

enum ColorEntry : int {
  kColorMenuBox = 0,
  kColorMenuBar = 1,
  kColorMenuCurrent = 2,
  kColorMenuDisabled = 3,
  kColorGroupFrame = 8,
  kColorCaptionActive = 13,
  kColorCaptionInactive = 14,
  kColorWindowButton = 28,  // also the window background
  kColorDialogText = 34,    // also the dialog background
};

uint32_t ColorGet(int entry);
constexpr uint8_t ColorText(uint32_t value) { return uint8_t(value); }
constexpr uint8_t ColorHotKey(uint32_t value) { return uint8_t(value >> 16); }
// Sets the table from the setting's values (at most 45).
void ColorSetTable(const uint32_t* values, int count);
void ColorResetTable();
// The client background of the dialog or the window colour set.
uint32_t ColorBackground(bool dialog);

// Window and dialog frames.
struct FrameColors {
  uint8_t focused;
  uint8_t unfocused;
};
FrameColors WindowFrameColors(bool dialog);

}  // namespace zova
