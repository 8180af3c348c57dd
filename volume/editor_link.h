#pragma once
// What the readers share with the disk editor, which sits above them: the
// view mode that an editor file opened by a reader takes.
#include <cstdint>

namespace zova {

constexpr uint8_t kEditorViewHexDump = 3;

// The editor's program-wide default view mode; hex dump until the editor
// sets another.
uint8_t& EditorDefaultViewMode();

}  // namespace zova
