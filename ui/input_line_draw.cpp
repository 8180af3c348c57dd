// How an input line shows its text: the visible part laid out in cells,
// the caret kept in sight by display columns (a UTF-8 character of several
// bytes takes one cell), and multi-line fields wrapped from their first line.
#include <algorithm>
#include <vector>

#include "base/text_layout_measure.h"
#include "base/utf.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/glyphs.h"
#include "ui/input_line.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int kColorField = 15;
constexpr int kColorSelected = 16;
constexpr int kColorFieldDisabled = 17;
constexpr int kGlyphScrolledLeft = 0;
constexpr int kGlyphScrolledRight = 1;
constexpr int kGlyphComboArrow = 4;
constexpr uint16_t kWrap = kMeasureWrap | kMeasureFirstLine;

bool IsUtf8Start(uint8_t byte) { return (byte & 0xC0) != 0x80; }

// Start offsets of the wrapped lines of a text.
std::vector<int32_t> LineStarts(const std::vector<char16_t>& text, int32_t width) {
  std::vector<int32_t> starts{0};
  for (int32_t at = 0; text[size_t(at)] != 0;) {
    int lines = 0, w = 0;
    const int next = TextMeasureCore(text.data() + at, -1, kWrap, true, &lines, &w, width);
    if (next <= 0) break;
    at += next;
    if (text[size_t(at)] == 0 && text[size_t(at) - 1] != 0x0D) break;
    starts.push_back(at);
  }
  return starts;
}

// The line holding a position.
int32_t LineOf(const std::vector<int32_t>& starts, int32_t at) {
  return int32_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
}

}  // namespace

int32_t InputLine::ToWide(int32_t from, int32_t to, char16_t* out, int32_t max) const {
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  int32_t n = 0;
  if (wide) {
    n = std::min(to - from, max);
    std::copy_n(static_cast<const char16_t*>(buffer) + from, n, out);
  } else {
    n = Utf8ToWideN(static_cast<const char*>(buffer) + from, out, to - from, max);
  }
  if (secret) std::fill_n(out, n, u'*');
  return n;
}

// The caret's display column from the first column.
int32_t InputLine::CaretColumn(int32_t width) const {
  char16_t text[kLineMaxCells + 1];
  const int32_t n = ToWide(firstColumn, length, text, kLineMaxCells);
  char16_t upToCaret[kLineMaxCells + 1];
  const int32_t at = ToWide(firstColumn, caret, upToCaret, kLineMaxCells);
  if (at >= n) return at;
  int cursor = at;
  TextLayoutLine(nullptr, text, n, &cursor, kLayoutWide | (layoutFlag ? kLayoutOneRun : 0), 0,
                 std::min(width, kLineMaxCells), 0);
  return cursor == kCursorNotFound ? at : cursor;
}

void InputLine::KeepCaretVisible() {
  const int32_t margin = noEditing ? 1 : 0;
  const int32_t width = std::min(size.x - 2 * margin, kMaxViewWidth);
  if (multiLine) {
    KeepLinesVisible(width, margin);
    return;
  }
  if (caret < firstColumn) {
    firstColumn = CharStartBefore(caret);  // one character of context
  } else {
    while (width > 1 && firstColumn < length && CaretColumn(width) >= width - 1) firstColumn = CharEndAfter(firstColumn);
  }
  ViewSetCursor(this, CaretColumn(width) + margin, 0, nullptr);
}

void InputLine::KeepLinesVisible(int32_t width, int32_t margin) {
  std::vector<char16_t> text(size_t(length) + 1, 0);
  ToWide(0, length, text.data(), length);
  const std::vector<int32_t> starts = LineStarts(text, width);
  std::vector<char16_t> scratch(size_t(length) + 1);
  const int32_t at = ToWide(0, caret, scratch.data(), length);
  const int32_t line = LineOf(starts, at);
  const int32_t rows = std::max(size.y, 1);
  if (line < firstLine) firstLine = std::max(line - 1, 0);
  if (line >= firstLine + rows) firstLine = line - rows + 1;
  ViewSetCursor(this, at - starts[size_t(line)] + margin, line - firstLine, nullptr);
}

// Without wrapping the text may not have more lines than the field rows.
void InputLine::FitLines() {
  auto lineCount = [this] {
    int32_t lines = 1;
    for (int32_t i = 0; i < length; ++i) lines += UnitAt(i) == 0x0D;
    return lines;
  };
  while (length > 0 && lineCount() > std::max(size.y, 1)) {
    int32_t last = length - 1;
    while (!wide && last > 0 && !IsUtf8Start(uint8_t(UnitAt(last)))) --last;
    RemoveAt(last);
  }
  caret = std::min(caret, length);
}

void InputLine::Draw(Canvas& canvas) {
  const Rect area = ViewExtent(this);
  const bool disabled = state & kStateDisabled;
  const bool focused = state & kStateFocused;
  const uint8_t fieldAttr = ColorText(ColorGet(kColorField));
  const uint8_t offAttr = ColorText(ColorGet(kColorFieldDisabled));
  Rect textArea = area;
  if (noEditing || disabled) {
    CanvasFillRect(canvas, area, ' ', offAttr);
    CanvasFillRect(canvas, MakeRect(area.a.x, area.a.y, area.a.x + 1, area.a.y + 1), '[', offAttr);
    CanvasFillRect(canvas, MakeRect(area.b.x - 1, area.a.y, area.b.x, area.a.y + 1), ']', offAttr);
    textArea = MakeRect(area.a.x + 1, area.a.y, area.b.x - 1, area.b.y);
  } else {
    CanvasClearRect(canvas, area, fieldAttr);
  }
  uint8_t textAttr = fieldAttr;
  if (noEditing && !(focused && selectAll))
    textAttr = ColorText(ColorGet(kColorDialogText));
  else if (disabled)
    textAttr = offAttr;
  else if (focused && selectAll)
    textAttr = ColorText(ColorGet(kColorSelected));
  const int32_t width = std::min(RectWidth(textArea), kLineMaxCells);
  if (buffer && width > 0) {
    canvas.attribute = textAttr;
    Point cursorCell = multiLine ? DrawLines(canvas, textArea) : DrawSingleLine(canvas, textArea, width);
    if (focused && !selectAll && !noEditing) {
      const Rect c = MakeRect(cursorCell.x, cursorCell.y, cursorCell.x + 1, cursorCell.y + 1);
      CanvasSetAttr(canvas, c, ColorText(ColorGet(kColorSelected)));
    }
  }
  if (combo) {
    const Rect last = MakeRect(area.b.x - 1, area.a.y, area.b.x, area.a.y + 1);
    CanvasFillRect(canvas, last, UiGlyph(kGlyphMarks, kGlyphComboArrow), textAttr);
  }
}

Point InputLine::DrawSingleLine(Canvas& canvas, const Rect& textArea, int32_t width) {
  char16_t text[kLineMaxCells + 1];
  const int32_t n = ToWide(std::max(firstColumn, 0), length, text, kLineMaxCells);
  Cell cells[kLineMaxCells];
  CellFill(cells, width, ' ', canvas.attribute);
  TextLayoutLine(cells, text, n, nullptr, kLayoutWide | (layoutFlag ? kLayoutOneRun : 0), canvas.attribute, width, 0);
  CanvasDrawCells(canvas, textArea.a.x, textArea.a.y, std::min(n, width), 1, cells);
  const Rect first = MakeRect(textArea.a.x, textArea.a.y, textArea.a.x + 1, textArea.a.y + 1);
  if (firstColumn > 0) CanvasFillRect(canvas, first, UiGlyph(kGlyphMarks, kGlyphScrolledLeft), canvas.attribute);
  if (n > width)
    CanvasFillRect(canvas, Moved(first, width - 1, 0), UiGlyph(kGlyphMarks, kGlyphScrolledRight), canvas.attribute);
  return {textArea.a.x + CaretColumn(width), textArea.a.y};
}

Point InputLine::DrawLines(Canvas& canvas, const Rect& textArea) {
  std::vector<char16_t> text(size_t(length) + 1, 0);
  ToWide(0, length, text.data(), length);
  const std::vector<int32_t> starts = LineStarts(text, RectWidth(textArea));
  const int32_t first = std::clamp(firstLine, 0, int32_t(starts.size()) - 1);
  DrawTextWrappedSimple(canvas, textArea, text.data() + starts[size_t(first)], true);
  std::vector<char16_t> scratch(size_t(length) + 1);
  const int32_t at = ToWide(0, caret, scratch.data(), length);
  const int32_t line = LineOf(starts, at);
  return {textArea.a.x + at - starts[size_t(line)], textArea.a.y + line - first};
}

}  // namespace zova
