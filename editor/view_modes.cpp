#include "editor/view_modes.h"

#include "editor/editor_state.h"
#include "editor/template_lookup.h"

namespace zova {
namespace {

bool HasOwnView(int32_t mode) {
  return (mode >= kViewModeHex && mode <= kViewModeNtfsList) || mode == kViewModeClusterMap;
}

}  // namespace

void EditorViewRequestResolve(FileRef& ref) {
  if (HasOwnView(ref.viewMode)) return;
  if (ref.viewMode == kViewModeTemplate) {
    ref.requestedViewType = TemplateViewTypeForIndex(ref.requestedViewType, ref.templateIndex);
    return;
  }
  const int32_t index = TemplateIndexForViewType(ref.viewMode);
  if (index >= 0) {
    ref.templateIndex = index;
    ref.requestedViewType = ref.viewMode;
    ref.viewMode = kViewModeTemplate;
    return;
  }
  ref.requestedViewType = 0;
  ref.viewMode = EditorDefaultRawMode();
}

}  // namespace zova
