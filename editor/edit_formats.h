#pragma once
// The two format texts an in-place edit of a format-kind field works with:
// one that parses what the user typed (blanks around a number allowed) and
// one that shows the value while it is edited (no padding width, unless the
// width pads with zeros).
#include <cstdint>

namespace zova {

constexpr int kEditFormatMax = 31;

struct FieldEditFormats {
  char parse[kEditFormatMax + 1] = {};
  char edit[kEditFormatMax + 1] = {};
};

// False for a type text too long to be edited.
bool FieldEditFormatsFrom(const char* typeText, FieldEditFormats& out);

}  // namespace zova
