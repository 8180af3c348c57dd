#pragma once
// The Full Scan window's record of a state it shows: the window and the
// progress records the scan is shown in. It sits behind the state's window
// link, so it goes with the state; the window lets go of it when it closes.
#include "scan/scan_window_link.h"

namespace zova {

class View;

class ScanWindowRecord final : public ScanWindowLink {
 public:
  ScanWindowRecord() = default;
  ScanWindowRecord(const ScanWindowRecord&) = delete;
  ScanWindowRecord& operator=(const ScanWindowRecord&) = delete;
  ~ScanWindowRecord() override;

  bool Bound() const override { return scanWindow != nullptr; }
  Progress* CalcProgress() const override { return calcProgress; }
  Progress* ProgressWindow() const override { return progressWindow; }
  void LetGo() override;

  View* scanWindow = nullptr;
  Progress* calcProgress = nullptr;    // owned
  Progress* progressWindow = nullptr;  // calcProgress while the window shows it, else null
};

// The state's record, made on first use.
ScanWindowRecord& ScanWindowOf(DeviceScanState& state);
// The state's record; null when no window has made one.
ScanWindowRecord* ScanWindowFind(const DeviceScanState& state);
// The window showing the state, or null.
View* ScanWindowView(const DeviceScanState& state);
// Frees a calculation progress record; a view it draws in shows its line
// from the record's own buffer, so it is pointed elsewhere first.
void ScanFreeCalcProgress(Progress*& progress);

}  // namespace zova
