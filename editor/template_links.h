#pragma once
// What the items of one row of a template layout link to (the $OPEN... and
// $GOTO... assignments), and the toggles of a row.
#include <cstdint>
#include <vector>

#include "editor/template_rows.h"

namespace zova {

struct TemplateLink {
  int32_t kind = 0;  // 0 none, else the link variable 1..12
  int64_t value = 0;
  int32_t recordSize = 0;  // 0 none
  bool namesTemplate = false;  // guid holds the $OPENTEMPLATE value
  bool templateGiven = false;  // the value was a 16-byte GUID
  uint8_t guid[16] = {};
  int32_t templateOffset = -1;  // -1 none
  uint8_t params[kTemplateParamBytes] = {};  // $1..$4 as the link was made
  int64_t rowToggle = -1;
};

struct TemplateToggle {
  int64_t identity = -1;
  int32_t column = 0;
  int32_t width = 0;
};

TemplateLink TemplateRowLink(const TemplateRows& rows, const TemplateRunInput& in, int32_t row);
std::vector<TemplateToggle> TemplateRowToggles(const TemplateRows& rows, const TemplateRunInput& in, int32_t row);
// The row that shows the toggle, -1 none.
int32_t TemplateToggleRow(const TemplateRows& rows, const TemplateRunInput& in, int64_t identity);

}  // namespace zova
