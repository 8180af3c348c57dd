/*
 * Creates, finds and frees the window record behind a state's link. ScanWindowOf makes a missing
 * record, while the two lookups return null and change nothing.
 */
#include "scan/ui/scan_window_record.h"

#include <memory>

#include "base/msgtext.h"
#include "scan/scan_state.h"
#include "ui/progress.h"
#include "ui/view.h"

namespace zova {
namespace {

constexpr char16_t kNoText[] = u"";

}  // namespace

ScanWindowRecord::~ScanWindowRecord() { ScanFreeCalcProgress(calcProgress); }

// calcProgress stays, as the record owns it until its destructor runs.
void ScanWindowRecord::LetGo() {
  scanWindow = nullptr;
  progressWindow = nullptr;
}

ScanWindowRecord& ScanWindowOf(DeviceScanState& state) {
  if (ScanWindowRecord* record = ScanWindowFind(state)) return *record;
  auto made = std::make_unique<ScanWindowRecord>();
  // Taken before the move; moving the unique_ptr leaves the record at the same address.
  ScanWindowRecord& record = *made;
  state.window.link = std::move(made);
  return record;
}

ScanWindowRecord* ScanWindowFind(const DeviceScanState& state) {
  // The cast also gives null for an empty link.
  return dynamic_cast<ScanWindowRecord*>(state.window.link.get());
}

View* ScanWindowView(const DeviceScanState& state) {
  const ScanWindowRecord* record = ScanWindowFind(state);
  return record ? record->scanWindow : nullptr;
}

void ScanFreeCalcProgress(Progress*& progress) {
  if (progress && progress->isSub)
    if (View* view = static_cast<ProgressSub*>(progress)->target) view->SetText(TextPtr(kNoText), true);
  ProgressFree(progress);
}

}  // namespace zova
