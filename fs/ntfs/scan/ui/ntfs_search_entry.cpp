// The NTFS Search's entry: the device's state, the window and the range
// prepared, the pick of a volume, and the scan-log dialogs with the
// question that offers to save before found volumes could be lost.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/durable_file.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/device.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/scan/ntfs_mft_runs_file.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_search_view.h"
#include "fs/ntfs/scan/ui/ntfs_search_window.h"
#include "scan/scan_settings.h"
#include "scan/ui/scan_params_dialog.h"
#include "ui/dialog_run.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr char kLogMask[] = "*.log";
constexpr char16_t kDefaultLogName[] = u"ntfsscan.log";
constexpr uint32_t kFileErrorBox = 0x20002 | kDlgArgumentWide;
constexpr uint32_t kYesNoCancel = 0xB00;
constexpr uint32_t kNoticeBox = 2;

// The device's NTFS Search state, owned by the device. The window shown
// over it lets it go with it: a device closed before the window is
// destroyed leaves it nothing to reach.
// Its fragment table answers an NTFS volume of the device that finds no
// NTFS scanner of the full scan there.
class NtfsSearchAttachment : public DeviceAttachment, public NtfsFoundVolumes {
 public:
  ~NtfsSearchAttachment() override {
    NtfsSearchWindow* w = NtfsSearchWindowOf();
    if (!w || !state || w->state != state.get()) return;
    NtfsSearchStop(*state, *w);
    w->Bind(nullptr);
  }
  bool FoundVolume(int32_t n, NtfsFoundVolume& out) const override {
    return state && NtfsFoundVolumeOf(*state, n, out);
  }
  bool FoundRuns(int64_t start, uint32_t clusterSize, uint32_t recordSize,
                 std::vector<NtfsFoundRun>& out) const override {
    out.clear();
    return state && NtfsStateFoundRuns(*state, start, clusterSize, recordSize, out);
  }
  bool FoundFragments(const NtfsFoundQuery& query, NtfsFoundFragments& out) override {
    out = NtfsFoundFragments{};
    return state && NtfsStateFoundFragments(*state, query, out);
  }
  bool CheckInFragmentsWindow(View* owner, const NtfsFoundQuery& query) override {
    return state && NtfsStateCheckInWindow(owner, *state, state->table, query, state->sectorBytes);
  }
  std::unique_ptr<NtfsScanState> state;
};

// The log last loaded or saved; empty until then.
char16_t g_logPath[kFilePathMax + 1] = {};

void Remember(const char16_t* path) {
  size_t n = 0;
  for (; path[n] && n < kFilePathMax; ++n) g_logPath[n] = path[n];
  g_logPath[n] = 0;
}

void Copy(char16_t* to, const char16_t* from) {
  size_t n = 0;
  for (; from[n] && n < kFilePathMax; ++n) to[n] = from[n];
  to[n] = 0;
}

uint32_t SectorBytes(const DeviceObject& device) {
  return device.geometry.bytesPerSector ? device.geometry.bytesPerSector : 512;
}

// The search's block: the smallest power of two of sectors that holds a
// calculation step.
int64_t BlockSectors(uint32_t sectorBytes) {
  const int64_t want = (int64_t(ScanSettingsInForce().recalcStep) + sectorBytes - 1) / sectorBytes;
  int64_t n = 1;
  while (n < want) n *= 2;
  return n;
}

// What a state of the NTFS Search holds of the device and its own fields.
void SetUpForSearch(NtfsScanState& s, DeviceObject& device) {
  s.device = &device;
  s.sectorBytes = SectorBytes(device);
  s.deviceBytes = device.geometry.totalSectors * int64_t(s.sectorBytes);
  s.owner = nullptr;
  s.modeA = s.noPerVolume = s.modeC = s.linearScan = false;
  const int32_t cap = std::max(NtfsScanSettingsInForce().maxNtfsVolumes, 0);
  if (s.volumes.Count() > cap) {
    s.volumes.vols.resize(size_t(cap));
    NtfsVolRebuildIndex(s);
  }
  if (s.search.grid.block <= 0) s.search.grid.block = BlockSectors(s.sectorBytes);
}

}  // namespace

NtfsScanState* NtfsScanStateOf(DeviceObject* device) {
  auto* a = device ? dynamic_cast<NtfsSearchAttachment*>(device->ntfsScanState.get()) : nullptr;
  return a ? a->state.get() : nullptr;
}

NtfsScanState* NtfsSearchAttachState(DeviceObject& device) {
  if (NtfsScanState* s = NtfsScanStateOf(&device)) return s;
  auto a = std::make_unique<NtfsSearchAttachment>();
  a->state = NtfsScanStateCreate();
  NtfsScanState& s = *a->state;
  SetUpForSearch(s, device);
  s.volumes.selected = s.volumes.selectedRow = -1;
  s.volumes.displaySort = kNtfsSortByQuality;
  s.dataRead = false;
  device.ntfsScanState = std::move(a);
  return &s;
}

// ---- entry -------------------------------------------------------------------

namespace {

// The Scan Parameters dialog over the range; a log loaded there counts as
// ready, else the search starts over the range chosen.
bool AskRangeAndStart(View* owner, DeviceObject& device, int64_t first, int64_t last, bool existing) {
  bool loaded = false;
  if (!ScanParamsRunModal(owner, device, NtfsSearchLoadLogDialog, loaded, first, last, existing ? 1 : 0))
    return false;
  // A log loaded from the dialog replaced the state.
  NtfsScanState* s = NtfsScanStateOf(&device);
  NtfsSearchWindow* w = NtfsSearchWindowOf();
  if (!s || !w) return false;
  if (loaded) return true;
  NtfsSearchSetRange(*s, first, last);
  return NtfsSearchStart(*s, *w);
}

}  // namespace

bool NtfsSearchRun(View* owner, DeviceObject& device, int64_t start, int64_t end) {
  NtfsScanState* s = NtfsSearchAttachState(device);
  NtfsSearchWindow* w = NtfsSearchWindowEnsure();
  if (!s || !w) return false;
  w->Bind(s);
  const BisectCursor& g = s->search.grid;
  const bool searched = s->rangeEndByte != 0;
  if (start != -1 && (start != g.rangeStart || end != g.rangeEnd || !searched))
    return AskRangeAndStart(owner, device, start, end, searched);
  if (searched) return true;
  return AskRangeAndStart(owner, device, 0, NtfsSearchDeviceSectors(*s) - 1, false);
}

bool NtfsSearchPickVolume(View* owner, DeviceObject& device, bool& openWithParams) {
  NtfsScanState* s = NtfsScanStateOf(&device);
  NtfsSearchWindow* w = NtfsSearchWindowOf();
  if (!s || !w) return false;
  w->Bind(s);
  w->openWithParams = false;
  const int32_t result = DialogExecute(owner, w, nullptr, 0);
  openWithParams = w->openWithParams;
  return result == kCmdOk;
}

bool NtfsSearchAndOpen(View* owner, DeviceObject& device, bool& showParams, NtfsParams& params, int64_t start,
                       int64_t end) {
  if (!NtfsSearchRun(owner, device, start, end)) return false;
  for (;;) {
    bool withParams = false;
    if (!NtfsSearchPickVolume(owner, device, withParams)) return false;
    NtfsScanState* s = NtfsScanStateOf(&device);
    NtfsFoundVolume v;
    if (!s || !NtfsFoundVolumeOf(*s, s->volumes.selected, v)) continue;
    NtfsParams picked;
    if (!NtfsParamsFromFoundVolume(device, v, picked)) continue;
    showParams = withParams;
    params = picked;
    return true;
  }
}

// ---- the scan-log dialogs ------------------------------------------------------

bool NtfsSearchLoadLogDialog(View* owner, DeviceObject& device) {
  NtfsSearchWindow* w = NtfsSearchWindowOf();
  NtfsScanState* old = NtfsScanStateOf(&device);
  // The found volumes are offered for saving before a log replaces them.
  if (w && old && w->state == old && !NtfsSearchAskSaveLog(*w)) return false;
  char16_t path[kFilePathMax + 1] = {};
  Copy(path, g_logPath);
  if (!FileDialogRun(owner, path, kLogMask, kMsgLoadScanLogTitle, 0)) return false;
  MftRunsFileResult result = MftRunsFileResult::kDone;
  NtfsSearchLog log = NtfsSearchLoadLogFile(path, SectorBytes(device), &device, result);
  if (result == MftRunsFileResult::kNotOpened) {
    MsgBoxIdArg(owner, kMsgCouldNotOpen, TextPtr(path), kFileErrorBox);
    return false;
  }
  if (!log.load.state) {
    MsgBoxIdArg(owner, kMsgErrorReadingFile, TextPtr(path), kFileErrorBox);
    return false;
  }
  // The old state goes with its device operation ended.
  if (w && old && w->state == old) NtfsSearchStop(*old, *w);
  auto a = std::make_unique<NtfsSearchAttachment>();
  a->state = std::move(log.load.state);
  NtfsScanState& s = *a->state;
  SetUpForSearch(s, device);
  s.otherDevice = log.otherDevice;
  s.volumes.selected = s.volumes.selectedRow = -1;
  s.volumes.displaySort = kNtfsSortByQuality;
  NtfsVolSortView(s, true);
  NtfsSearchResetCursor(s);
  device.ntfsScanState = std::move(a);
  if (w) w->Bind(&s);
  Remember(path);
  if (log.otherDevice) MsgBoxId(owner, kMsgLogOtherDevice, kNoticeBox);
  return true;
}

bool NtfsSearchSaveLogDialog(NtfsSearchWindow& window) {
  if (!window.state) return false;
  char16_t path[kFilePathMax + 1] = {};
  Copy(path, g_logPath[0] ? g_logPath : kDefaultLogName);
  if (!FileDialogRun(&window, path, kLogMask, kMsgSaveScanLog, kFileDlgSave)) return false;
  // Written beside the path and put in its place only when whole.
  DurableFile file;
  if (!file.Create(path)) {
    MsgBoxIdArg(&window, kMsgCouldNotCreate, TextPtr(path), kFileErrorBox);
    return false;
  }
  if (!NtfsScanSaveLog(*window.state, file.Handle(), true) || !file.Commit()) {
    file.Abandon();
    MsgBoxIdArg(&window, kMsgCouldNotWriteTo, TextPtr(path), kFileErrorBox);
    return false;
  }
  window.state->dataRead = false;
  Remember(path);
  return true;
}

bool NtfsSearchAskSaveLog(NtfsSearchWindow& window) {
  if (!window.state || !window.state->dataRead) return true;
  switch (MsgBoxId(&window, kMsgSaveScanLogQuestion, kYesNoCancel)) {
    case kCmdNo: window.state->dataRead = false; return true;
    case kCmdYes: return NtfsSearchSaveLogDialog(window);
    default: return false;
  }
}

}  // namespace zova
