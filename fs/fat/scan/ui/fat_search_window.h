#pragma once
// The FAT Search window: the search for lost FAT volumes on one device runs
// in the window's loop, one block a pass, while the list shows the
// candidate volumes of the device's FatScanState as they are found and
// resolved. The user starts and stops the search, chooses its range, saves
// and loads its log, sorts the list and picks a volume to open. One window
// serves the whole run; FatScanDone destroys it.
#include <cstdint>

#include "device/device.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/scan/fat_scan_state.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace zova {

class Button;
class StaticText;

constexpr int32_t kFatSearchRangeUnits = 128;
constexpr int32_t kFatSearchScannedUnits = 96;
constexpr uint32_t kFatSearchTimerId = 4739;
constexpr int32_t kFatSearchTimerMs = 200;

// Columns in display order.
enum FatSearchColumn : int32_t {
  kFatColNumber,
  kFatColFound,
  kFatColStart,
  kFatColCluster,
  kFatColFs,
  kFatColBoot,
  kFatColFat1,
  kFatColFat2,
  kFatColRoot,
  kFatSearchColumns
};

class FatSearchList : public ListView {
 public:
  FatSearchList(View* owner, const Rect& bounds);

  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool ContextMenu(const ListContextRequest& request) override;
  void HeaderClicked(int32_t column) override;

  // Sorts by number, hits or start (the sortable columns' positions).
  void SetSort(int32_t mode);
  void MarkSortColumn();

  uint32_t unit = 512;  // bytes per sector of the device
  FatScanState* state = nullptr;
};

// The text of a candidate's cell.
int32_t FatSearchCellText(const FatScanCandidate& c, int32_t number, int32_t column, uint32_t unit, char16_t* buffer,
                          int32_t max);

class FatSearchWindow : public Dialog {
 public:
  explicit FatSearchWindow(FatScanState* state);
  ~FatSearchWindow() override;

  void OnEvent(UiEvent& event) override;
  void OnTimer(uint32_t id) override;
  void BeforeClose() override;
  void EndModal(uint16_t command) override;
  // The window's set-up each time it is run.
  void BindData(void* record, uint32_t size) override;
  void LoopStep() override;

  // The state shown; the window lets go of it when the state goes.
  void Bind(FatScanState* state);
  // True when the search runs, or waits for the window to be shown.
  bool Start();
  void Stop();
  void Idle();
  void RefreshList();
  void ShowRange();
  void ShowScanned();
  void ShowStatus();
  void TimerHold();
  void TimerArm();
  void RangeDialog(int64_t start, int64_t end);
  void FocusChanged();

  FatScanState* state = nullptr;
  bool statusRequest = false;
  bool openWithParams = false;
  FatSearchList* list = nullptr;
  StaticText* rangeLine = nullptr;
  StaticText* scannedLine = nullptr;
  Button* startStop = nullptr;
  char16_t rangeText[kFatSearchRangeUnits] = {};
  char16_t scannedText[kFatSearchScannedUnits] = {};
  bool running = false;
  bool startPending = false;
  int32_t timer = 0;

 private:
  void StateGone();
  void Command(uint16_t command, uintptr_t info);
  void OpenVolume(bool withParams);
  void OpenMenu();
};

// The window of the run; null until the first search.
FatSearchWindow* FatSearchWindowOf();
// Prepares the window and the range and starts the search; start -1 takes
// the range the state already has.
bool FatSearchRun(View* owner, DeviceObject& device, int64_t start, int64_t end);
// Runs the window; true when a volume was picked (the state's Selected).
bool FatSearchPickVolume(View* owner, DeviceObject& device, bool& openWithParams);
void FatScanDone();

// The FAT volume's FAT Search: the search runs and the user picks volumes
// until one's parameters are accepted (through the parameters dialog when
// the pick asked for it); true with them in params, false when the user
// left the window.
bool FatSearchAndOpen(View* owner, DeviceObject& device, bool& showParams, FatParams& params, int64_t start,
                      int64_t end);

// The window's Load and Save Scan Log and the save question.
bool FatSearchLoadLogDialog(View* owner, DeviceObject& device);
bool FatSearchSaveLogDialog(FatSearchWindow& window);
// False when the user cancelled.
bool FatSearchAskSaveLog(FatSearchWindow& window);

}  // namespace zova
