#pragma once
// The presenter: shows the VGA text buffer on an xterm-compatible terminal.
// Each present() compares the frame with the last one shown and writes only
// what changed: runs of changed cells, the fewest bytes of cursor movement,
// colour changes only where the colour changes. The terminal is expected to
// run with autowrap off (the session sets that up).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/terminal_glyphs.h"

namespace zova {

enum class TerminalColors {
  kSixteen,    // SGR 30-37/90-97 and 40-47/100-107
  kTrueColor,  // SGR 38;2 and 48;2 from the DAC palette
};

// COLORTERM=truecolor or 24bit selects truecolour; anything else, or unset, 16 colours.
TerminalColors TerminalColorsFromEnv(const char* colorterm);

struct DacColor {
  uint8_t r, g, b;  // 6-bit DAC values
  bool operator==(const DacColor&) const = default;
};
using TextPalette = std::array<DacColor, 16>;

// The DAC colours of the 16 text attributes after a mode set.
const TextPalette& StandardTextPalette();

struct TextCursor {
  int column = 0;
  int row = 0;               // a row outside the frame hides the cursor
  uint16_t shape = 0x0607;   // start line high, end line low, as int 10h 01h takes it
  uint8_t charHeight = 16;   // scan lines per character
};

struct TextFrame {
  std::span<const uint8_t> cells;  // character byte then attribute, row by row
  int columns = 0;
  int rows = 0;
  const GlyphTable* glyphs = nullptr;  // nullptr: CP437
  TextPalette palette = StandardTextPalette();
  TextCursor cursor;
};

class TerminalOutput {
 public:
  explicit TerminalOutput(TerminalColors colors) : colors_(colors) {}

  // The terminal's size in cells; what lies beyond it is not drawn, and a
  // notice on the terminal says so until it is large enough. 0 means "as
  // large as the frame". Changing it redraws everything next time.
  void setTerminalSize(int columns, int rows);
  // The next present() redraws every cell (first frame, after a resize or
  // after another program used the terminal).
  void invalidate();

  // Appends to out the bytes that bring the terminal to this frame. False
  // (nothing appended) when the frame's cells do not cover its size.
  bool present(const TextFrame& frame, std::string& out);

 private:
  struct Pen {
    bool known = false;
    uint8_t fg = 0, bg = 0;
  };
  struct Position {
    bool known = false;
    int row = 0, column = 0;
  };
  enum class CursorStyle : uint8_t { kUnknown, kBlock, kUnderline };
  enum class Visibility : uint8_t { kUnknown, kShown, kHidden };

  bool needsFullRedraw(const TextFrame& frame, const GlyphTable& glyphs) const;
  bool tooSmall(const TextFrame& frame) const;
  int noticeRow(const TextFrame& frame) const;
  int visibleRows(const TextFrame& frame) const;
  void drawSizeNotice(const TextFrame& frame, std::string& out);
  void drawRow(const TextFrame& frame, const GlyphTable& glyphs, int row, bool all, std::string& out);
  void writeCell(const TextFrame& frame, const GlyphTable& glyphs, int row, int column, Pen& pen, std::string& out) const;
  void moveTo(int row, int column, std::string& out);
  void setPen(Pen& pen, uint8_t attribute, const TextPalette& palette, std::string& out) const;
  void placeCursor(const TextFrame& frame, std::string& out);
  void remember(const TextFrame& frame, const GlyphTable& glyphs);

  TerminalColors colors_;
  int termColumns_ = 0, termRows_ = 0;

  bool shownValid_ = false;
  int shownColumns_ = 0, shownRows_ = 0;
  std::vector<uint8_t> shown_;
  GlyphTable shownGlyphs_{};
  TextPalette shownPalette_{};

  Pen pen_;
  Position at_;
  CursorStyle cursorStyle_ = CursorStyle::kUnknown;
  Visibility cursorVisibility_ = Visibility::kUnknown;
};

}  // namespace zova
