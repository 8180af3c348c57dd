/*
 * Fills a fixed row of cells with text pieces; Format builds its text in a local buffer and leaves
 * the copying to Put.
 */
#include "editor/text_line.h"

#include <algorithm>

namespace zova {

void TextLine::Clear() {
  std::fill(std::begin(cells_), std::end(cells_), u' ');
  end_ = 0;
}

int32_t TextLine::Put(int32_t column, std::u16string_view text) {
  // Nothing is written outside the line: -3 returns 0, 300 returns 300.
  if (column < 0 || column >= kTextLineCells) return std::max(column, 0);
  const int32_t n = std::min(int32_t(text.size()), kTextLineCells - column);
  std::copy_n(text.begin(), n, cells_ + column);
  // Writing left of earlier text never shortens the line.
  end_ = std::max(end_, column + n);
  return column + n;
}

int32_t TextLine::Format(int32_t column, const char* format, const ArgRecord& args) {
  if (column < 0 || column >= kTextLineCells) return std::max(column, 0);
  char16_t text[kTextLineCells + 1];
  const int32_t n = FormatWide(text, format, args, kTextLineCells - column);
  return Put(column, std::u16string_view(text, size_t(std::max(n, 0))));
}

}  // namespace zova
