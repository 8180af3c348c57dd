/*
 * Connects the raw search to a device state. The setup installs the answer functions and the
 * choice copier, fills the type table and the ordered type list, and creates the module last, so
 * that it starts on a prepared state. The answer functions turn the search's own records into the
 * plain rows and entries their callers receive.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/translit.h"
#include "scan/raw/raw_builtin.h"
#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_scan_log.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/scan_controller.h"
#include "scan/scan_results_bridge.h"

namespace zova {
namespace {

RawFileEndResult AnswerFileEnd(const DeviceScanState& state, int32_t type, int32_t index, int64_t limit) {
  const RawEnd e = RawFileEnd(state, type, index, limit);
  RawFileEndResult r;
  r.size = e.size;
  r.end = e.status;
  return r;
}

std::vector<RawOrderRow> AnswerDisplayOrder(const DeviceScanState& state) {
  std::vector<RawOrderRow> rows;
  const RawTypeList* list = RawSearchListOf(state);
  if (!list) return rows;
  for (uint16_t n : list->order) {
    // Tested before n is used as an index into the types.
    if (n < kRawFirstType || n >= kRawTypeSlots) continue;
    const RawFileType& t = state.rawTypes.types[n];
    if (t.name.empty()) continue;
    RawOrderRow row;
    row.type = n;
    row.group = t.isGroup;
    char16_t name[kRawNameMax + 1] = {};
    const int units = Utf8ToWide(name, t.name.c_str(), kRawNameMax);
    // A negative count would become a huge size_t; it gives an empty name instead.
    row.name.assign(name, size_t(std::max(units, 0)));
    rows.push_back(std::move(row));
  }
  return rows;
}

RawListedFiles AnswerListedFiles(const DeviceScanState& state, int32_t type, const RawFileAdmit& admit) {
  const RawListing listing = RawListFilesAdmitted(state, type, admit);
  RawListedFiles out;
  out.stopped = listing.stopped;
  for (const RawListedFile& f : listing.files) {
    RawListedEntry e;
    e.index = f.index;
    e.end.size = f.end.size;
    e.end.end = f.end.status;
    out.files.push_back(e);
  }
  return out;
}

constexpr RawSearchAnswers kAnswers = {AnswerFileEnd, RawTypeExcludedState, AnswerDisplayOrder, AnswerListedFiles};

// A state whose results are cleared hands its type choice and signatures
// (not its found files) to the state that replaces it.
void CopyRawChoice(DeviceScanState& from, DeviceScanState& to) {
  // Without a list on both sides there is nothing to copy, and the target stays as it is.
  if (!RawSearchListOf(from) || !RawSearchListOf(to)) return;
  RawTypeListPrepare(RawSearchOf(to).list, RawSearchOf(from).list, false, true);
  RawTypesReset(to);
}

}  // namespace

RawScanModule* RawScanSetup(DeviceScanState& state) {
  SetRawSearchAnswers(&kAnswers);
  SetRawChoiceCopier(CopyRawChoice);
  RawTypeTable& t = state.rawTypes;
  t.typeCount = kRawFirstUserType;
  for (int32_t n : {15, 43, 66, 82}) t.types[size_t(n)].disabled = true;
  RawSearch& s = RawSearchOf(state);
  RawTypesReset(state);
  s.list.table = &t;
  s.list.order.clear();
  s.list.mainCount = 0;
  // The group last met owns the types after it: group G followed by 5 and 7 is inserted as (G, G),
  // (G, 5), (G, 7). A type ahead of the first group would go in under -1.
  int32_t group = -1;
  for (int16_t n : RawBuiltinDisplayOrder()) {
    if (n >= kRawFirstGroup && n <= kRawGroupSpec) {
      group = n;
      RawSortInsert(s.list, n, n);
    } else {
      RawSortInsert(s.list, group, n);
    }
  }
  RawSortAddLeftovers(s.list);
  t.foundFiles = t.auxiliaryCount = t.postPassMark = 0;
  ScanModuleBase* m = ScanModuleInit(std::make_unique<RawScanModule>(state));
  if (m) m->InitResults();
  // The unique_ptr was given away above, so this pointer does not own the module; a null stays
  // null.
  return static_cast<RawScanModule*>(m);
}

ScanModuleBase* MakeRawScanModule(DeviceScanState& state) { return RawScanSetup(state); }

bool IsRawScanSection(const char* line) {
  // The length leaves out the header's closing zero, so a line that goes on after the header
  // matches too; a null line does not.
  return line && std::strncmp(line, kRawScanHeader, sizeof kRawScanHeader - 1) == 0;
}

}  // namespace zova
