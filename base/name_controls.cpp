#include "base/name_controls.h"

namespace zova {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

}  // namespace

int32_t ShowNameControls(char16_t* name, int32_t length, int32_t capacity) {
  if (capacity < 0) return 0;
  int32_t kept = 0, shown = 0;
  for (; kept < length; ++kept) {
    const int32_t width = IsNameControl(name[kept]) ? 2 : 1;
    if (shown + width > capacity) break;
    shown += width;
  }
  // A pair cut in two would leave half a character.
  if (kept < length && kept > 0 && IsHighSurrogate(name[kept - 1])) {
    --kept;
    --shown;
  }
  // From the end, so that every unit is read before its place is written.
  int32_t to = shown;
  for (int32_t from = kept; from-- > 0;) {
    const char16_t c = name[from];
    if (IsNameControl(c)) {
      name[--to] = char16_t(CaretLetter(c));
      name[--to] = char16_t(kNameCaret);
    } else {
      name[--to] = c;
    }
  }
  name[shown] = 0;
  return shown;
}

std::string ShowNameControls(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    if (IsNameControl(uint8_t(c))) {
      shown += kNameCaret;
      shown += CaretLetter(uint8_t(c));
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace zova
