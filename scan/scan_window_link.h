#pragma once
// The seam between a scan state and the Full Scan window showing it. The
// window side (scan/ui) keeps a record of its own type behind the state's
// link: the window and the progress records it shows the scan in. The
// record is made when a window first shows the state and goes with it.
namespace zova {

class DeviceScanState;
class Progress;

class ScanWindowLink {
 public:
  virtual ~ScanWindowLink() = default;
  // A window shows the state.
  virtual bool Bound() const = 0;
  // The record a calculation reports to; it can outlive the window.
  virtual Progress* CalcProgress() const = 0;
  // The record the scan's progress is shown in now; null: none shown.
  virtual Progress* ProgressWindow() const = 0;
  // The window let go of the state: only the calculation's record stays.
  virtual void LetGo() = 0;
};

// The answers of the state's link; a state without one has no window and
// no progress record.
bool ScanWindowBound(const DeviceScanState& state);
bool ScanProgressShown(const DeviceScanState& state);
Progress* ScanCalcProgress(const DeviceScanState& state);
Progress* ScanProgressWindow(const DeviceScanState& state);

}  // namespace zova
