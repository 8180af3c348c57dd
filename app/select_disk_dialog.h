/*
 * Declares a modal dialog with a list of tasks and a list of devices, which hands the chosen
 * request and device back through a SelectDiskRecord. The dialog owns one DeviceListState and
 * DeviceList is given a pointer to it, so rows, focus and candidate are kept in a single place.
 * The lists override focus, activation and key handling, while the dialog's own methods change the
 * task, refill the rows and check the chosen device.
 */
#pragma once
// The dialog object behind SelectDiskDialog, open for tests.
#include <cstdint>
#include <memory>

#include "app/select_disk.h"
#include "base/command_ids.h"
#include "ui/dialog.h"
#include "ui/list_box.h"
#include "ui/list_view.h"

namespace zova {

class Button;
class StaticText;

constexpr int32_t kDeviceListRows = 2048;
constexpr int32_t kDeviceRowUnits = 512;

// Commands of the dialog.

struct DeviceListState {
  // No task is current at first, even though the task list already has a focused item.
  int32_t current = kTaskNone;
  int32_t units[kDeviceListRows] = {};
  // Goes by the same row index as units; each text is owned here and freed when its entry is reset
  // or the state goes.
  std::unique_ptr<char16_t[]> rowTexts[kDeviceListRows];
  int32_t rowCount = 0;
  DeviceDescriptor candidate;
  // -1 stands for no row, since 0 is the first row.
  int32_t focusedRow = -1;
  bool candidateValid = false;
};

class SelectDiskTaskDialog;

class TaskList : public ListBox {
 public:
  TaskList(View* owner, const Rect& bounds, TextArg strings);
  uint32_t DataSize() override { return 0; }
  void FocusChanged() override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;

  bool quiet = false;  // the dialog moves the focus itself: no task change
};

class DeviceList : public ListView {
 public:
  DeviceList(View* owner, const Rect& bounds, DeviceListState* state);
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;
  bool EnterKey(uint16_t modifiers) override;
  bool ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) override;
  void OnEvent(UiEvent& event) override;

 private:
  // The row shown focused becomes the focused one.
  void TakeShownRow();
  // Not owned; the state must outlive this view.
  DeviceListState* state_;
};

struct SelectDiskRecord {
  uint16_t request = 0;
  // Not owned by the record; it may stay null when the dialog is run directly.
  DeviceDescriptor* descriptor = nullptr;
};

class SelectDiskTaskDialog : public Dialog {
 public:
  SelectDiskTaskDialog();
  ~SelectDiskTaskDialog() override;

  void OnEvent(UiEvent& event) override;
  bool CommandAllowed(uint16_t command) override;
  void EndModal(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;
  void Unbind() override;

  void SelectTask(int32_t index, bool refresh, bool moveFocus);
  void RefreshDeviceList(int32_t preferredUnit);
  void DescribeFocusedDevice(int32_t accessChoice, uint32_t flags);
  bool CheckChosenDevice(bool refreshOnFailure);
  void OpenImageFiles();

  DeviceListState state;
  TaskList* tasks = nullptr;
  DeviceList* devices = nullptr;
  StaticText* details = nullptr;
  Button* ok = nullptr;
  Button* advanced = nullptr;
  Button* cancel = nullptr;
  // Five tasks are offered without asking; with both optional ones requested the list has seven.
  int32_t baseTaskCount = 5;
  int32_t visibleTaskCount = 5;
  bool openCaption = false;
  bool describeForWriting = false;
  int32_t busy = 0;
  char16_t detailsText[98] = {};

 private:
  void OnCommand(UiEvent& event);
  void Opened();
  void TaskChosen(int32_t index);
  void TaskMoved();
  void DeviceFocusMoved();
  void ShowDeviceDetails();
  void UpdateDeviceRowText();
  void ReleaseCandidate();
  void ClearRows();
  bool OtherTaskFocused() const;
  bool ImageRowFocused() const;
  int32_t ListedRowUnit(int32_t row) const;
  void SetTaskMarks();
  bool ConfirmInterface(int32_t interface);
};

}  // namespace zova
