#include "editor/editor_settings.h"

namespace zova {

EditorSettings& EditorSettingsInForce() {
  static EditorSettings settings;
  return settings;
}

}  // namespace zova
