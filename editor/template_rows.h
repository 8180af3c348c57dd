#pragma once
// The rows of one record laid out by a template's display section, with
// the state rows start from, so that a row is reached without running the
// section from its start. The states are kept within a memory budget; a row
// past the last kept state is reached by running on from it.
#include <cstdint>
#include <vector>

#include "editor/template_run.h"

namespace zova {

constexpr size_t kTemplateRowStatesBytes = size_t(32) << 20;

struct TemplateRows {
  std::vector<TemplateRunResume> starts;  // in row order; starts[0] is row 0
  int32_t rowCount = 1;
};

// Runs the display section once over the record.
TemplateRows TemplateBuildRows(const TemplateRunInput& in);
// The run stands on the first item of row; false when it cannot be reached.
// stopAtItems: the run stops at every node.
bool TemplateSeekRow(const TemplateRows& rows, const TemplateRunInput& in, int32_t row, TemplateRun& run,
                     bool stopAtItems);
// The display items of a row, materialised.
std::vector<EditorField> TemplateRowItems(const TemplateRows& rows, const TemplateRunInput& in, int32_t row);

}  // namespace zova
