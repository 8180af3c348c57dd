#pragma once
// The user templates that stand for the built-in view types of the record
// navigations. No template files are loaded in this build, so every lookup
// answers none and the views fall back to their default.
#include <cstdint>

namespace zova {

// The loaded template for a built-in view type, -1 none.
int32_t TemplateIndexForViewType(int32_t viewType);
// The built-in type a loaded template stands for, 0 none.
int32_t TemplateViewTypeForIndex(int32_t viewType, int32_t templateIndex);

}  // namespace zova
