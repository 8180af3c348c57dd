#pragma once
// The editor's display code page, one for the whole program: UTF-16, or a
// row of the code-page table (-1 the current code page). Character columns
// and text fields of every editor view show bytes through it.
#include <cstdint>

namespace zova {

struct EditorCodepageChoice {
  bool unicode = false;
  uint8_t charShift = 0;  // log2 of the bytes per character
  int32_t row = -1;
  bool defaultOffered = false;  // the menu was built without a current code page
};

EditorCodepageChoice& EditorCodepage();

// Menu item 1 is "Unicode"; with "Default" offered item 2 is the current
// code page; then the rows of the table. False for an item of 0 or less.
bool EditorCodepageSelect(int32_t item);
// The menu item of the present choice (1 for Unicode).
int32_t EditorCodepageCurrentItem();
// A language was applied: a row still -1 without Unicode takes the new
// current code page.
void EditorCodepageFollowLanguage(int32_t currentRow);

// Bytes to UTF-16 through a code page (-1 the current one), units below
// 20h shown as "."; the units written.
int32_t EditorBytesToDisplayText(const uint8_t* bytes, int32_t count, int32_t codepageRow, char16_t* out);
// Little-endian UTF-16 units, units below 20h shown as ".".
int32_t EditorUnitsToDisplayText(const uint8_t* bytes, int32_t units, char16_t* out);

}  // namespace zova
