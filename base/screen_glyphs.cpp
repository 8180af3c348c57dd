#include "base/codepage.h"
#include "base/video.h"
#include "host/display_glyphs.h"

namespace zova {

namespace {

constexpr int kHighBytes = 0x80;

}  // namespace

// Bytes below 80h show the PC font's glyphs; the upper half shows the screen
// code page's characters where it has them.
void ScreenGlyphsPublish() {
  GlyphTable glyphs = Cp437Glyphs();
  const CodepageEntry* e = ScreenCodepage >= 0 ? CodepageRow(ScreenCodepage) : nullptr;
  if (e && e->byteTable)
    for (int i = 0; i < kCodepageHighBytes; ++i)
      if (CodepageUnitIsChar(e->byteTable[i])) glyphs[kHighBytes + i] = e->byteTable[i];
  DisplaySetGlyphs(glyphs);
}

}  // namespace zova
