#include "partition/ui/partitions_dialog.h"

#include <algorithm>

#include "base/format.h"
#include "base/screen.h"
#include "partition/display_rows.h"
#include "partition/edit_rules.h"
#include "partition/part_device.h"
#include "partition/rebuild.h"
#include "partition/row_text.h"
#include "partition/search.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/drop_down.h"
#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/view.h"

namespace zova {

bool PartAdvancedSetting = false;
bool PartShowEditorSetting = true;

namespace {

constexpr int32_t kWidth = 80, kHeight = 20;
constexpr int32_t kTallScreen = 26, kVeryTallScreen = 40, kVeryTallHeight = 30;
constexpr int32_t kFrameScreenColumns = 82;
constexpr uint32_t kRed = 4;
constexpr int32_t kRightButtonWidth = 14;
constexpr uint32_t kMinHeight = 10;
constexpr int kTitleUnits = 127;

// Ctrl+Ins, Ctrl+Del, Ctrl+Z and Ctrl+Y by scan code: the editing commands.
struct Hotkey {
  uint16_t scan, command;
};
constexpr Hotkey kHotkeys[] = {{0x52, 1074}, {0x53, 1075}, {0x2C, 6154}, {0x15, 6155}};

// The width of a caption on screen: hot-key marks take no cell.
int32_t CaptionCells(const char* caption) {
  int32_t n = 0;
  for (const char* c = caption; *c; ++c) n += *c != '&' && *c != '~';
  return n;
}

int32_t ButtonWidth(const char* caption, int32_t smallLimit) {
  const int32_t w = CaptionCells(caption) + 3;
  return w <= smallLimit ? w + 2 : w;
}

// "dlgframe=" is on unless set to 0, which sets this bit.
constexpr uint32_t kDlgFrameOff = 0x20;

bool DialogFramesOn() { return !(DlgFrameSetting & kDlgFrameOff); }

Rect DialogBounds() {
  const bool frames = DialogFramesOn();
  int32_t w = kWidth, h = kHeight;
  if (frames && ScreenColumns() < kFrameScreenColumns) w -= 2;
  const int32_t rows = ScreenRows();
  if (rows >= kTallScreen) {
    h = rows >= kVeryTallScreen ? kVeryTallHeight : rows - rows / 6;
    if (frames) h -= 2;
  }
  return MakeRect(0, 0, w, h);
}

}  // namespace

PartitionsDialog::PartitionsDialog(bool perDeviceInstance, bool fullDialog)
    : Dialog(DialogBounds(), TextPtr(u"Partitions"), kDialogTitleWide | (perDeviceInstance ? kDialogEmbedded : 0)),
      full(fullDialog), perDevice(perDeviceInstance) {
  advanced = full && PartAdvancedSetting;
  showEditor = full && (!Embedded() || advanced) && PartShowEditorSetting;
  if (full) {
    helpId = 0x1044;
    for (const auto& [scan, command] : kHotkeys) WindowAddHotkey(this, uint16_t(scan << 8 | kKeyCtrl), command);
  }
  Rect client;
  GetClientRect(client);
  const int32_t width = RectWidth(client), height = RectHeight(client);
  const bool frames = DialogFramesOn();
  const int32_t inset = ScreenColumns() >= (frames && !Embedded() ? kFrameScreenColumns : kWidth) ? 1 : 0;
  const int32_t listBottom = height - (!Embedded() && advanced ? 3 : 2);
  Rect lr = MakeRect(inset, 0, width - inset + (perDevice ? 1 : 0), listBottom);
  lr.b.x = std::min(lr.b.x, width);
  list = new PartitionsListView(this, DialogClientToOwn(this, lr), perDevice);
  list->doubleHeader = Embedded() && !advanced;
  list->SetupColumns();
  list->helpId = 15;
  DialogInsertControl(this, list);
  // In a panel that shares its window the list gives up rows and the
  // button rows stay at the bottom.
  list->grow = kGrowKeepLeft | kGrowKeepTop | kGrowRight | kGrowBottom;
  DialogSetDefaultGrow(this, kGrowKeepLeft);
  int32_t right = 0;
  if (advanced) BuildAdvancedRow(listBottom, right);
  int32_t bottomRight = 0;
  BuildBottomRow(height - 1, width, bottomRight);
  creationWidth = std::max(right, bottomRight);
  creationHeight = int32_t(kMinHeight);
}

void PartitionsDialog::BuildAdvancedRow(int32_t y, int32_t& right) {
  int32_t x = 1;
  auto button = [&](int32_t w, const char* caption, uint16_t command) {
    Button* b = DlgAddButton(this, MakeRect(x, y, x + w, y + 1), TextPtr(caption), 0, command);
    b->helpId = 9;
    x += w + 1;
    return b;
  };
  auto box = [&](const char* caption) {
    const int32_t w = CaptionCells(caption) + 6;
    Cluster* c = DlgAddCluster(this, MakeRect(x, y, x + w, y + 1), kClusterCheckBoxes, 1, TextPtr(caption));
    x += w + 1;
    return c;
  };
  button(5, "..", kCmdPartInvoke);
  action = button(15, "&Insert", kCmdPartAction);
  tools = button(ButtonWidth("Too&ls", 8), "Too&ls", kCmdPartTools);
  tables = box("&Tables\0");
  apply = button(ButtonWidth("&Apply", 8), "&Apply", kCmdPartApply);
  detailed = box("&Detailed\0");
  right = x;
}

void PartitionsDialog::BuildBottomRow(int32_t y, int32_t width, int32_t& right) {
  int32_t x = 1;
  auto button = [&](const char* caption, uint16_t command, uint8_t style) {
    const int32_t w = ButtonWidth(caption, 9);
    Button* b = DlgAddButton(this, MakeRect(x, y, x + w, y + 1), TextPtr(caption), style, command);
    x += w + 1;
    return b;
  };
  if (full) {
    if (Embedded()) button("Back", kCmdPartBack, 0);
    openVolume = button("&Open Volume", kCmdPartOpenVolume, kButtonDefaultStyle);
    fullScan = button("&Full Scan", kCmdPartFullScanButton, 0);
  }
  int32_t w = CaptionCells("Fo&und") + 6;
  found = DlgAddCluster(this, MakeRect(x, y, x + w, y + 1), kClusterThreeState, 1, TextPtr("Fo&und\0"));
  x += w + 1;
  if (full) {
    w = CaptionCells("Ad&vanced") + 5;
    advancedBox = DlgAddCluster(this, MakeRect(x, y, x + w, y + 1), kClusterCheckBoxes, 1, TextPtr("Ad&vanced\0"));
    x += w + 1;
  }
  // U&pdate shows only while the Advanced box is hidden: it may lie over it,
  // but never under the buttons at the right edge.
  const int32_t left = width - 1 - kRightButtonWidth;
  const int32_t rightButtons = Embedded() ? width + 1 : full ? left : left - kRightButtonWidth - 1;
  x = std::min(x, rightButtons - 1 - ButtonWidth("U&pdate", 9));
  update = button("U&pdate", kCmdPartUpdate, 0);
  ControlSetVisible(false, update);
  right = x;
  if (Embedded()) return;
  const Rect at = MakeRect(left, y, left + kRightButtonWidth, y + 1);
  if (!full) {
    ok = DlgAddButton(this, at, TextPtr("&OK"), kButtonDefaultStyle, kCmdOk);
    ok->helpId = 12;
    const Rect below = MakeRect(left - kRightButtonWidth - 1, y, left - 1, y + 1);
    DlgAddButton(this, below, TextPtr("&Cancel"), 0, kCmdCancel)->helpId = 12;
  } else {
    DlgAddButton(this, at, TextPtr("&Close"), 0, kCmdCancel)->helpId = 12;
  }
  right = std::max(right, left + kRightButtonWidth);
}

int64_t PartitionsDialog::DeviceBytes() { return Device().TotalSectors() * int64_t(Device().BlockSize()); }

void PartitionsDialog::BindData(void*, uint32_t) {
  binding = true;
  postedEnding = 0;
  list->list = bound.list;
  Dialog::BindData(nullptr, 0);
  busy = false;
  ControlSetVisible(false, update);
  if (advancedBox) ClusterSetValue(advancedBox, advanced ? 1 : 0);
  ListSetFocused(list, -1, false);
  ControlSetEnabled(false, action);
  ControlSetEnabled(false, ok);
  ControlSetEnabled(false, openVolume);
  ClearSelection();
  PartitionModel& m = Model();
  m.requestedMode = std::max(m.requestedMode, kSearchBasic);
  RefreshTexts();
  if (tables) ClusterSetValue(tables, m.showAllRows ? 1 : 0);
  if (detailed) {
    ClusterSetValue(detailed, m.expandedDisplay ? 1 : 0);
    ControlSetVisible(m.expandedDisplay != 0, detailed);
    ControlSetEnabled(m.expandedDisplay != 0, detailed);
  }
  if (!Embedded()) {
    char16_t title[kTitleUnits + 1];
    GetTitle(title, kTitleUnits);
    SetText(TextPtr(title), true);
  }
  DialogApplyPlacement(this);
  DialogSetInitialFocus(this, list);
  saved = PartSelection{};
  saved.record = bound.presetRecord;
  saved.subRow = bound.presetSubRow;
  saved.volume = bound.presetRecord >= 0 ? PartWorkVolumeIndexOf(m, bound.presetRecord) : -1;
  bound.presetRecord = -1;
  bound.presetSubRow = 0;
  ListSetItemCount(list, 0);
  if (ignorePendingSearch) bound.searchPending = false;
  if (bound.searchPending) {
    deferredSearch = true;
  } else {
    FillRows(false);
    UpdateStaleState(true);
  }
  binding = false;
}

void PartitionsDialog::ClearSelection() {
  selection = PartSelection{-1, 0, -1, 0, DeviceBytes()};
  usable = false;
}

void PartitionsDialog::ReadFocus() {
  bool rowChanged = false;
  PartRowSelection(Device(), &Model(), list->focused, selection, rowChanged, usable);
  if (rowChanged && !binding) changed = true;
}

void PartitionsDialog::FillRows(bool keep) {
  PartitionModel& m = Model();
  int32_t row = -1;
  if (saved.record >= 0) {
    if (keep && saved.volume < 0) {
      const int32_t again = PartRecordAt(Device(), saved.start, saved.length);
      if (again >= 0) saved.record = again;
    }
    row = saved.volume >= 0 ? PartDisplayRowForVolume(m, saved.record, uint8_t(saved.subRow), saved.volume)
                            : PartDisplayRowFind(m, saved.record, uint8_t(saved.subRow));
  }
  ListSetItemCount(list, int32_t(m.rows.size()));
  const int32_t before = list->focused;
  if (row >= 0 && row < list->count) ListFocusItem(list, row, true);
  // The selection is read again even when the focus stayed where it was.
  if (row < 0 || list->focused == before) OnCommand(kCmdListFocusChanged, PayloadInfo<kCmdListFocusChanged>(list));
}

void PartitionsDialog::Search(int32_t level, bool forced, uint8_t& abort, bool reread) {
  PartitionList& l = *bound.list;
  PartitionModel& m = l.model;
  busy = true;
  abort = 0;
  if (reread || !l.tablesRead) {
    PartListRebuild(l, false, abort);
    PartBuildDisplayRows(m);
    FillRows(true);
    RefreshTexts();
  }
  m.requestedMode = level;
  while (!abort) {
    const int32_t c = m.completedLevel;
    if (c >= level || (!forced && c > 0 && m.highestLevelRun >= level)) break;
    PartListSearch(l, c + 1, false, abort);
    if (m.completedLevel < c + 1) abort = 1;
    FillRows(true);
    UpdateStaleState(false);
    CapacityCheck();
  }
  busy = false;
  m.containerDetail = advanced ? 1 : 0;
  PartBuildDisplayRows(m);
  FillRows(true);
  UpdateStaleState(true);
  CapacityCheck();
  ShowFound();
}

void PartitionsDialog::Reload() {
  uint8_t ignored = 0;
  Search(Model().requestedMode, false, ignored, false);
}

void PartitionsDialog::ShowFound() {
  const PartitionModel& m = Model();
  uint32_t v = 0;
  if (m.requestedMode >= kSearchExtended) v = m.completedLevel >= kSearchExtended ? 1 : 0x10001;
  ClusterSetValue(found, v);
}

void PartitionsDialog::SetDetailed(bool on) {
  saved = selection;
  selection = PartSelection{};
  PartitionModel& m = Model();
  m.expandedDisplay = on ? 1 : 0;
  PartBuildDisplayRows(m);
  FillRows(false);
  if (detailed) ClusterSetValue(detailed, m.expandedDisplay ? 1 : 0);
}

void PartitionsDialog::UpdateStaleState(bool show) {
  const PartitionList& l = *bound.list;
  PartDevice& d = Device();
  const bool nowStale = !l.tablesRead || l.model.completedLevel < kSearchBasic ||
                        l.buildStamp[0] != d.DirectWriteCount() || l.buildStamp[1] != d.ChangeSequence();
  if (nowStale != stale) {
    stale = nowStale;
    UpdateButtons();
  }
  if (stale) {
    ControlSetVisible(false, apply);
    ControlSetVisible(false, advancedBox);
    ControlSetEnabled(false, advancedBox);
    if (show) {
      ControlSetVisible(true, update);
      ControlSetEnabled(true, update);
      ButtonSetColor(update, kRed, true);
    }
    return;
  }
  ControlSetVisible(false, update);
  ControlSetEnabled(false, update);
  const bool partitioning = PartHasPartitioningChanges(d);
  ControlSetVisible(partitioning, apply);
  ControlSetEnabled(partitioning, apply);
  if (apply) ButtonSetColor(apply, kRed, partitioning);
  const bool canSwitch = !(advanced && partitioning);
  ControlSetVisible(canSwitch, advancedBox);
  ControlSetEnabled(canSwitch, advancedBox);
}

void PartitionsDialog::RefreshTexts() {
  ListScrollAxis(list, true, kBarToStart, 0);
  if (!tools) return;
  const bool pending = Device().HasPendingChanges();
  tools->SetText(TextPtr(pending ? "Too&ls*" : "Too&ls"), false);
  ButtonSetColor(tools, kRed, pending);
}

void PartitionsDialog::CapacityCheck() {
  PartitionList& l = *bound.list;
  PartitionModel& m = l.model;
  if (m.capacityWarningShown || m.completedLevel < kSearchBasic) return;
  m.capacityWarningShown = 1;
  PartComputeUsedEnd(l);
  const int64_t size = DeviceBytes();
  if (!m.usedEndKnown || m.usedEnd <= size) return;
  const uint32_t ss = Device().BlockSize() ? Device().BlockSize() : 512;
  ArgRecord args;
  args.u64(uint64_t((m.usedEnd + ss - 1) / ss)).u64(uint64_t(m.usedEnd));
  args.u64(uint64_t((size + ss - 1) / ss)).u64(uint64_t(size));
  MsgBoxIdFmt(this,
              TextPtr("There may be disk partitioning errors or not entire capacity is accessible.\n"
                      "You should first return proper capacity access (see Help)\n"
                      "Partitions occupy: %~I~LBA (%IV)\nCurrent disk size: %~I~LBA (%IV)"),
              args, 0x402);
}

void PartitionsDialog::UpdateButtons() {
  const bool rowChosen = selection.record >= 0;
  if (full) {
    ControlSetEnabled(rowChosen && usable && !stale, openVolume);
  } else {
    ControlSetEnabled(list->focused >= 0 && selection.length != 0, ok);
  }
  UpdateActionButton();
}

}  // namespace zova
