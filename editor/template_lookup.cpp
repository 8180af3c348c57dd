#include "editor/template_lookup.h"

namespace zova {

int32_t TemplateIndexForViewType(int32_t) { return -1; }

int32_t TemplateViewTypeForIndex(int32_t, int32_t) { return 0; }

}  // namespace zova
