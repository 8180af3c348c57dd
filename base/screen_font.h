#pragma once
// Screen fonts from code-page font files ("FONT   " DOS and "FONT.NT"
// Windows NT CPI files) or raw files of 256 glyphs, read through DOS.
#include <cstdint>

namespace zova {

// An allocated block of 256 x height glyph bytes, or null. Code page 0
// takes the file's first entry. *height: in, the wanted height (0: any, a
// 16-line font preferred); out, the height of the glyphs given (for a raw
// file, its size over 256).
uint8_t* ScreenFontLoad(const char* path, uint16_t codePage, int* height);
// The first file the path (wildcards allowed) finds that loads; when none
// is found and the path has a folder, the bare name in the current folder.
uint8_t* ScreenFontFind(const char* path, uint16_t codePage, int* height);

}  // namespace zova
