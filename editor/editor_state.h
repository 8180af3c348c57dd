#pragma once
// The program-wide state of the disk editor: the "Hide/Show Changes"
// switch, the colour tables and the default raw view mode. It lives for the
// whole run and is never saved.
#include <cstdint>

#include "editor/editor_settings.h"

namespace zova {

// While on, every view shows the data without the pending changes and
// nothing can be edited.
bool& EditorHideChanges();

// The colour table of all views: the built-in attributes with the ones
// "editorcolors=" gives over them; the dark table beside it likewise.
const uint8_t* EditorColors();
const uint8_t* EditorColorsDark();

// 3 hex or 4 text: the view of objects without one of their own.
uint8_t& EditorDefaultRawMode();

}  // namespace zova
