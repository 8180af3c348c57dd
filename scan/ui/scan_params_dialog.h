#pragma once
// The "Scan Parameters" dialog: the range of a full scan (the whole disk, a
// typed range or a picked partition), the scanners, jumping or linear
// reading, when volumes are calculated, whether old results stay, and the
// automatic saving of the scan log. It writes what the user decides into
// the records it is bound to and never touches the scan state; side
// actions (loading a log, raw file types, RAID parameters) end it with
// their own command for the caller to run. The NTFS and FAT searches use
// its simple form with the range alone.
#include <array>
#include <cstdint>
#include <functional>

#include "scan/scan_params.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class Cluster;
class ComboBox;
class InputLine;
class ScrollBar;
class StaticText;
class TabBar;

constexpr int32_t kScanParamsTextUnits = 64;
constexpr int32_t kScanParamsAreaUnits = 128;

class ScanParamsDialog : public Dialog {
 public:
  // withKinds: the full dialog with its three pages; else the range alone.
  explicit ScanParamsDialog(bool withKinds);

  void OnEvent(UiEvent& event) override;
  bool Valid(uint16_t command) override;
  void EndModal(uint16_t command) override;
  // After the centring of the run: the place the user last left it.
  void BindData(void* record, uint32_t size) override;

  // Binds the record (its values and device) and loads the controls.
  void Bind(ScanParamsDialogRecord& record);

  bool withKinds;
  ScanParamsDialogRecord* params = nullptr;  // the record of this run
  uint32_t kindMask = 0;      // bit k: the box of kind k is selected
  uint32_t newScanFlags = 0;  // as agreed so far in this run
  bool wholeDisk = false;
  int64_t stepSectors = 1;
  int64_t stepCount = 0;
  char16_t ownPath[kScanPathUnits] = {};  // stands in when the caller keeps no path
  char16_t firstText[kScanParamsTextUnits] = {};  // the byte offsets of the range
  char16_t lastText[kScanParamsTextUnits] = {};
  char16_t areaText[kScanParamsAreaUnits] = {};

  TabBar* pages = nullptr;
  StaticText* areaLine = nullptr;
  StaticText* firstOffset = nullptr;
  StaticText* lastOffset = nullptr;
  Button* partition = nullptr;
  InputLine* first = nullptr;
  InputLine* last = nullptr;
  ScrollBar* firstBar = nullptr;
  ScrollBar* lastBar = nullptr;
  StaticText* frame = nullptr;
  std::array<Cluster*, kScanKindCount> kindBoxes = {};  // by kind
  Button* rawTypes = nullptr;
  StaticText* hint = nullptr;
  Button* raidParams = nullptr;
  Cluster* jumping = nullptr;
  Cluster* calcOptions = nullptr;
  Cluster* restart = nullptr;
  Cluster* autosave = nullptr;
  InputLine* path = nullptr;
  Button* browse = nullptr;
  ComboBox* frequency = nullptr;
  Cluster* logOptions = nullptr;
  Button* scan = nullptr;
  Button* load = nullptr;

 private:
  void BuildRangeControls(Dialog* page, int32_t width);
  void BuildKindBoxes(Dialog* page, int32_t width);
  void BuildAdditionalPage(Dialog* page);
  void BuildLogPage(Dialog* page, int32_t width);
  void LoadValues();
  void StoreValues();
  void SetEnabling();
};

// The full dialog, made on first use and kept; both forms are freed when
// the scan unit is released.
ScanParamsDialog* ScanParamsDialogShared();
void ScanParamsDialogsFree();

// Runs the full dialog on a record; the ending command: kCmdOk (Scan),
// kCmdCancel, kCmdScanParamsLoad, kCmdScanParamsRawTypes or
// kCmdScanParamsRaid.
uint16_t ScanParamsDialogExecute(View* owner, ScanParamsDialogRecord& record);

// The simple form: true on Scan, with the range clamped to the device and
// written back. loadLog (may be empty) is offered as "&Load..."; when it
// answers true the run ends as Scan with logLoaded set.
using ScanLogLoader = std::function<bool(View* owner, DeviceObject& device)>;
bool ScanParamsRunModal(View* owner, DeviceObject& device, const ScanLogLoader& loadLog, bool& logLoaded,
                        int64_t& firstSector, int64_t& lastSector, uint32_t rawHintKinds);

// The dialog's pieces of logic, open for tests.
void ScanParamsSetWholeDisk(ScanParamsDialog& dialog, bool on);
void ScanParamsRefreshRange(ScanParamsDialog& dialog, bool updateBars);
// A scroll bar of a range input moved (codes of ui/scroll_bar.h).
void ScanParamsScroll(ScanParamsDialog& dialog, bool firstInput, uint16_t code, int32_t position);
bool ScanParamsAskNewScan(ScanParamsDialog& dialog);
void ScanParamsAutosaveToggle(ScanParamsDialog& dialog, bool on);

}  // namespace zova
