// The partitions dialog's commands, its ending and the cached instances.
#include <memory>

#include "base/command_ids.h"
#include "base/format_settings.h"
#include "base/strings.h"
#include "device/device.h"
#include "partition/display_rows.h"
#include "partition/edit_rules.h"
#include "partition/fs_module.h"
#include "partition/part_device.h"
#include "partition/rebuild.h"
#include "partition/row_text.h"
#include "partition/saved_partitioning.h"
#include "partition/search.h"
#include "partition/ui/partitions_dialog.h"
#include "partition/volume_merge.h"
#include "ui/app_commands.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/multi_panel.h"
#include "ui/view.h"

namespace zova {
namespace {

// Commands that end the dialog for the shell to act on.
constexpr uint16_t kScanCommands[] = {kCmdPartFullScanButton, kCmdPartScanRange, kCmdPartScanDevice,
                                      kCmdPartCopyDevice,     kCmdPartCopyRange, kCmdPartLoadScan};

bool IsScanCommand(uint16_t command) {
  for (uint16_t c : kScanCommands)
    if (c == command) return true;
  return false;
}

struct DestroyView {
  void operator()(View* view) const { ViewDestroy(view); }
};
using CachedDialog = std::unique_ptr<PartitionsDialog, DestroyView>;

CachedDialog& FullInstance() {
  static CachedDialog dialog;
  return dialog;
}
CachedDialog& PickerInstance() {
  static CachedDialog dialog;
  return dialog;
}

}  // namespace

PartitionsDialog::~PartitionsDialog() {
  if (perDevice && bound.list && bound.list->perDeviceDialog == this) bound.list->perDeviceDialog = nullptr;
}

intptr_t PartitionsDialog::HandleCommand(uint16_t command, uintptr_t info) {
  switch (command) {
    case kCmdBusyQuery:
      return busy ? 1 : 0;
    case kCmdMayClose:  // the close question was asked before (command 4108)
      return busy ? 0 : 1;
    case kCmdCloseQuery:
    case kCmdCloseQueryAll:
    case kCmdPartUpdateBroadcast:
    case kCmdRedrawBroadcast:
    case kCmdDeviceContentChanged:
      return OnCommand(command, info) ? 1 : 0;
    default:
      return Dialog::HandleCommand(command, info);
  }
}

void PartitionsDialog::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand && OnCommand(event.code(), event.info())) {
    UiEventClear(event, this);
    event.word4 = 1;  // the answer: handled
    return;
  }
  Dialog::OnEvent(event);
}

bool PartitionsDialog::OnCheckBox(const View* box) {
  PartitionModel& m = Model();
  if (box == advancedBox) {
    ClusterSetValue(advancedBox, advanced ? 1 : 0);
    SwitchAdvanced();
  } else if (box == found) {
    ClearSelection();
    uint8_t abort = 0;
    Search(m.requestedMode < kSearchExtended ? kSearchExtended : kSearchBasic, false, abort, false);
  } else if (box == detailed) {
    SetDetailed(ClusterGetValue(detailed) & 1);
  } else if (box == tables) {
    m.showAllRows = (ClusterGetValue(tables) & 1) ? 1 : 0;
    saved = selection;
    PartBuildDisplayRows(m);
    FillRows(false);
  } else {
    return false;
  }
  return true;
}

bool PartitionsDialog::OnCommand(uint16_t command, uintptr_t info) {
  if (!bound.list) return false;
  PartitionModel& m = Model();
  uint8_t abort = 0;
  if (IsScanCommand(command)) {
    if (full && CommandAllowed(command)) EndModal(command == kCmdPartFullScanButton ? kCmdPartScanDevice : command);
    return true;
  }
  if (command == kCmdPartAction || (command >= kCmdPartEditBase + 1 && command <= kCmdPartEditBase + 10) ||
      command == kCmdUndo || command == kCmdRedo) {
    if (full) RunEdit(command);
    return true;
  }
  switch (command) {
    case kCmdPartTools:
      if (full) ToolsButton();
      return true;
    case kCmdShowEditor:
      if (advanced && Embedded()) SwitchShowEditor();
      return true;
    case kCmdUndoPartitioning:
      if (full && CommandEnabled(command)) UndoPartitioning();
      return true;
    case kCmdPartApply:
      if (full && CommandEnabled(command)) ApplyPartitioning();
      return true;
    case kCmdResetChanges:
      if (full && CommandEnabled(command)) ResetAllChanges();
      return true;
    case kCmdPartLoadSaved:
      if (CommandEnabled(command)) LoadPartitioning();
      return true;
    case kCmdPartSaveToFile:
      if (CommandEnabled(command)) SavePartitioning();
      return true;
    case kCmdPartDumpChanges:
      if (CommandEnabled(command)) DumpChangesToFile();
      return true;
    case kCmdScreenshot:
      SaveRowsText();
      return true;
    case kCmdPartDumpToRaid:
      if (full) PartDumpToVirtualRaid(*bound.list);
      return true;
    case kCmdRedraw:
      ControlRedraw(list);
      return false;
    case kCmdDialogOpened:
      if (deferredSearch) {
        deferredSearch = false;
        Search(m.requestedMode, stale || m.highestLevelRun < m.requestedMode, abort, stale);
      } else {
        CapacityCheck();
      }
      return false;
    case kCmdListFocusChanged:
      if (PayloadOf<kCmdListFocusChanged>(info) != list) return false;
      ReadFocus();
      UpdateButtons();
      return true;
    case kCmdValueChanged:
      return OnCheckBox(PayloadOf<kCmdValueChanged>(info));
    case kCmdLayoutWidth:
      return false;
    case kCmdIgnorePendingSearch:
      ignorePendingSearch = true;
      return true;
    case kCmdPartActivate:
      if (full) {
        OpenVolume(int32_t(info));
      } else if (int32_t(info) == list->focused && selection.length != 0) {
        EndModal(kCmdOk);
      }
      return true;
    case kCmdPartRowMenu:
      RowMenu(*PayloadOf<kCmdPartRowMenu>(info));
      return true;
    case kCmdPartInvoke:
      ListInvokeFocusedItem(list);
      return true;
    case kCmdPartOpenVolume:
    case kCmdPartOpenVolumeParams:
      if (full) OpenVolume(list->focused);
      return true;
    case kCmdShowLetters:
      ClearSelection();
      PartDetectLetters(*bound.list, true);
      Reload();
      return true;
    case kCmdPartDetailed:
      SetDetailed(!m.expandedDisplay);
      return true;
    case kCmdPartKilobyte:
      SetKilobyteSetting(KilobyteSetting() == kKilobyteBinary ? kKilobyteDecimal : kKilobyteBinary);
      AppPostCommand(kCmdRedrawSizes);
      return true;
    case kCmdPartAdvancedMode:
      SwitchAdvanced();
      return true;
    case kCmdPartHighlight:
      HighlightPastErrors = !HighlightPastErrors;
      ControlRedraw(list);
      return true;
    case kCmdPartFindMore:
      ClearSelection();
      Search(kSearchExtended, true, abort, false);
      if (!abort) {
        PartListSearch(*bound.list, m.requestedMode, true, abort);
        FillRows(true);
      }
      return true;
    case kCmdPartSearchFound:
      ClearSelection();
      if (m.requestedMode < kSearchExtended) Search(kSearchExtended, false, abort, false);
      return true;
    case kCmdPartUpdate:
    case kCmdPartUpdateBroadcast:
      Search(m.requestedMode, true, abort, true);
      return true;
    case kCmdPartBack:
      EndModal(Device().IsComposite() ? kEndRaidConstruction : kEndCloseDevice);
      return true;
    case kCmdRedrawBroadcast:
      ControlRedraw(list);
      return true;
    case kCmdDeviceContentChanged:
      RefreshTexts();
      UpdateStaleState(true);
      return true;
    case kCmdCloseQuery:
    case kCmdCloseQueryAll:
      return !CommandAllowed(command);
    default:
      return false;
  }
}

// Advanced mode is the editing mode; it is left only without pending
// partitioning changes.
void PartitionsDialog::SwitchAdvanced() {
  if (advanced && PartHasPartitioningChanges(Device())) return;
  PartAdvancedSetting = !advanced;
  EndModal(kEndRebuild);
}

void PartitionsDialog::OpenVolume(int32_t row) {
  PartSelection chosen = selection;
  bool rowChanged = false, rowUsable = false;
  PartRowSelection(Device(), &Model(), row, chosen, rowChanged, rowUsable);
  if (chosen.record < 0 || !rowUsable) return;
  const PartitionModel& m = Model();
  const FsTypeCode type = chosen.volume >= 0 && chosen.volume < int32_t(m.volumes.size())
                              ? m.volumes[size_t(chosen.volume)].match.fsType
                              : kFsRaw;
  const PartFsModule* module = FsModuleByType(type);
  if (!module || module->paramsSize == 0) return;
  if (chosen.volume < 0 || m.volumes[size_t(chosen.volume)].paramsSize < 1) return;
  if (!ConfirmChanges()) return;
  // The shell runs the module's parameter step and opens the volume.
  selection = chosen;
  EndModal(kEndOpenVolume);
}

void PartitionsDialog::BeforeClose() {
  Dialog::BeforeClose();
  if (Embedded()) {
    bound.presetRecord = selection.record;
    bound.presetSubRow = selection.subRow;
    bound.searchPending = false;
  }
}

void PartitionsDialog::GetTitle(char16_t* buffer, int maxChars) {
  if (maxChars <= 0) return;
  int n = WStrLCopy(buffer, u"Partitions", maxChars);
  if (!bound.list) return;
  if (Embedded()) {
    if (Device().HasPendingChanges()) WStrLCopy(buffer + n, u"*", maxChars - n);
    return;
  }
  n += WStrLCopy(buffer + n, u" - ", maxChars - n);
  PartDeviceDisplayName(Device(), buffer + n, maxChars - n + 1);
}

bool PartitionsDialog::CommandAllowed(uint16_t command) {
  if (bound.list && full && !ConfirmChanges()) return false;
  return Dialog::CommandAllowed(command);
}

void PartitionsDialog::EndModal(uint16_t command) {
  uint16_t end = command;
  result.record = selection.record;
  result.subRow = selection.subRow;
  result.start = selection.start;
  result.length = selection.length;
  result.openMode = 0;
  result.volume = selection.volume;
  const PartitionModel* m = bound.list ? &bound.list->model : nullptr;
  result.fsType = m && selection.volume >= 0 && selection.volume < int32_t(m->volumes.size())
                      ? uint8_t(m->volumes[size_t(selection.volume)].match.fsType)
                      : 0;
  switch (command) {
    case kCmdPartFullScanButton:
    case kCmdPartScanDevice:
    case kCmdPartCopyDevice:
      end = command == kCmdPartCopyDevice ? kEndCopySectors : kEndFullScan;
      result.start = -1;
      result.length = 0;
      break;
    case kCmdPartScanRange:
      end = kEndFullScan;
      break;
    case kCmdPartCopyRange:
      end = kEndCopySectors;
      break;
    case kCmdPartLoadScan:
      end = kEndLoadScan;
      break;
    case kEndOpenVolumeMode:
      end = kEndOpenVolume;
      result.openMode = 1;
      break;
    default:
      break;
  }
  if (!Embedded()) {
    Dialog::EndModal(end);
    return;
  }
  // Not run modally: the shell acts on the ending as on the modal one's.
  // The latest ending counts; a repeated post finds nothing left to do.
  if (!bound.list) return;
  postedEnding = end;
  AppPostCommandArg<kCmdPartitionAction>(Device().Object());
}

void PartitionsDialog::IdleHook() {
  Dialog::IdleHook();
  EditorIdle();
}

// An embedded dialog's pass is its panel's idle step.
void PartitionsDialog::LoopStep() {
  Dialog::LoopStep();
  if (Embedded()) EditorIdle();
}

void PartitionsDialog::EditorIdle() {
  // An editor closed by hand stays closed until it is asked for again.
  if (editorShown && showEditor && !EditorPanel()) editorShown = showEditor = false;
  if (changed || bound.editorRequest) {
    changed = bound.editorRequest = false;
    if (showEditor) ShowInEditor();
  }
}

PartitionsDialog* PartDialogCreate(PartDevice& device, bool full, bool perDevice, int32_t presetRecord,
                                   int32_t presetSubRow, int64_t presetStart, int64_t presetLength,
                                   bool editorRequest) {
  PartitionList* l = DevEnsurePartList(device);
  if (!l) return nullptr;
  PartitionModel& m = l->model;
  PartDetectLetters(*l, false);
  m.requestedMode = std::max(m.requestedMode, kSearchBasic);
  if (!full && m.requestedMode > kSearchBasic && m.highestLevelRun <= kSearchBasic) m.requestedMode = kSearchBasic;
  PartitionsDialog* d = nullptr;
  if (perDevice) {
    if (!l->perDeviceDialog) l->perDeviceDialog = new PartitionsDialog(true, true);
    d = l->perDeviceDialog;
  } else {
    CachedDialog& slot = full ? FullInstance() : PickerInstance();
    if (!slot) slot.reset(new PartitionsDialog(false, full));
    d = slot.get();
  }
  d->bound.list = l;
  d->bound.presetRecord = presetRecord;
  if (presetRecord < 0 && !(presetStart == -1 && presetLength == -1))
    d->bound.presetRecord = PartRecordAt(device, presetStart, presetLength);
  d->bound.presetSubRow = presetSubRow;
  d->bound.searchPending = m.requestedMode > m.completedLevel;
  d->bound.editorRequest = editorRequest;
  if (!d->bound.searchPending) {
    m.containerDetail = full && PartAdvancedSetting ? 1 : 0;
    PartBuildDisplayRows(m);
  }
  d->result = PartDialogRequest{};
  d->result.device = &device;
  return d;
}

uint16_t PartDialogRun(View* owner, bool full, PartDialogRequest& request) {
  PartitionsDialog* d = request.device ? PartDialogCreate(*request.device, full, false, request.record,
                                                          request.subRow, request.start, request.length, false)
                                       : nullptr;
  if (!d || !d->bound.list) {
    request.record = -1;
    request.subRow = 0;
    request.start = -1;
    request.length = 0;
    request.fsType = 0;
    return 0;
  }
  const int32_t end = DialogExecute(owner, d, nullptr, 0);
  if (end != kCmdCancel && end > 0) request = d->result;
  return uint16_t(end);
}

bool PartSelectRange(int64_t& start, PartDevice& device, uint8_t* flagByte, int64_t& length) {
  PartDialogRequest request;
  request.device = &device;
  request.start = start;
  request.length = length;
  if (PartDialogRun(nullptr, false, request) != kCmdOk || request.length == 0) return false;
  start = request.start;
  length = request.length;
  if (flagByte) *flagByte = request.fsType;
  return true;
}

void PartDialogsFree() {
  FullInstance().reset();
  PickerInstance().reset();
}

void PartDialogForgetList(PartitionList& list) {
  PartitionsDialog* d = list.perDeviceDialog;
  if (!d) return;
  list.perDeviceDialog = nullptr;
  d->bound.list = nullptr;
  d->list->list = nullptr;
}

}  // namespace zova
