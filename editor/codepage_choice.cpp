/*
 * Keeps one program-wide choice of display code page and turns raw bytes into printable UTF-16.
 * Menu items are mapped to the choice and back by a shift that depends on defaultOffered, so
 * EditorCodepageSelect and EditorCodepageCurrentItem have to change together.
 */
#include "editor/codepage_choice.h"

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/endian.h"

namespace zova {
namespace {

constexpr char16_t kControlShown = u'.';
constexpr char16_t kFirstPrintable = 0x20;
constexpr int32_t kUnicodeItem = 1;

int32_t ShowControls(char16_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (out[i] < kFirstPrintable) out[i] = kControlShown;
  return n;
}

}  // namespace

EditorCodepageChoice& EditorCodepage() {
  static EditorCodepageChoice choice;
  return choice;
}

bool EditorCodepageSelect(int32_t item) {
  if (item <= 0) return false;
  EditorCodepageChoice& c = EditorCodepage();
  if (item == kUnicodeItem) {
    c.unicode = true;
    c.charShift = 1;
    c.row = -1;
    return true;
  }
  c.unicode = false;
  c.charShift = 0;
  // With "Default" offered, item 2 gives row -1 and item 3 gives row 0; without it, item 2 already
  // gives row 0.
  c.row = item - 2 - (c.defaultOffered ? 1 : 0);
  return true;
}

int32_t EditorCodepageCurrentItem() {
  EditorCodepageChoice& c = EditorCodepage();
  if (c.unicode) return kUnicodeItem;
  const int32_t row = c.row == -1 ? CurrentCodepage : c.row;
  return row + (c.defaultOffered ? 3 : 2);
}

void EditorCodepageFollowLanguage(int32_t currentRow) {
  EditorCodepageChoice& c = EditorCodepage();
  // Choosing Unicode also leaves row at -1, so the flag is tested as well, or a language change
  // would alter the row behind it.
  if (!c.unicode && c.row == -1) c.row = currentRow;
}

int32_t EditorBytesToDisplayText(const uint8_t* bytes, int32_t count, int32_t row, char16_t* out) {
  if (count <= 0) return 0;
  return ShowControls(out, OemToWide(reinterpret_cast<const char*>(bytes), out, count, row, count));
}

int32_t EditorUnitsToDisplayText(const uint8_t* bytes, int32_t units, char16_t* out) {
  for (int32_t i = 0; i < units; ++i) out[i] = char16_t(LoadLe16(bytes + 2 * i));
  return ShowControls(out, units > 0 ? units : 0);
}

}  // namespace zova
