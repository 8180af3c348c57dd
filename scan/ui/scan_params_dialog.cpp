#include "scan/ui/scan_params_dialog.h"

#include <algorithm>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/format_settings.h"
#include "base/message_ids.h"
#include "scan/scan_module.h"
#include "scan/ui/scan_params_parts.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_page.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/scroll_bar.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

constexpr int32_t kFullWidth = 76, kFullHeight = 20;
constexpr int32_t kSimpleWidth = 72, kSimpleHeight = 16;
constexpr int32_t kPageCount = 3;
constexpr int32_t kSectorChars = 16;
constexpr int32_t kBoxesPerRow = 8;
constexpr int32_t kWidestBox = 15;
constexpr int32_t kLongName = 5;
constexpr int32_t kShortName = 3;
constexpr int32_t kPathChars = kScanPathUnits - 1;
constexpr int32_t kFrequencyChars = 6;
const char kSectorFormat[] = "%I";
const char kFrequencyList[] = "0.01%\0" "0.1%\0" "1%\0" "5%\0";
const char kBrowseCaption[] = "...";

ScanParamsDialog* g_full = nullptr;
ScanParamsDialog* g_simple = nullptr;

void Show(View* view, bool visible, bool enabled) {
  if (!view) return;
  ViewSetVisible(view, visible);
  scan_params::Enable(view, enabled);
}

// A range bar that tells the dialog which input it moves.
class RangeBar : public ScrollBar {
 public:
  RangeBar(const Rect& bounds, ScanParamsDialog& dialog, bool firstInput)
      : ScrollBar(bounds, 0), dialog_(dialog), firstInput_(firstInput) {}
  void Notify(int32_t atValue, uint16_t code) override {
    if (max != 0) ScanParamsScroll(dialog_, firstInput_, code, atValue);
  }

 private:
  ScanParamsDialog& dialog_;
  bool firstInput_;
};

}  // namespace

ScanParamsDialog::ScanParamsDialog(bool kinds)
    : Dialog(MakeRect(0, 0, kinds ? kFullWidth : kSimpleWidth, kinds ? kFullHeight : kSimpleHeight),
             kMsgScanParamsTitle, 0),
      withKinds(kinds) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  const int32_t w = (kinds ? kFullWidth : kSimpleWidth) - 2;
  const int32_t h = (kinds ? kFullHeight : kSimpleHeight) - 2;
  static const TextArg kTitles[] = {kTextListMarkUtf8, kMsgScanParamsPage, kMsgScanAdditionalPage, kMsgLogFilePage, 0};
  Rect area;
  pages = DlgAddTabBar(this, MakeRect(0, 0, w, h - 1), area, 0, TextPtr(kTitles));
  const int32_t shown = kinds ? kPageCount : 1;
  DialogPage* page[kPageCount] = {};
  for (int32_t i = 0; i < shown; ++i) page[i] = DialogPageInit(DialogClientToOwn(this, area), this);
  const int32_t pageWidth = RectWidth(area);
  BuildRangeControls(page[0], pageWidth);
  if (kinds) {
    BuildKindBoxes(page[0], pageWidth);
    BuildAdditionalPage(page[1]);
    BuildLogPage(page[2], pageWidth);
  }
  for (int32_t i = 0; i < shown; ++i) DialogAddPage(pages, page[i]);
  scan = DlgAddButtonDefault(this, MakeRect(w - 42, h - 1, w - 29, h), kMsgScanButton, kCmdOk);
  load = DlgAddButton(this, MakeRect(w - 28, h - 1, w - 15, h), kMsgLoadButton, 0, kCmdScanParamsLoad);
  DlgAddButton(this, MakeRect(w - 14, h - 1, w, h), kMsgCancel, 0, kCmdCancel);
}

void ScanParamsDialog::BuildRangeControls(Dialog* page, int32_t width) {
  areaLine = DlgAddStaticTextW(page, MakeRect(0, 0, width - 18, 1), areaText);
  partition = DlgAddButton(page, MakeRect(width - 17, 0, width, 2), kMsgPartitionButton, 0, kCmdScanParamsPartition);
  const intptr_t format = reinterpret_cast<intptr_t>(kSectorFormat);
  first = DlgAddInputLine(page, MakeRect(0, 2, kSectorChars + 2, 3), sizeof(int64_t), format, kSectorChars + 4, 0);
  firstBar = static_cast<RangeBar*>(
      DialogInsertControl(page, new RangeBar(MakeRect(kSectorChars + 2, 2, kSectorChars + 3, 3), *this, true)));
  firstOffset = DlgAddStaticTextW(page, MakeRect(kSectorChars + 4, 2, 36, 3), firstText);
  last = DlgAddInputLine(page, MakeRect(37, 2, 37 + kSectorChars + 2, 3), sizeof(int64_t), format, kSectorChars + 4, 0);
  lastBar = static_cast<RangeBar*>(DialogInsertControl(
      page, new RangeBar(MakeRect(37 + kSectorChars + 2, 2, 37 + kSectorChars + 3, 3), *this, false)));
  lastOffset = DlgAddStaticTextW(page, MakeRect(37 + kSectorChars + 4, 2, width, 3), lastText);
  hint = DlgAddStaticText(page, MakeRect(0, 11, width, 13), kMsgReadDocsHint);
  raidParams = DlgAddButton(page, MakeRect(0, 4, 40, 6), kMsgRaidParamsButton, 0, kCmdScanParamsRaid);
}

void ScanParamsDialog::BuildKindBoxes(Dialog* page, int32_t width) {
  // The frame is its top line alone: a taller one would paint its empty
  // text over the boxes, which draw through it.
  frame = DlgAddStaticTextBox(page, MakeRect(0, 4, width, 5));
  const int32_t inner = width - 2;
  const int32_t perRow = std::min(kBoxesPerRow, kScanParamsBoxes);
  const int32_t cell = std::min((inner + 1) / perRow, kWidestBox);
  int32_t x = 1, y = 5, placed = 0;
  for (int32_t kind : ScanParamsBoxKinds()) {
    if (kind == kScanParamsNoKind) continue;
    const char* name = ScanModuleKindName(kind);
    const int32_t length = int32_t(std::char_traits<char>::length(name));
    if (kind == kScanKindRaid || length == 0) {
      // The RAID word rides along in a box nobody sees.
      Cluster* carrier = DlgAddCluster(page, MakeRect(0, 0, 0, 0), kClusterCheckBoxes, 1, TextPtr(name));
      ViewHide(carrier);
      kindBoxes[size_t(kind)] = carrier;
      continue;
    }
    if (placed == kBoxesPerRow) {
      x = 1;
      y += 2;
    }
    const int32_t boxWidth = cell + (length >= kLongName ? 1 : length <= kShortName ? -1 : 0);
    kindBoxes[size_t(kind)] = DlgAddCluster(page, MakeRect(x, y, x + boxWidth, y + 1), kClusterCheckBoxes, 1,
                                            TextPtr(name));
    x += boxWidth;
    ++placed;
  }
  rawTypes = DlgAddButton(page, MakeRect(width - 30, 9, width, 11), kMsgRawTypesButton, 0, kCmdScanParamsRawTypes);
}

void ScanParamsDialog::BuildAdditionalPage(Dialog* page) {
  jumping = DlgAddCluster(page, MakeRect(0, 0, 40, 1), kClusterCheckBoxes, 1, kMsgJumpingScan);
  calcOptions = DlgAddCluster(page, MakeRect(0, 2, 60, 5), kClusterThreeState, 3, kMsgCalcDuringScan);
  restart = DlgAddCluster(page, MakeRect(0, 6, 40, 8), kClusterCheckBoxes, 2, kMsgRestartScan);
}

void ScanParamsDialog::BuildLogPage(Dialog* page, int32_t width) {
  autosave = DlgAddCluster(page, MakeRect(0, 0, 15, 1), kClusterCheckBoxes, 1, kMsgAutoSaveBox);
  path = DlgAddInputLine(page, MakeRect(15, 0, width - 6, 1), sizeof(char16_t*), kInputFormatWide, kPathChars, 0);
  browse = DlgAddButton(page, MakeRect(width - 5, 0, width, 2), TextPtr(kBrowseCaption), 0, kCmdScanParamsBrowse);
  DlgAddStaticText(page, MakeRect(0, 3, 30, 4), kMsgAutosaveFrequency);
  frequency = DlgAddComboBoxSimple(page, MakeRect(31, 3, 31 + kFrequencyChars + 3, 4), TextPtr(kFrequencyList),
                                   kAutosaveFrequencies);
  logOptions = DlgAddCluster(page, MakeRect(0, 5, width, 7), kClusterCheckBoxes, 2, kMsgKeepPenultimateLog);
}

namespace {

using namespace scan_params;

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

int64_t Bytes(int64_t sectors, uint32_t sectorBytes) {
  int64_t bytes = 0;
  return __builtin_mul_overflow(sectors, int64_t(sectorBytes), &bytes) ? INT64_MAX : bytes;
}

int32_t BarPosition(const ScanParamsDialog& d, int64_t v) {
  if (v <= 0) return 0;
  if (v >= SectorCount(d) - 1) return int32_t(std::min<int64_t>(d.stepCount, INT32_MAX));
  return int32_t(std::clamp<int64_t>(v / d.stepSectors, 1, INT32_MAX));
}

void SetText(StaticText* text, const char16_t* buffer) {
  if (!text) return;
  text->SetText(TextPtr(buffer), true);
  ViewRedraw(text);
}

void SetLogEnabling(ScanParamsDialog& d) {
  if (!d.autosave) return;
  const bool own = d.params->values->logPath == d.ownPath;
  Enable(d.autosave, !own);
  Enable(d.browse, !own);
  const bool on = Selected(d.autosave);
  Enable(d.path, on);
  Enable(d.frequency, on);
  Enable(d.logOptions, on);
}

}  // namespace

void ScanParamsDialog::LoadValues() {
  const ScanParamsValues& v = *params->values;
  SetInput(first, v.firstSector);
  SetInput(last, v.lastSector);
  if (!withKinds) return;
  const ScanParamsBoxKindList boxKinds = ScanParamsBoxKinds();
  for (int32_t i = 0; i < kScanParamsBoxes; ++i)
    if (boxKinds[size_t(i)] != kScanParamsNoKind)
      SetBox(kindBoxes[size_t(boxKinds[size_t(i)])], v.kindBoxes[size_t(i)] == 1);
  ClusterSetValue(jumping, uint32_t(v.jumping) & 1);
  ClusterSetValue(calcOptions, v.calcOptions);
  ClusterSetValue(restart, v.newScanFlags & (kScanRestart | kScanClearResults));
  ClusterSetValue(autosave, uint32_t(v.autosave) & 1);
  const char16_t* shown = v.logPath ? v.logPath : u"";
  path->SetData(&shown);
  ComboSetIndex(frequency, std::clamp(v.frequency, 0, kAutosaveFrequencies - 1));
  ClusterSetValue(logOptions, v.logOptions & (kScanLogKeepPrevious | kScanLogVerify));
}

void ScanParamsDialog::StoreValues() {
  ScanParamsValues& v = *params->values;
  v.firstSector = InputValue(first);
  v.lastSector = InputValue(last);
  if (!withKinds) return;
  ScanParamsKindsToBoxes(uint32_t(SelectedKinds(*this)), v.kindBoxes);
  v.jumping = int32_t(ClusterGetValue(jumping) & 1);
  v.calcOptions = ClusterGetValue(calcOptions);
  v.newScanFlags = ClusterGetValue(restart) | newScanFlags;
  v.autosave = int32_t(ClusterGetValue(autosave) & 1);
  if (v.logPath) path->ToWide(0, path->length, v.logPath, kPathChars);
  v.frequency = ComboGetIndex(frequency);
  v.logOptions = ClusterGetValue(logOptions);
}

void ScanParamsDialog::SetEnabling() {
  const bool raid = RaidMode(*this);
  Enable(load, params->mode & kScanParamsOfferLoad);
  Show(raidParams, raid, raid);
  Show(hint, !raid, true);
  if (!withKinds) return;
  Show(rawTypes, params->mode & kScanParamsNormal, SelectedKinds(*this) & Bit(kScanKindRaw));
  Enable(calcOptions, !raid);
  Show(frame, !raid, true);
  for (int32_t k = 0; k < kScanKindCount; ++k) {
    if (k == kScanKindRaid) continue;
    Show(kindBoxes[size_t(k)], !raid, !raid);
  }
  SetRestartItems(*this);
  SetLogEnabling(*this);
  UpdateScanButton(*this);
}

void ScanParamsDialog::Bind(ScanParamsDialogRecord& record) {
  params = &record;
  if (withKinds && !record.values->logPath) {
    ownPath[0] = 0;
    record.values->logPath = ownPath;
  }
  LoadValues();
  const int64_t sectors = SectorCount(*this);
  const ScanParamsValues& v = *record.values;
  kindMask = 0;
  newScanFlags = withKinds ? ClusterGetValue(restart) : 0;
  SetEnabling();
  stepSectors = ScanParamsStepSectors(KilobyteSetting(), SectorBytes(*this), sectors);
  stepCount = ScanParamsStepCount(sectors, stepSectors);
  const int32_t barMax = int32_t(std::min<int64_t>(stepCount, INT32_MAX));
  ScrollBarSetParams(firstBar, 0, barMax, 1);
  ScrollBarSetParams(lastBar, 0, barMax, 1);
  ScanParamsSetWholeDisk(*this, v.firstSector == 0 && v.lastSector + 1 == sectors);
  ScanParamsRefreshRange(*this, true);
}

void ScanParamsDialog::BindData(void* record, uint32_t size) {
  Dialog::BindData(record, size);
  DialogApplyPlacement(this);
}

void ScanParamsSetWholeDisk(ScanParamsDialog& d, bool on) {
  d.wholeDisk = on;
  if (on) {
    TextCopyWide(d.areaText, kMsgWholeDiskArea, kScanParamsAreaUnits - 1);
    SetText(d.areaLine, d.areaText);
    d.partition->SetText(kMsgChange, false);
  } else {
    d.partition->SetText(kMsgPartitionButton, false);
  }
  ViewRedraw(d.partition);
  for (View* view : {static_cast<View*>(d.firstOffset), static_cast<View*>(d.lastOffset), static_cast<View*>(d.first),
                     static_cast<View*>(d.last), static_cast<View*>(d.firstBar), static_cast<View*>(d.lastBar)})
    Show(view, !on, !on);
  if (!on) ScanParamsRefreshRange(d, true);
}

void ScanParamsRefreshRange(ScanParamsDialog& d, bool updateBars) {
  const uint32_t bytes = SectorBytes(d);
  const int64_t first = InputValue(d.first);
  const int64_t last = InputValue(d.last);
  ArgRecord a, b;
  FormatWide(d.firstText, "%IV", a.u64(uint64_t(Bytes(first, bytes))), kScanParamsTextUnits - 1);
  FormatWide(d.lastText, "%IV", b.u64(uint64_t(Bytes(last, bytes))), kScanParamsTextUnits - 1);
  SetText(d.firstOffset, d.firstText);
  SetText(d.lastOffset, d.lastText);
  if (!d.wholeDisk) {
    ArgRecord line;
    line.u64(uint64_t(first)).u64(uint64_t(last)).u64(uint64_t(Bytes(SaturatingAdd(last, 1) - first, bytes)));
    TextFormatIdWide(d.areaText, kMsgScanLbaLine, line, kScanParamsAreaUnits - 1);
    SetText(d.areaLine, d.areaText);
  }
  if (!updateBars) return;
  ScrollBarSetValue(d.firstBar, BarPosition(d, first));
  ScrollBarSetValue(d.lastBar, BarPosition(d, last));
}

void ScanParamsScroll(ScanParamsDialog& d, bool firstInput, uint16_t code, int32_t position) {
  const int64_t s = d.stepSectors;
  const int64_t page = s * 10;
  const int64_t lastSector = SectorCount(d) - 1;
  InputLine* moved = firstInput ? d.first : d.last;
  InputLine* other = firstInput ? d.last : d.first;
  const int64_t c = InputValue(moved);
  int64_t n = c;
  switch (code) {
    case kBarStepBack: n = c <= s ? 0 : (c - 1) / s * s; break;
    case kBarStepForward: n = SaturatingAdd(c, s); break;
    case kBarPageBack: n = c <= page ? 0 : (c - 1) / page * page; break;
    case kBarPageForward: n = SaturatingAdd(c, page); break;
    case kBarThumbDragged:
    case kBarThumbReleased: n = position <= 0 ? 0 : std::max<int64_t>(int64_t(position) * s, 1); break;
    case kBarToStart: n = 0; break;
    case kBarToEnd: n = lastSector; break;
    default: return;
  }
  if (code != kBarStepBack && code != kBarPageBack && code != kBarToStart) n = std::min(n, lastSector);
  SetInput(moved, n);
  // Dragging pushes the other end along; the release only settles.
  if (code != kBarThumbReleased) {
    int64_t o = InputValue(other);
    if (firstInput && o < n) {
      SetInput(other, std::min(SaturatingAdd(n, s), lastSector));
    } else if (!firstInput && o > n) {
      SetInput(other, n <= s ? 0 : n - s);
    }
  }
  ScanParamsRefreshRange(d, true);
}

ScanParamsDialog* ScanParamsDialogShared() {
  if (!g_full) g_full = new ScanParamsDialog(true);
  return g_full;
}

void ScanParamsDialogsFree() {
  delete g_full;
  g_full = nullptr;
  delete g_simple;
  g_simple = nullptr;
}

uint16_t ScanParamsDialogExecute(View* owner, ScanParamsDialogRecord& record) {
  if (!record.device || !record.values) return kCmdCancel;
  ScanParamsDialog* dialog = ScanParamsDialogShared();
  dialog->Bind(record);
  return uint16_t(DialogExecute(owner, dialog, nullptr, 0));
}

bool ScanParamsRunModal(View* owner, DeviceObject& device, const ScanLogLoader& loadLog, bool& logLoaded,
                        int64_t& firstSector, int64_t& lastSector, uint32_t rawHintKinds) {
  if (!g_simple) g_simple = new ScanParamsDialog(false);
  ScanParamsValues values;
  values.firstSector = firstSector;
  values.lastSector = lastSector;
  ScanParamsDialogRecord record;
  record.mode = loadLog ? kScanParamsOfferLoad : 0;
  record.device = &device;
  record.values = &values;
  record.rawHintKinds = rawHintKinds;
  uint16_t command = kCmdCancel;
  for (;;) {
    g_simple->Bind(record);
    command = uint16_t(DialogExecute(owner, g_simple, nullptr, 0));
    if (command != kCmdScanParamsLoad) break;
    if (loadLog && loadLog(owner, device)) {
      logLoaded = true;
      command = kCmdOk;
      break;
    }
  }
  if (command != kCmdOk) return false;
  const int64_t sectors = device.geometry.totalSectors;
  if (values.firstSector < 0 || values.firstSector >= sectors) values.firstSector = 0;
  if (values.lastSector < values.firstSector || values.lastSector >= sectors) values.lastSector = sectors - 1;
  firstSector = values.firstSector;
  lastSector = values.lastSector;
  return true;
}

}  // namespace zova
