#pragma once
// The settings keys of the text UI: dialog frames, the glyph tables and the
// colours.

namespace zova {

// Registers them (base/settings_registry.h).
void RegisterUiSettings();

}  // namespace zova
