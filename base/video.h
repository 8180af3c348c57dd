#pragma once
// The video mode, the screen font and colour palette, and the hardware
// cursor, through the video BIOS (int 10h), the VGA's graphics controller
// and the BIOS data area.
#include <cstdint>

namespace zova {

// Set from "vgafont=", "vgafontrows=" and "vgapalette=": a block of
// 256 x height glyph bytes or null, a height in lines (0: none), and 16
// RGB triples of 6-bit values (48 bytes) or null. The screen owns them.
extern uint8_t* ScreenFontGlyphs;
extern int ScreenFontHeight;
extern uint8_t* ScreenPalette;

constexpr int kMaxFontHeight = 32;

void VideoSetCursorShape(uint16_t shape);
void VideoSetCursorPos(uint16_t position);  // row high, column low
void VideoGetCursor(uint16_t* position, uint16_t* shape);
void VideoScrollUp(uint8_t lines, uint16_t topLeft, uint16_t bottomRight);
void VideoSetBlink(uint8_t mode);  // 0: intensity (16 background colours)
// DAC registers first .. first + count - 1 as RGB triples, through the
// transfer buffer; false when the buffer is taken or too small.
bool VideoSetDacBlock(int first, int count, const uint8_t* rgb);
bool VideoGetDacBlock(int first, int count, uint8_t* rgb);
// Glyphs given: a user font of 256 x height bytes (false when the height is
// not 1-32 or the glyphs do not fit the transfer buffer); none: the ROM font
// of the height (14, 8, else 16).
bool VideoLoadFont(const uint8_t* glyphs, int height);

void CursorShow();
void CursorHide();
void CursorMoveTo(int column, int row);

// The program ends with this code when the screen cannot be set up.
constexpr int kScreenSetupExitCode = 1;

// False when the draw and shadow buffers cannot be had: nothing can be
// drawn any more, and the caller ends the program.
bool VideoModeSetup();
void VideoApplyPalette();
void VideoApplyFontPalette();
// Takes the glyph block (or null) and the height; false as VideoModeSetup.
bool ScreenSetFont(uint8_t* glyphs, int height);
void ScreenRestoreOnExit();
void ScreenDone();
bool VideoNop();
void ScreenNop();

// The screen code page's glyphs go to the display.
void ScreenGlyphsPublish();

}  // namespace zova
