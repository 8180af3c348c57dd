#pragma once
// The user templates that stand for the built-in view types 128..153 of the
// record navigations, tied to them by GUID.
#include <cstdint>

namespace zova {

// The GUID of a built-in view type, null outside 128..153.
const uint8_t* TemplateViewTypeGuid(int32_t viewType);
// The loaded template for a built-in view type, -1 none.
int32_t TemplateIndexForViewType(int32_t viewType);
// The built-in type a loaded template stands for, 0 none.
int32_t TemplateViewTypeForIndex(int32_t viewType, int32_t templateIndex);

}  // namespace zova
