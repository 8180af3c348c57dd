/*
 * Splits a record's display into rows and finds a row again without a full run. Building steps the
 * display section once, counts the rows and saves the run's state at row starts; seeking restores
 * the nearest saved state and steps on from there. Both must get the same input, since a saved
 * state holds positions and variables but not the template or data.
 */
#include "editor/template_rows.h"

#include <algorithm>

namespace zova {
namespace {

size_t StateBytes(const TemplateRunResume& state) { return sizeof state + state.values.size() * sizeof(int64_t); }

}  // namespace

TemplateRows TemplateBuildRows(const TemplateRunInput& in) {
  TemplateRows rows;
  TemplateRun run;
  if (!TemplateRunInit(run, in, kSectionDisplay, true)) return rows;
  rows.starts.push_back(TemplateRunSave(run));
  size_t kept = StateBytes(rows.starts.back());
  int32_t completed = 0;
  while (TemplateRunStep(run)) {
    if (!run.rowComplete) continue;
    ++completed;
    TemplateRunResume next = TemplateRunSave(run);
    // The step that completed a row leaves run.row on it, so the saved state belongs to the row
    // after.
    next.row = run.row + 1;
    // Counting goes on without saving.
    if (kept + StateBytes(next) > kTemplateRowStatesBytes) continue;
    kept += StateBytes(next);
    rows.starts.push_back(std::move(next));
  }
  // Items after the last row end form a row of their own.
  rows.rowCount = std::max(1, completed + (run.rowHasItems ? 1 : 0));
  // A state saved behind the last row starts nothing.
  if (rows.starts.size() > 1 && rows.starts.back().row >= rows.rowCount) rows.starts.pop_back();
  return rows;
}

bool TemplateSeekRow(const TemplateRows& rows, const TemplateRunInput& in, int32_t row, TemplateRun& run,
                     bool stopAtItems) {
  if (row < 0 || row >= rows.rowCount || rows.starts.empty()) return false;
  if (!TemplateRunInit(run, in, kSectionDisplay, true)) return false;
  // The last kept state at or before the row.
  auto at = std::upper_bound(rows.starts.begin(), rows.starts.end(), row,
                             [](int32_t r, const TemplateRunResume& s) { return r < s.row; });
  TemplateRunRestore(run, *(at - 1));
  run.stopAtEveryItem = stopAtItems;
  while (TemplateRunStep(run)) {
    if (run.row > row) return false;
    if (run.row == row && run.isItem) {
      run.positioned = true;
      return true;
    }
  }
  return false;
}

std::vector<EditorField> TemplateRowItems(const TemplateRows& rows, const TemplateRunInput& in, int32_t row) {
  std::vector<EditorField> items;
  TemplateRun run;
  if (!TemplateSeekRow(rows, in, row, run, false)) return items;
  do {
    if (run.isItem) items.push_back(run.item);
    if (run.rowComplete) break;
  } while (TemplateRunStep(run));
  return items;
}

}  // namespace zova
