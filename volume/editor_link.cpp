#include "volume/editor_link.h"

namespace zova {

uint8_t& EditorDefaultViewMode() {
  static uint8_t mode = kEditorViewHexDump;
  return mode;
}

namespace {
EditorTemplateLookup g_templateLookup = nullptr;
}  // namespace

void SetEditorTemplateLookup(EditorTemplateLookup lookup) { g_templateLookup = lookup; }

int32_t EditorTemplateForViewType(int32_t viewType) { return g_templateLookup ? g_templateLookup(viewType) : -1; }

}  // namespace zova
