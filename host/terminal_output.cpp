/*
 * Turns a text-mode frame into escape sequences by comparing it with a saved copy of the previous
 * one and appending the difference to the caller's string. present() validates the frame, chooses
 * between a full redraw and a diff, draws the rows, saves the frame and places the cursor last.
 * The pen, position, cursor style and visibility believed to be on the terminal carry over between
 * calls, so the output has to reach the terminal complete and in order. After anything else has
 * written there, invalidate() must come before the next present().
 */
#include "host/terminal_output.h"

#include <algorithm>
#include <cstring>

namespace zova {

namespace {

// With both sides at most 1024, a frame needs at most 1024 * 1024 * 2 bytes, so the size
// arithmetic cannot overflow.
constexpr int kMaxDimension = 1024;
constexpr size_t kCellBytes = 2;
// Gaps between changed cells up to this width may be rewritten instead of
// skipped, when rewriting them costs fewer bytes than the cursor move.
constexpr int kMaxRewrittenGap = 8;

constexpr uint16_t kCursorDisabled = 0x2000;
constexpr uint8_t kCursorLineMask = 0x1F;

// VGA attribute colour order (blue first) to ANSI order (red first).
constexpr uint8_t kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attributes are reset before the clear because many terminals fill erased cells with the
// current background colour.
constexpr const char kResetAndClear[] = "\x1b[0m\x1b[2J";
constexpr const char kReverseVideo[] = "\x1b[0;7m";
constexpr const char kResetAttributes[] = "\x1b[0m";
constexpr const char kShowCursor[] = "\x1b[?25h";
constexpr const char kHideCursor[] = "\x1b[?25l";
constexpr const char kBlinkingBlock[] = "\x1b[1 q";
constexpr const char kBlinkingUnderline[] = "\x1b[3 q";

// Repeats the top two bits at the bottom so the full range is reached: 63 gives 255 and 42 gives
// 168 + 2 = 170, where a plain shift would stop at 252.
uint8_t Expand6To8(uint8_t v) {
  v &= 0x3F;
  return uint8_t((v << 2) | (v >> 4));
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// A count of 1 is the default and is left out to save a byte. Terminals also take 0 as 1 for
// cursor moves, so callers must pass at least 1.
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

// Takes zero-based cells and writes one-based parameters, dropping those that equal the default of
// 1: (0, 0) gives ESC[H, (3, 0) gives ESC[4H and (0, 7) gives ESC[1;8H.
std::string CursorAddress(int row, int column) {
  std::string s = "\x1b[";
  if (row != 0 || column != 0) AppendNumber(s, row + 1);
  if (column != 0) {
    s += ';';
    AppendNumber(s, column + 1);
  }
  s += 'H';
  return s;
}

// The shortest of the cursor movements that get from `from` to the target.
std::string MoveSequence(bool known, int fromRow, int fromColumn, int row, int column) {
  // The absolute address works from any position, so it is the fallback when the current one is
  // unknown and the length the relative moves have to beat.
  std::string best = CursorAddress(row, column);
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  if (!known) return best;
  if (row == fromRow) {
    if (column == fromColumn) return {};
    std::string s;
    if (column == 0) {
      s = "\r";
    } else if (column > fromColumn) {
      AppendCsi(s, column - fromColumn, 'C');
    } else {
      AppendCsi(s, fromColumn - column, 'D');
    }
    consider(s);
    // An absolute column can be shorter than a relative move: from column 12 to column 2, ESC[10D
    // takes five bytes and ESC[3G four.
    std::string absolute;
    AppendCsi(absolute, column + 1, 'G');
    consider(absolute);
  } else if (column == fromColumn) {
    std::string s;
    if (row > fromRow) AppendCsi(s, row - fromRow, 'B');
    else AppendCsi(s, fromRow - row, 'A');
    consider(s);
  }
  // Two bytes beat every CSI form, which needs at least three. The carriage return makes this work
  // from any starting column.
  if (column == 0 && row == fromRow + 1) consider("\r\n");
  return best;
}

// Appends only the SGR parameters; setPen() supplies the introducer, the separator and the final
// m. In 16 colours, foreground 12 becomes 90 + kAnsiOfVga[4] = 91 and background 1 becomes 40 + 4
// = 44.
void AppendColor(std::string& out, bool background, uint8_t index, TerminalColors colors, const TextPalette& palette) {
  if (colors == TerminalColors::kTrueColor) {
    const DacColor& c = palette[index];
    out += background ? "48;2;" : "38;2;";
    AppendNumber(out, Expand6To8(c.r));
    out += ';';
    AppendNumber(out, Expand6To8(c.g));
    out += ';';
    AppendNumber(out, Expand6To8(c.b));
    return;
  }
  int base = index < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
  AppendNumber(out, base + kAnsiOfVga[index & 7]);
}

}  // namespace

TerminalColors TerminalColorsFromEnv(const char* colorterm) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return TerminalColors::kTrueColor;
  }
  return TerminalColors::kSixteen;
}

const TextPalette& StandardTextPalette() {
  static const TextPalette palette = {{
      {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  }};
  return palette;
}

void TerminalOutput::setTerminalSize(int columns, int rows) {
  columns = std::max(columns, 0);
  rows = std::max(rows, 0);
  // An unchanged size returns early, so reporting it repeatedly does not cost a full redraw.
  if (columns == termColumns_ && rows == termRows_) return;
  termColumns_ = columns;
  termRows_ = rows;
  invalidate();
}

void TerminalOutput::invalidate() {
  // pen_ and at_ are left alone here: clearing this flag forces a full redraw, and present()
  // forgets both when it starts one.
  shownValid_ = false;
  cursorStyle_ = CursorStyle::kUnknown;
  cursorVisibility_ = Visibility::kUnknown;
}

bool TerminalOutput::present(const TextFrame& frame, std::string& out) {
  if (frame.columns <= 0 || frame.rows <= 0 || frame.columns > kMaxDimension || frame.rows > kMaxDimension) return false;
  if (frame.cells.size() < size_t(frame.columns) * size_t(frame.rows) * kCellBytes) return false;
  const GlyphTable& glyphs = frame.glyphs ? *frame.glyphs : Cp437Glyphs();

  bool all = needsFullRedraw(frame, glyphs);
  if (all) {
    out += kResetAndClear;
    pen_.known = false;
    // Erasing the screen does not move the cursor, so its position has to be established by an
    // absolute address.
    at_.known = false;
  }
  const int rows = visibleRows(frame);
  for (int row = 0; row < rows; ++row) drawRow(frame, glyphs, row, all, out);
  // Drawing the notice on full redraws alone is enough: visibleRows() keeps its row out of later
  // diffs, and a new terminal or frame size forces another full redraw.
  if (all && tooSmall(frame)) drawSizeNotice(frame, out);
  remember(frame, glyphs);
  placeCursor(frame, out);
  return true;
}

bool TerminalOutput::tooSmall(const TextFrame& frame) const {
  return (termColumns_ > 0 && termColumns_ < frame.columns) || (termRows_ > 0 && termRows_ < frame.rows);
}

// A terminal too small for the frame shows a notice on its last row, or on
// the row below the frame when that fits; the frame keeps the rows above.
int TerminalOutput::noticeRow(const TextFrame& frame) const {
  // A 2-row terminal with a 3-row frame gives min(2, 4) - 1 = 1, its last row. A 40-row terminal
  // too narrow for a 25-row frame gives row 25, just below the frame.
  return termRows_ > 0 ? std::min(termRows_, frame.rows + 1) - 1 : frame.rows;
}

int TerminalOutput::visibleRows(const TextFrame& frame) const {
  const int rows = termRows_ > 0 ? std::min(frame.rows, termRows_) : frame.rows;
  return tooSmall(frame) ? std::min(rows, noticeRow(frame)) : rows;
}

void TerminalOutput::drawSizeNotice(const TextFrame& frame, std::string& out) {
  std::string text = "Terminal too small (" + std::to_string(termColumns_) + "x" + std::to_string(termRows_) +
                     " of " + std::to_string(frame.columns) + "x" + std::to_string(frame.rows) + "): enlarge it";
  const int width = termColumns_ > 0 ? termColumns_ : frame.columns;
  // Cuts or pads the text to exactly one row, so a 3-column terminal shows "Ter".
  text.resize(size_t(width), ' ');
  moveTo(noticeRow(frame), 0, out);
  out += kReverseVideo;
  out += text;
  out += kResetAttributes;
  pen_.known = false;
  at_.known = false;
}

bool TerminalOutput::needsFullRedraw(const TextFrame& frame, const GlyphTable& glyphs) const {
  // Equal dimensions are what lets drawRow() use one index for both the new cells and the saved
  // ones.
  if (!shownValid_ || frame.columns != shownColumns_ || frame.rows != shownRows_) return true;
  if (glyphs != shownGlyphs_) return true;
  // The palette matters only in true colour; the 16-colour sequences carry colour numbers, not DAC
  // values.
  return colors_ == TerminalColors::kTrueColor && frame.palette != shownPalette_;
}

void TerminalOutput::drawRow(const TextFrame& frame, const GlyphTable& glyphs, int row, bool all, std::string& out) {
  int width = termColumns_ > 0 ? termColumns_ : frame.columns;
  int columns = std::min(frame.columns, width);
  const size_t rowStart = size_t(row) * size_t(frame.columns) * kCellBytes;
  auto changed = [&](int column) {
    size_t i = rowStart + size_t(column) * kCellBytes;
    // Testing all first keeps shown_ from being read during a full redraw, when it may be empty or
    // have another size.
    return all || frame.cells[i] != shown_[i] || frame.cells[i + 1] != shown_[i + 1];
  };
  for (int column = 0; column < columns; ++column) {
    if (!changed(column)) continue;
    bool sameRowBehind = at_.known && at_.row == row && at_.column < column;
    if (sameRowBehind && column - at_.column <= kMaxRewrittenGap) {
      // The gap is tried out in a separate string with a copy of the pen, so dropping it leaves
      // the tracked state untouched.
      std::string gap;
      Pen pen = pen_;
      for (int g = at_.column; g < column; ++g) writeCell(frame, glyphs, row, g, pen, gap);
      // One unchanged cell in the current colours costs 1 byte against 3 for ESC[C and is
      // rewritten; if it needs a colour change such as ESC[97;44m, skipping wins. After a rewrite,
      // moveTo() below adds nothing.
      if (gap.size() <= MoveSequence(true, at_.row, at_.column, row, column).size()) {
        out += gap;
        pen_ = pen;
        at_.column = column;
      }
    }
    moveTo(row, column, out);
    writeCell(frame, glyphs, row, column, pen_, out);
    at_.column = column + 1;
    // At the terminal's last column the cursor's next position depends on
    // the terminal's wrap handling: forget it.
    if (at_.column >= width) at_.known = false;
  }
}

// Leaves at_ to the caller and changes only the pen passed in, which is what allows drawRow() its
// trial run.
void TerminalOutput::writeCell(const TextFrame& frame, const GlyphTable& glyphs, int row, int column, Pen& pen,
                               std::string& out) const {
  size_t i = (size_t(row) * size_t(frame.columns) + size_t(column)) * kCellBytes;
  setPen(pen, frame.cells[i + 1], frame.palette, out);
  AppendGlyphUtf8(out, glyphs[frame.cells[i]]);
}

void TerminalOutput::moveTo(int row, int column, std::string& out) {
  out += MoveSequence(at_.known, at_.row, at_.column, row, column);
  at_ = {true, row, column};
}

// Sends only the half that differs from the pen: going from attribute F6h to 86h keeps foreground
// 6 and emits just ESC[100m in 16 colours.
void TerminalOutput::setPen(Pen& pen, uint8_t attribute, const TextPalette& palette, std::string& out) const {
  uint8_t fg = attribute & 0x0F;
  uint8_t bg = attribute >> 4;  // blinking is off: bit 7 is a bright background
  bool setFg = !pen.known || pen.fg != fg;
  bool setBg = !pen.known || pen.bg != bg;
  if (!setFg && !setBg) return;
  out += "\x1b[";
  if (setFg) AppendColor(out, false, fg, colors_, palette);
  if (setFg && setBg) out += ';';
  if (setBg) AppendColor(out, true, bg, colors_, palette);
  out += 'm';
  pen = {true, fg, bg};
}

void TerminalOutput::placeCursor(const TextFrame& frame, std::string& out) {
  const TextCursor& c = frame.cursor;
  int start = (c.shape >> 8) & kCursorLineMask;
  int end = c.shape & kCursorLineMask;
  int width = termColumns_ > 0 ? std::min(frame.columns, termColumns_) : frame.columns;
  int height = visibleRows(frame);
  // A start line below the end line hides the cursor, as 0F0Eh does with 15 > 14. The height
  // excludes the notice row, so the cursor never lands on it.
  bool visible = !(c.shape & kCursorDisabled) && start <= end && c.column >= 0 && c.column < width && c.row >= 0 &&
                 c.row < height;
  if (!visible) {
    if (cursorVisibility_ != Visibility::kHidden) out += kHideCursor;
    cursorVisibility_ = Visibility::kHidden;
    return;
  }
  // Moving comes before showing, so a hidden cursor does not appear briefly at the last cell
  // drawn.
  moveTo(c.row, c.column, out);
  // More than a quarter of the cell (an insert-mode half block, a full
  // block) shows as a block; the usual two scan lines as an underline.
  CursorStyle style = (end - start + 1) * 4 > c.charHeight ? CursorStyle::kBlock : CursorStyle::kUnderline;
  // Shape 070Fh in a 16-line cell covers 9 lines, and 36 > 16 makes a block. Shape 0607h in an
  // 8-line cell covers 2, and 8 > 8 fails, so it stays an underline.
  if (style != cursorStyle_) out += style == CursorStyle::kBlock ? kBlinkingBlock : kBlinkingUnderline;
  cursorStyle_ = style;
  if (cursorVisibility_ != Visibility::kShown) out += kShowCursor;
  cursorVisibility_ = Visibility::kShown;
}

void TerminalOutput::remember(const TextFrame& frame, const GlyphTable& glyphs) {
  size_t bytes = size_t(frame.columns) * size_t(frame.rows) * kCellBytes;
  // Copies the cells because the frame only holds a span over them. Cells beyond the terminal's
  // edge are saved too although they were not drawn; enlarging the terminal redraws everything, so
  // they are not missed.
  shown_.assign(frame.cells.begin(), frame.cells.begin() + bytes);
  shownColumns_ = frame.columns;
  shownRows_ = frame.rows;
  shownGlyphs_ = glyphs;
  shownPalette_ = frame.palette;
  shownValid_ = true;
}

}  // namespace zova
