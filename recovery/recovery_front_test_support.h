#pragma once
// Test support for the Recover command: the front end's dialogs as a
// script, so that a test drives the command as a user would.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "recovery/recovery_front_hooks.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_test_support.h"

namespace zova::test {

// The front end's dialogs as a script: each Recover dialog applies the next
// step to the options and ends with its command.
class ScriptedFront : public RecoveryFrontHooks {
 public:
  struct Step {
    int32_t end = kRecoverDialogCancel;
    std::function<void(RecoveryRun&)> apply;
  };
  ScriptedFront() { SetRecoveryFrontHooks(this); }
  ~ScriptedFront() override { SetRecoveryFrontHooks(nullptr); }

  int32_t RecoverDialog(RecoveryRun& run, std::u16string& dest) override {
    ++dialogs;
    if (steps.empty()) return kRecoverDialogCancel;
    Step step = steps.front();
    steps.pop_front();
    dest = destination;
    if (step.apply) step.apply(run);
    return step.end;
  }
  bool ReportParamsDialog(RecoveryReportParams& params) override {
    ++reportDialogs;
    offeredPaths.push_back(params.path);
    if (reportPaths.empty()) return false;
    params.path = reportPaths.front();
    reportPaths.pop_front();
    params.csv = true;
    params.md5 = params.sha256 = true;
    params.errorPositions = errorPositions;
    return true;
  }
  bool SectorListDialog(std::u16string& path, SectorListOptions& options) override {
    offeredPaths.push_back(path);
    if (listPath.empty()) return false;
    path = listPath;
    options = sectorList;
    return true;
  }
  bool SaveListDialog(TextArg, std::u16string& path) override {
    offeredPaths.push_back(path);
    if (listPath.empty()) return false;
    path = listPath;
    return true;
  }
  void SummaryBox(const RecoverySummary& s) override { summaries.push_back(s); }
  int32_t RunGuarded(DeviceObject&, RecoveryRun& run, const std::function<int32_t()>& work) override {
    run.progress = progressInUse;
    lastRun = &run;
    ++guarded;
    return work();
  }

  static std::string LabelText(TextArg label) {
    char text[256] = {};
    TextCopyConvert(text, label, int(sizeof text) - 1, false, false);
    return text;
  }
  // The value of a summary row by its label.
  std::u16string Value(const char* label) const {
    if (summaries.empty()) return u"";
    for (const RecoverySummaryRow& r : summaries.back().rows)
      if (r.label && LabelText(r.label) == label) return r.value;
    return u"<none>";
  }

  std::deque<Step> steps;
  std::u16string destination = u"U:\\";
  std::deque<std::u16string> reportPaths;
  std::u16string listPath;
  SectorListOptions sectorList;
  bool errorPositions = false;  // the report's
  std::vector<RecoverySummary> summaries;
  std::vector<std::u16string> offeredPaths;  // by the file dialogs, in order
  TestProgress progress;
  RecoveryProgress* progressInUse = &progress;
  RecoveryRun* lastRun = nullptr;
  int32_t dialogs = 0, reportDialogs = 0, guarded = 0;
};

}  // namespace zova::test
