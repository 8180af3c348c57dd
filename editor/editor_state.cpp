#include "editor/editor_state.h"

#include <algorithm>
#include <cstring>

#include "volume/editor_link.h"

namespace zova {
namespace {

constexpr uint8_t kDefaultColors[kEditorColorCount] = {0x1B, 0x1E, 0x3F, 0x30, 0x0F, 0x0E, 0x1A, 0x1A,
                                                       0x1C, 0x03, 0x07, 0x1F, 0x1E, 0x1E, 0x1C, 0x00};
constexpr uint8_t kDefaultDarkColors[kEditorColorCount] = {0x0F, 0x0B, 0x3F, 0x3F, 0x0F, 0x0E, 0x0A, 0x0A,
                                                           0x0C, 0x03, 0x07, 0x0B, 0x0E, 0x0E, 0x0C, 0x00};

const uint8_t* Overlaid(uint8_t* table, const uint8_t* defaults, const uint8_t* given, int count) {
  std::memcpy(table, defaults, kEditorColorCount);
  std::memcpy(table, given, size_t(std::clamp(count, 0, kEditorColorCount)));
  return table;
}

}  // namespace

bool& EditorHideChanges() {
  static bool hide = false;
  return hide;
}

const uint8_t* EditorColors() {
  static uint8_t table[kEditorColorCount];
  const EditorSettings& s = EditorSettingsInForce();
  return Overlaid(table, kDefaultColors, s.colors, s.colorCount);
}

const uint8_t* EditorColorsDark() {
  static uint8_t table[kEditorColorCount];
  const EditorSettings& s = EditorSettingsInForce();
  return Overlaid(table, kDefaultDarkColors, s.colorsDark, s.colorDarkCount);
}

uint8_t& EditorDefaultRawMode() { return EditorDefaultViewMode(); }

}  // namespace zova
