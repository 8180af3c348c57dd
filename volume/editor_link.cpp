#include "volume/editor_link.h"

namespace zova {

uint8_t& EditorDefaultViewMode() {
  static uint8_t mode = kEditorViewHexDump;
  return mode;
}

}  // namespace zova
