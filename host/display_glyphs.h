#pragma once
// The program tells the display which glyph each byte of its screen code
// page shows; the terminal draws them and maps typed characters back.
#include "host/terminal_glyphs.h"

namespace zova {

// On the current console hardware; nothing without one.
void DisplaySetGlyphs(const GlyphTable& glyphs);

}  // namespace zova
