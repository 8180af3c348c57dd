#pragma once
// The settings of the disk editor, filled from the settings file through the
// keys the editor registers.
#include <cstdint>

namespace zova {

constexpr int kEditorTemplatePathBytes = 259;
constexpr int kEditorColorCount = 16;
constexpr int32_t kEditorHexMax = 256;

struct EditorSettings {
  char templateFiles[kEditorTemplatePathBytes + 1] = {};  // "editortemplates=", first wins
  bool editMode = false;                                 // "editmode="
  int32_t hexColumns = 16;                               // "editorhexcolsnum=", 0 to 256
  int32_t hexGroupSize = 8;                              // "editorhexgroupsize=", 0 to 256
  // "editorcolors=" and "editorcolorsdark="; a count of 0 keeps the built-in set.
  uint8_t colors[kEditorColorCount] = {};
  int colorCount = 0;
  uint8_t colorsDark[kEditorColorCount] = {};
  int colorDarkCount = 0;
};

EditorSettings& EditorSettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterEditorSettings();

}  // namespace zova
