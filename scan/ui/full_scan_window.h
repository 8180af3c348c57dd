#pragma once
// The Full Scan window: it drives the full-scan loop one step per pass of
// its own modal loop while the interface stays alive, shows the merged
// results, the progress and the status lines, pauses the scan for every
// command that needs the device or the results, offers Start, Stop,
// Continue, Load, Save, Parameters and the results menu, and hands an
// opened result to the file-system module. It is a top-level modal window
// (one for full scans, one for RAID calculations) or embedded in a panel
// of the device.
#include <cstdint>

#include "scan/full_scan_loop.h"
#include "scan/scan_state.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class ProgressBar;
class ScanResultsList;
class StaticText;

constexpr uint32_t kFullScanTimerId = 4742;
constexpr int32_t kFullScanTimerMs = 200;
constexpr int32_t kFullScanTextUnits = 256;
// The help ids that double as the kind of the panel the shell finds.
constexpr uint16_t kFullScanHelpId = 4742;
constexpr uint16_t kRaidCalcHelpId = 12834;

class FullScanWindow : public Dialog, public FullScanWindowHooks {
 public:
  FullScanWindow(DeviceScanState& state, bool embedded, bool withList);
  ~FullScanWindow() override;

  void OnEvent(UiEvent& event) override;
  // Pause and Save Scan sent to the window's panel (a volume panel's
  // buttons); 1 when taken.
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void OnTimer(uint32_t id) override;
  void BeforeClose() override;
  void GetTitle(char16_t* buffer, int maxChars) override;
  void EndModal(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;
  // One pass of the modal loop: at most one step of the scan.
  void LoopStep() override;

  // What the step shows through the loop's hooks.
  bool EventWaiting() override;
  void Refresh(DeviceScanState& state) override;
  void ResultsChanged(DeviceScanState& state) override;
  // A module's calculation progress, in the status line.
  void ShowProgress(DeviceScanState& state, ScanModuleBase& module) override;

  bool embedded = false;
  bool bound = false;
  DeviceScanState* scanState = nullptr;
  int32_t stepTimer = 0;
  bool inTimer = false;
  bool tickArrived = false;
  bool keepRunningOnClose = false;
  bool resumeAfterCommand = false;
  bool finishAfterCommand = false;
  uint16_t handling = 0;  // the command being handled
  int32_t pausesPending = 0;
  bool closing = false;
  ScanResultsList* list = nullptr;  // null in the compact form
  ProgressBar* progressBar = nullptr;
  int32_t progressValue = -1;
  StaticText* infoLine = nullptr;
  StaticText* statusLine = nullptr;
  StaticText* secondStatusLine = nullptr;
  Button* startStop = nullptr;
  Button* continueButton = nullptr;
  char16_t infoText[kFullScanTextUnits] = {};
  char16_t statusText[kFullScanTextUnits] = {};
  char16_t secondStatusText[kFullScanTextUnits] = {};
  // An open command that had to wait for a step, by the key it was given.
  ScanResultRow waitingKey;
  bool keyWaiting = false;
};

void FullScanBindState(FullScanWindow& window, DeviceScanState& state);
// The state's calculation progress shown in the window's status line: the
// record the state keeps (one that outlived an earlier window of it) or a
// new one. Modules may hold the record while they calculate, so it moves to
// a new window rather than being replaced.
void FullScanTakeCalcProgress(FullScanWindow& window, DeviceScanState& state);
// The window goes: the record is freed, or, while the scan runs, stops or a
// step is inside a module, kept and shown nowhere until a window takes it.
void FullScanLetGoCalcProgress(FullScanWindow& window, DeviceScanState& state);
bool FullScanStart(FullScanWindow& window, bool read);
bool FullScanPause(FullScanWindow& window, uint16_t command);
void FullScanContinue(FullScanWindow& window);
void FullScanStopped(FullScanWindow& window);
void FullScanOpenResult(FullScanWindow& window, uint16_t command);
void FullScanParameters(FullScanWindow& window, uint16_t command);
void FullScanUpdateResults(FullScanWindow& window, bool focusUpdate, bool full, bool collect);
// Refreshes the info text, both status lines and the buttons.
void FullScanInfoUpdate(FullScanWindow& window);
// The texts, open for tests.
int32_t FullScanInfoText(const DeviceScanState& state, char16_t* buffer, int32_t capacity);
int32_t FullScanStatusText(const DeviceScanState& state, char16_t* buffer, int32_t capacity);
// The percent of the range scanned; 100 only when the scan is complete.
int32_t FullScanPercent(const DeviceScanState& state);
// A volume opened from the device or unapplied changes on it.
bool DeviceScanBusy(DeviceObject* device);

}  // namespace zova
