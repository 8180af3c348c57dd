#pragma once
// The NTFS Search window: the search for lost NTFS volumes on one device
// runs in the window's modal loop, a step whenever no event waits, while
// the list shows the volume candidates of the device's NtfsScanState as
// they are found, with lines about the selected candidate, the totals, the
// range and the progress. The user starts and stops the search, picks its
// range, saves and loads its log, looks at the MFT fragments, sorts the
// list and picks the volume to open. One window serves the whole run;
// NtfsScanDone destroys it. The state belongs to the device.
#include <cstdint>

#include "device/device.h"
#include "fs/ntfs/ntfs_params.h"
#include "fs/ntfs/scan/ntfs_search_loop.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace zova {

class Button;
class StaticText;

constexpr uint32_t kNtfsSearchTimerId = 4738;
constexpr int32_t kNtfsSearchTimerMs = 200;
constexpr int32_t kNtfsSelectedUnits = 128;
constexpr int32_t kNtfsLineUnits = 96;

enum NtfsSearchColumn : int32_t {
  kNtfsColNumber,
  kNtfsColCheck,
  kNtfsColStart,
  kNtfsColSize,
  kNtfsColCluster,
  kNtfsColFile,
  kNtfsColIndex,
  kNtfsColMod,
  kNtfsSearchColumns
};

// The text of a candidate's cell.
int32_t NtfsSearchCellText(const NtfsVolCandidate& c, int32_t number, int32_t column, uint32_t unit, char16_t* buffer,
                           int32_t max);

class NtfsVolList : public ListView {
 public:
  NtfsVolList(View* owner, const Rect& bounds);

  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool ContextMenu(const ListContextRequest& request) override;
  void HeaderClicked(int32_t column) override;

  // 0 by number, 1 by quality, 2 by start; other modes are ignored.
  void SetSort(int32_t mode);
  void MarkSortColumn();

  uint32_t unit = 512;
  NtfsScanState* state = nullptr;
};

class NtfsSearchWindow : public Dialog, public NtfsSearchHost {
 public:
  NtfsSearchWindow();
  ~NtfsSearchWindow() override;

  void OnEvent(UiEvent& event) override;
  void OnTimer(uint32_t id) override;
  void BeforeClose() override;
  void EndModal(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;
  void LoopStep() override;

  // NtfsSearchHost.
  bool EventWaiting() override;
  void RequestRefresh() override;
  void RedrawTotalsIfRequested() override;
  void SetLoopFlag(bool on) override;
  void SetRefreshTimer(bool on) override;
  bool LoopRunning() override { return loopRunning; }
  void FocusList() override;
  void RefreshLists(bool force) override;

  void Bind(NtfsScanState* state);
  void RefreshList();
  void ShowSelected();
  void ShowTotals();
  void ShowRange();
  void ShowScanned();
  void FocusChanged();
  // "open", "continue scanning" or "no" (both of which resume).
  bool CheckOpen();

  NtfsScanState* state = nullptr;
  NtfsVolList* list = nullptr;
  bool refreshRequest = false;
  bool refreshPending = false;
  bool openWithParams = false;
  bool loopRunning = false;
  int32_t timer = 0;
  StaticText* selectedLine = nullptr;
  StaticText* filesLine = nullptr;
  StaticText* totalsLine = nullptr;
  StaticText* rangeLine = nullptr;
  StaticText* scannedLine = nullptr;
  Button* startStop = nullptr;
  char16_t selectedText[kNtfsSelectedUnits] = {};
  char16_t filesText[kNtfsLineUnits] = {};
  char16_t totalsText[kNtfsLineUnits] = {};
  char16_t rangeText[kNtfsSelectedUnits] = {};
  char16_t scannedText[kNtfsLineUnits] = {};

 private:
  void Command(uint16_t command);
  void Open(bool withParams);
  void Fragments(bool ofVolume);
  void SelectRange();
  void OpenMenu();
};

// The window of the run; null until the first search.
NtfsSearchWindow* NtfsSearchWindowOf();
// Made on first use; null when it cannot be.
NtfsSearchWindow* NtfsSearchWindowEnsure();
// The device's state; null before its first search.
NtfsScanState* NtfsScanStateOf(DeviceObject* device);
// The device's state made when it has none, set up for the NTFS Search.
NtfsScanState* NtfsSearchAttachState(DeviceObject& device);
// Prepares the window and the range and starts the search: true when the
// window is ready to be shown (a search started, a log loaded, or an
// earlier search of the device goes on). start -1: no range given.
bool NtfsSearchRun(View* owner, DeviceObject& device, int64_t start, int64_t end);
// Runs the window; true when a volume was picked (the state's selected
// record), with how it was picked.
bool NtfsSearchPickVolume(View* owner, DeviceObject& device, bool& openWithParams);
// Destroys the window (and the MFT fragments window).
void NtfsScanDone();

bool NtfsSearchLoadLogDialog(View* owner, DeviceObject& device);
bool NtfsSearchSaveLogDialog(NtfsSearchWindow& window);
// False when the user cancelled.
bool NtfsSearchAskSaveLog(NtfsSearchWindow& window);

// The search runs and the user picks volumes until one gives parameters;
// true with them in params (showParams: the pick asked to see them first),
// false when the user left the window.
bool NtfsSearchAndOpen(View* owner, DeviceObject& device, bool& showParams, NtfsParams& params, int64_t start,
                       int64_t end);

}  // namespace zova
