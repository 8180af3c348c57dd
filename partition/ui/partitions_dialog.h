#pragma once
// The partitions dialog: the partitions list of a device with its buttons
// and check boxes. Full dialogs open volumes and start scans; the range
// picker only lets the user choose a row. It never writes sectors.
#include <cstdint>

#include "base/command_ids.h"
#include "partition/edit_sequence.h"
#include "partition/model.h"
#include "partition/ui/partitions_window.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class Cluster;
struct Menu;
class PanelWindow;
class PartDevice;

// Commands of the dialog and the endings the shell acts on.
constexpr uint16_t kEndFullScan = kCmdFullScanDevice;
constexpr uint16_t kEndCopySectors = kCmdCopySectors;
constexpr uint16_t kEndRebuild = kCmdRebuildPartitions;
constexpr uint16_t kEndCloseDevice = kCmdBackToSelectDisk;
constexpr uint16_t kEndRaidConstruction = kCmdBackToRaidConstruction;
constexpr uint16_t kEndLoadScan = kCmdPartLoadScan;
constexpr uint16_t kEndOpenVolume = kCmdOpenPartitionVolume;
constexpr uint16_t kEndOpenVolumeMode = kCmdOpenPartitionVolumeMode;
// The shell's command that acts on the ending of the embedded dialog of a
// device; its info is the device object.

// The record exchanged with the shell; start and length in bytes.
struct PartDialogRequest {
  PartDevice* device = nullptr;
  int32_t record = -1;
  int32_t subRow = 0;
  int64_t start = -1;
  int64_t length = 0;
  uint8_t fsType = 0;
  uint8_t openMode = 0;
  int32_t volume = -1;  // the row's entry of the volume table
};

// Program-wide settings of the dialog (not saved).
extern bool PartAdvancedSetting;
extern bool PartShowEditorSetting;

class PartitionsDialog : public Dialog {
 public:
  PartitionsDialog(bool perDevice, bool full);
  ~PartitionsDialog() override;

  void OnEvent(UiEvent& event) override;
  // The queries and broadcasts that reach the dialog through its panel.
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void BeforeClose() override;
  void GetTitle(char16_t* buffer, int maxChars) override;
  bool CommandAllowed(uint16_t command) override;
  void EndModal(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;
  void IdleHook() override;
  void LoopStep() override;

  // The bound request.
  struct Binding {
    PartitionList* list = nullptr;
    int32_t presetRecord = -1;
    int32_t presetSubRow = 0;
    bool searchPending = false;
    bool editorRequest = false;
  };

  bool full = false;
  bool perDevice = false;
  bool advanced = false;
  bool showEditor = false;
  bool stale = false;
  bool binding = false;
  bool ignorePendingSearch = false;
  bool busy = false;
  bool deferredSearch = false;
  PartSelection selection;
  bool usable = false;
  bool changed = false;
  PartSelection saved;
  Binding bound;
  PartDialogRequest result;
  uint16_t postedEnding = 0;  // embedded: the ending the shell has yet to act on

  PartitionsListView* list = nullptr;
  Button* openVolume = nullptr;
  Button* fullScan = nullptr;
  Button* ok = nullptr;
  Button* update = nullptr;
  Button* apply = nullptr;
  Button* action = nullptr;
  Button* tools = nullptr;
  Cluster* found = nullptr;
  Cluster* advancedBox = nullptr;
  Cluster* tables = nullptr;
  Cluster* detailed = nullptr;

  PartitionModel& Model() { return bound.list->model; }
  PartDevice& Device() { return *bound.list->device; }
  int64_t DeviceBytes();

  void ReadFocus();
  void FillRows(bool keep);
  void Search(int32_t level, bool forced, uint8_t& abort, bool reread);
  void Reload();
  void UpdateStaleState(bool show);
  void RefreshTexts();
  void CapacityCheck();
  void OpenVolume(int32_t row);
  void SetDetailed(bool on);
  void SwitchAdvanced();
  void ClearSelection();
  void ShowFound();
  void UpdateButtons();
  // The disk editor beside the embedded dialog.
  bool editorShown = false;
  PanelWindow* EditorPanel();
  void EditorIdle();
  void ShowInEditor();
  void SwitchShowEditor();
  // The enable rule of the dialog's commands.
  bool CommandEnabled(uint16_t command);
  void RowMenu(const ListContextRequest& at);
  // Partition editing (advanced mode).
  bool otherChangesKnown = false;
  bool otherChanges = false;  // the device held changes outside the partitioning set when editing began
  void RunEdit(uint16_t command);
  void ApplyPartitioning();
  void UndoPartitioning();
  void ResetAllChanges();
  // Saved partitioning and dump files.
  void LoadPartitioning();
  void SavePartitioning();
  void DumpChangesToFile();
  // "Screenshot to Text File...": the rows as partitions.txt.
  void SaveRowsText();
  void ToolsButton();
  Menu* ToolsMenu(bool all);
  void UpdateActionButton();
  // Asks about pending partitioning changes before the dialog ends or opens
  // a volume; false when the user cancelled.
  bool ConfirmChanges();

 private:
  void BuildAdvancedRow(int32_t y, int32_t& right);
  void BuildBottomRow(int32_t y, int32_t width, int32_t& right);
  bool OnCommand(uint16_t command, uintptr_t info);
  bool OnCheckBox(const View* box);
};

// Builds (or takes the cached) dialog for a device and binds it; nil when
// the device has no partition model.
PartitionsDialog* PartDialogCreate(PartDevice& device, bool full, bool perDevice, int32_t presetRecord,
                                   int32_t presetSubRow, int64_t presetStart, int64_t presetLength,
                                   bool editorRequest);
// Runs the modal dialog; the ending command, 0 with the request reset when
// there is no dialog.
uint16_t PartDialogRun(View* owner, bool full, PartDialogRequest& request);
// The range picker; true when a row with a length was chosen.
bool PartSelectRange(int64_t& start, PartDevice& device, uint8_t* flagByte, int64_t& length);
// Destroys the cached dialogs.
void PartDialogsFree();
// Before the list goes: its embedded dialog, if any, forgets it.
void PartDialogForgetList(PartitionList& list);

}  // namespace zova
