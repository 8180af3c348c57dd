#pragma once
// Shortening a file name to a field width with "...".
#include <cstdint>

namespace zova {

// Length of the extension (dot included) that ends at `end`, looking back
// over at most maxBack units; 0 when a "\" or ":" comes first or no dot is
// within reach. The caller keeps maxBack within the text.
int WPathExtLength(const char16_t* end, int maxBack);

// Copies the text (length -1: up to its NUL, at most 7FFFh units) into dst,
// cut to `width` units: the start of the text, "...", and with keepExtension
// the extension when there is room for it. Widths 1 to 4 give the first
// width - 1 units and ".". dst holds width + 1 units (or length + 1 when the
// text fits). Returns the units written; the result is NUL-terminated.
int ShortenPathText(const char16_t* text, int length, char16_t* dst, bool keepExtension, int width);

}  // namespace zova
