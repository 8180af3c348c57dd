/*
 * Counts the lines of a text and finds the widest or last width without storing the lines.
 * TextMeasureCore clears the results, turns away empty texts and starts Measurer::Run, which calls
 * MeasureLine from the place where the line before ended. MeasureLine reports how its line ended,
 * and Run uses that to tell a real break from a wrap. The quote state lives in the object, so
 * lines must be measured in order.
 */
#include "base/text_layout_measure.h"

namespace zova {
namespace {

constexpr char16_t kCr = 0x0D;
constexpr char16_t kLf = 0x0A;
constexpr char16_t kCentreMark = 0x03;  // a line that begins with it is centred

class Measurer {
 public:
  Measurer(const void* text, int length, uint16_t flags, bool wide, int wrap)
      : bytes_(static_cast<const uint8_t*>(text)),
        units_(static_cast<const char16_t*>(text)),
        wide_(wide),
        length_(length),
        hotKeys_(flags & kMeasureHotKeys),
        wrapAtSpaces_(flags & kMeasureWrap),
        single_(flags & kMeasureSingleLine),
        firstOnly_(flags & kMeasureFirstLine),
        wrap_(wrap) {}

  // A NUL ends the text even when a length is given; with a negative length it is the only end.
  bool End(int i) const { return (length_ >= 0 && i >= length_) || At(i) == 0; }
  // Measures the whole text; returns where the next line would begin.
  int Run(int* lines, int* width, bool lastWidth);

 private:
  enum class LineEnd { kText, kBreak, kOverflow };
  struct Line {
    int first;
    int next;
    int width;
    LineEnd end;
  };

  char16_t At(int i) const { return wide_ ? units_[i] : bytes_[i]; }
  bool IsBreak(char16_t u) const { return !single_ && (u == kCr || u == kLf); }
  Line MeasureLine(int pos);

  const uint8_t* bytes_;
  const char16_t* units_;
  bool wide_;
  int length_;
  bool hotKeys_, wrapAtSpaces_, single_, firstOnly_;
  int wrap_;
  bool inQuotes_ = false;  // runs on across lines
};

Measurer::Line Measurer::MeasureLine(int pos) {
  const int first = pos;
  int count = 0;
  int breakPos = -1, breakCount = 0;
  for (;;) {
    if (End(pos)) return {first, pos, count, LineEnd::kText};
    const char16_t u = At(pos);
    if (IsBreak(u)) {
      int next = pos + 1;
      if (!End(next) && IsBreak(At(next)) && At(next) != u) ++next;  // CR LF or LF CR
      return {first, next, count, LineEnd::kBreak};
    }
    int step = 1, cells = 1;
    if (hotKeys_ && u == '&') {
      if (!End(pos + 1) && At(pos + 1) == '&') {
        step = 2;
      } else {
        cells = 0;
      }
    }
    if (wrapAtSpaces_ && u == ' ' && !inQuotes_ && pos != 0) {
      // The break point is noted before the overflow test, so the space that overflows can itself
      // be the break: "abc def" with wrap 3 gives a line of width 3 and goes on at index 4.
      breakPos = pos;
      breakCount = count;
    }
    if (cells && wrap_ > 0 && count + cells > wrap_ && pos != first) {
      if (single_) return {first, first, wrap_, LineEnd::kOverflow};
      int next = pos;
      if (breakPos >= 0) {
        count = breakCount;
        next = breakPos + 1;
      }
      while (!End(next) && At(next) == ' ') ++next;  // a wrapped line never begins with a space
      return {first, next, count, LineEnd::kOverflow};
    }
    if (wrapAtSpaces_ && u == '"') inQuotes_ = !inQuotes_;
    count += cells;
    pos += step;
  }
}

int Measurer::Run(int* lines, int* width, bool lastWidth) {
  int pos = 0;
  bool afterBreak = true;  // the start of the text counts as one
  Line line{0, 0, 0, LineEnd::kText};
  for (;;) {
    // The mark counts only at the start of the text or after a real break; after a wrap it is
    // measured as a character.
    if (afterBreak && !End(pos) && At(pos) == kCentreMark) ++pos;
    line = MeasureLine(pos);
    ++*lines;
    if (line.width > *width) *width = line.width;
    if (single_ && line.end == LineEnd::kOverflow) {
      *width = line.width;
      return line.first;
    }
    pos = line.next;
    afterBreak = line.end == LineEnd::kBreak;
    if (single_ || firstOnly_ || line.end == LineEnd::kText) break;
    if (End(pos)) {
      if (afterBreak) {
        ++*lines;  // the empty line after a final line break
        line = {pos, pos, 0, LineEnd::kText};
      }
      break;
    }
  }
  // A line that still ends in a break here was stopped by kMeasureFirstLine. Its last width is 0,
  // because the next line would begin at column 0.
  if (lastWidth) *width = line.end == LineEnd::kBreak ? 0 : line.width;
  return pos;
}

}  // namespace

int TextMeasureCore(const void* text, int length, uint16_t flags, bool wide, int* lines, int* width, int wrap) {
  *lines = 0;
  *width = 0;
  if (!text || length == 0) return 0;
  Measurer m(text, length, flags, wide, wrap);
  if (m.End(0)) return 0;
  return m.Run(lines, width, flags & kMeasureLastWidth);
}

int TextMeasureWide(const char16_t* text, uint16_t flags, int wrap, int* lines, int* width) {
  return TextMeasureCore(text, -1, flags, true, lines, width, wrap);
}

}  // namespace zova
