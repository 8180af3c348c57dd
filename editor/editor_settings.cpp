#include "editor/editor_settings.h"

#include <algorithm>

#include "base/settings_keys.h"

namespace zova {

EditorSettings& EditorSettingsInForce() {
  static EditorSettings settings;
  return settings;
}

void RegisterEditorSettings() {
  EditorSettings& s = EditorSettingsInForce();
  RegisterSettings("editor",
                   {
                       FirstTextKey("editortemplates=", s.templateFiles, kEditorTemplatePathBytes),
                       FlagKey("editmode=%l", s.editMode),
                       ByteListKey("editorcolors=", s.colors, kEditorColorCount, &s.colorCount),
                       ByteListKey("editorcolorsdark=", s.colorsDark, kEditorColorCount, &s.colorDarkCount),
                       NumberKey("editorhexcolsnum=%l",
                                 [](int32_t v) {
                                   if (v >= 0) EditorSettingsInForce().hexColumns = std::min(v, kEditorHexMax);
                                 }),
                       NumberKey("editorhexgroupsize=%l",
                                 [](int32_t v) {
                                   if (v >= 0) EditorSettingsInForce().hexGroupSize = std::min(v, kEditorHexMax);
                                 }),
                   },
                   [] { EditorSettingsInForce() = EditorSettings(); });
}

}  // namespace zova
