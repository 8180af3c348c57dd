#pragma once
// One line of a structure view as text cells: the formatters of the NTFS
// views write their pieces at fixed cells, and the view draws the line.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/format.h"

namespace zova {

constexpr int32_t kTextLineCells = 256;

class TextLine {
 public:
  TextLine() { Clear(); }
  void Clear();
  // Writes the text from a cell on, clipped at the line's end; the cell
  // after the text.
  int32_t Put(int32_t column, std::u16string_view text);
  int32_t Format(int32_t column, const char* format, const ArgRecord& args);
  // One past the last cell written.
  int32_t End() const { return end_; }
  const char16_t* Cells() const { return cells_; }
  std::u16string Text() const { return std::u16string(cells_, size_t(end_)); }

 private:
  char16_t cells_[kTextLineCells];
  int32_t end_ = 0;
};

}  // namespace zova
