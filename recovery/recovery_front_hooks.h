#pragma once
// What the Recover command asks of the user interface: the Recover dialog,
// the report's parameters, the name of a list file, the summaries and the
// progress window of a guarded run. recovery/ui installs them at start;
// without them the command ends at its first dialog, as if cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/msgtext.h"

namespace zova {

struct DeviceObject;
struct RecoveryRun;
struct RecoveryReportParams;
struct SectorListOptions;

// The ending commands of the Recover dialog.
constexpr int32_t kRecoverDialogRecover = 1;
constexpr int32_t kRecoverDialogCancel = 2;
constexpr int32_t kRecoverDialogSectorList = 1032;

// One row of a summary box: a label (none: 0) and its value.
struct RecoverySummaryRow {
  TextArg label = 0;
  std::u16string value;
};
struct RecoverySummary {
  TextArg status = 0;    // the first line; 0 none
  bool warning = false;  // the run did not complete
  std::vector<RecoverySummaryRow> rows;
};

class RecoveryFrontHooks {
 public:
  virtual ~RecoveryFrontHooks() = default;
  // The Recover dialog over the run's options; destination in/out. The
  // ending command.
  virtual int32_t RecoverDialog(RecoveryRun& run, std::u16string& destination) = 0;
  // The report's switches and file name; false for Cancel.
  virtual bool ReportParamsDialog(RecoveryReportParams& params) = 0;
  // The sector list's file (in/out) and options; false for Cancel.
  virtual bool SectorListDialog(std::u16string& path, SectorListOptions& options) = 0;
  // The name of a list file to save (in/out); false for Cancel.
  virtual bool SaveListDialog(TextArg title, std::u16string& path) = 0;
  virtual void SummaryBox(const RecoverySummary& summary) = 0;
  // work under the device's guard, the run's progress set to a window
  // for the call; its result, or 0 when the device is busy.
  virtual int32_t RunGuarded(DeviceObject& device, RecoveryRun& run, const std::function<int32_t()>& work) = 0;
};

// The hooks stay the caller's; null removes them.
void SetRecoveryFrontHooks(RecoveryFrontHooks* hooks);
RecoveryFrontHooks* RecoveryFrontHooksInstalled();

}  // namespace zova
