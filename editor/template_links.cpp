/*
 * Replays one row of a laid-out template to collect what its items link to and which toggles it
 * shows. ForEachItem seeks the row with TemplateSeekRow and steps the run item by item up to the
 * row's end; the link and toggle functions differ in what they take from each item. Links are read
 * from the store nodes chained behind an item, using the value the item has in this record.
 */
#include "editor/template_links.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "editor/template_variables.h"

namespace zova {
namespace {

constexpr int64_t kLinkSizeLimit = 65536;

// The item's value as 8 bytes, and whether it holds exactly 16 (a GUID).
int64_t ItemValue(const TemplateRun& run, const EditorField& f, uint8_t* bytes16, bool* isGuid) {
  uint8_t value[kEditorValueMax] = {};
  const bool read = EditorFieldReadValue(run.in.data, std::min(run.recordSize, run.in.length), f, value);
  *isGuid = read && f.size == kTemplateGuidBytes;
  std::memcpy(bytes16, value, kTemplateGuidBytes);
  return read ? int64_t(LoadLe64(value)) : 0;
}

// Walks the stores behind the current item and copies those aimed at link variables into link. A
// later store to the same variable overwrites an earlier one, also across the items of the row.
void TakeStores(const TemplateRun& run, TemplateLink& link) {
  const TemplateProgram& program = run.in.tmpl->program;
  const TemplateNode& node = program.nodes[run.node];
  if (!(node.kind & kNodeStoresFollow)) return;
  uint8_t bytes[kTemplateGuidBytes] = {};
  bool isGuid = false;
  const int64_t value = ItemValue(run, run.item, bytes, &isGuid);
  for (uint32_t at = node.next; at < program.nodes.size() && (program.nodes[at].kind & kNodeStore);
       at = program.nodes[at].next) {
    const int32_t target = program.nodes[at].a;
    if (target == kVarOpenRecSize) {
      // 65535 is kept, while 0, a negative value or 65536 leaves no record size.
      link.recordSize = value > 0 && value < kLinkSizeLimit ? int32_t(value) : 0;
    } else if (target == kVarOpenTemplate) {
      link.namesTemplate = true;
      link.templateGiven = isGuid;
      std::memcpy(link.guid, bytes, sizeof link.guid);
    } else if (target == kVarOpenTemplOfs) {
      link.templateOffset = value >= 0 && value < kLinkSizeLimit ? int32_t(value) : -1;
    } else if (target >= 1 && target <= kVarGotoOfs) {
      link.kind = target;
      link.value = value;
      // The step that returned this item has already run its stores, so the parameters are read
      // after them.
      for (int i = 0; i < 4; ++i)
        StoreLe64(link.params + 8 * i, uint64_t(run.values[size_t(kVarParam1 - kVarFirstStored + i)]));
    }
  }
}

// Calls visit for every item of the row while it returns true.
template <typename Visit>
void ForEachItem(const TemplateRows& rows, const TemplateRunInput& in, int32_t row, Visit visit) {
  TemplateRun run;
  if (!TemplateSeekRow(rows, in, row, run, false)) return;
  do {
    if (run.isItem && !visit(run)) return;
    if (run.rowComplete) return;
  } while (TemplateRunStep(run));
}

}  // namespace

TemplateLink TemplateRowLink(const TemplateRows& rows, const TemplateRunInput& in, int32_t row) {
  TemplateLink link;
  ForEachItem(rows, in, row, [&](const TemplateRun& run) {
    // The first non-negative identity in the row stays; later toggles do not replace it.
    if (EditorFieldIsToggle(run.item) && link.rowToggle < 0) link.rowToggle = run.toggleIdentity;
    TakeStores(run, link);
    return true;
  });
  return link;
}

std::vector<TemplateToggle> TemplateRowToggles(const TemplateRows& rows, const TemplateRunInput& in, int32_t row) {
  std::vector<TemplateToggle> toggles;
  ForEachItem(rows, in, row, [&](const TemplateRun& run) {
    if (EditorFieldIsToggle(run.item))
      toggles.push_back(TemplateToggle{run.toggleIdentity, run.item.column, run.item.textWidth});
    return true;
  });
  return toggles;
}

int32_t TemplateToggleRow(const TemplateRows& rows, const TemplateRunInput& in, int64_t identity) {
  for (int32_t row = 0; row < rows.rowCount; ++row)
    for (const TemplateToggle& t : TemplateRowToggles(rows, in, row))
      if (t.identity == identity) return row;
  return -1;
}

}  // namespace zova
