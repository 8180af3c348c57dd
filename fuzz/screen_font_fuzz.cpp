// Screen-font files are outside input: whatever a file holds, a font load
// gives either nothing or a whole glyph block the font call can take
// (256 glyphs of 1 to 32 lines), and never reads past what it allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/screen_font.h"
#include "fuzz/fuzz_machine.h"

namespace {

struct FontMachine : zova::fuzz::DriveMachine {
  FontMachine() : DriveMachine("zova-font-fuzz") {}
};

void Check(uint16_t codePage, int wanted) {
  int height = wanted;
  uint8_t* glyphs = zova::ScreenFontLoad("T:\\FONT.CPI", codePage, &height);
  if (!glyphs) return;
  if (height < 1 || height > 32) std::abort();
  // The whole block is there: the last glyph's last line can be read.
  volatile uint8_t last = glyphs[256 * height - 1];
  (void)last;
  zova::MemFreeAndNil(glyphs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FontMachine m;
  std::ofstream(m.folder / "FONT.CPI", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  for (uint16_t codePage : {0, 437, 866}) {
    Check(codePage, 0);
    Check(codePage, 16);
  }
  return 0;
}
