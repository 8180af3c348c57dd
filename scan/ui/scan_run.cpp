/*
 * Readies a device's scan state, from a log through ScanLogLoadFile or otherwise through
 * DevScanPrepare, then binds it to a window and settles the pending windowCommand. Top-level runs
 * share one window for full scans and one for RAID calculations and block in DialogExecute; an
 * embedded window is found through the state's record and is not executed here.
 */
#include "scan/ui/scan_run.h"

#include "base/command_ids.h"
#include "scan/scan_controller.h"
#include "scan/scan_entry.h"
#include "scan/scan_log.h"
#include "scan/scan_log_load.h"
#include "scan/ui/full_scan_window.h"
#include "scan/ui/scan_params_dialog.h"
#include "scan/ui/scan_window_record.h"
#include "ui/dialog_run.h"
#include "ui/view.h"

namespace zova {
namespace {

FullScanWindow* g_fullScan = nullptr;
FullScanWindow* g_raidCalc = nullptr;

constexpr int32_t kRunChosen = kCmdOk;

// The flags count only when a window is first built; a reused one keeps what its constructor got.
FullScanWindow* WindowFor(DeviceScanState& s, bool embedded, uint32_t flags) {
  const bool raid = ScanStateIsRaidCalc(s);
  FullScanWindow*& shared = raid ? g_raidCalc : g_fullScan;
  FullScanWindow* w = embedded ? dynamic_cast<FullScanWindow*>(ScanWindowView(s)) : shared;
  if (w) return w;
  w = new FullScanWindow(s, embedded, raid || !(flags & kPrepareNoDialog));
  w->helpId = raid ? kRaidCalcHelpId : kFullScanHelpId;
  if (embedded)
    ScanWindowOf(s).scanWindow = w;
  else
    shared = w;
  return w;
}

}  // namespace

FullScanWindow* FullScanModalWindow() { return g_fullScan; }
FullScanWindow* RaidCalcModalWindow() { return g_raidCalc; }

DeviceScanState* DevScanRun(View* owner, DeviceObject& device, const VfsTree* volume, int64_t firstSector,
                            int64_t lastSector, uint32_t kinds, uint32_t flags, const char16_t* logName,
                            bool embedded) {
  SetAutoSaveVerifyHook(ScanLogProbe);
  // Noted before loading or preparing, so that a failure releases only results this call brought
  // about and leaves earlier ones alone.
  const bool hadNone = DeviceScanStateOf(device) == nullptr;
  bool ready = false;
  if (logName) {
    DeviceScanState* current = DeviceScanStateOf(device);
    View* window = embedded ? (current ? ScanWindowView(*current) : nullptr) : g_fullScan;
    ready = ScanLogLoadFile(owner, device, window, logName);
    if (ready) {
      DeviceScanState* s = DeviceScanStateOf(device);
      s->currentVolumeList = volume;
      s->window.windowCommand = kCmdScanRecalcRequest;
    }
  } else {
    ready = DevScanPrepare(owner, device, volume, firstSector, lastSector, kinds, flags);
  }
  if (!ready) {
    if (hadNone && DeviceScanStateOf(device)) DevScanReleaseResults(device);
    return nullptr;
  }
  DeviceScanState* s = DeviceScanStateOf(device);
  if (!s) return nullptr;
  FullScanWindow* w = WindowFor(*s, embedded, flags);
  if (!w) return nullptr;
  FullScanBindState(*w, *s);
  // Stored parameters open the window only when no other command waits. A loaded log has set
  // kCmdScanRecalcRequest above, so its storedParamsValid is dropped here.
  if (s->storedParamsValid) {
    if (s->window.windowCommand == 0)
      s->window.windowCommand = kCmdScanParamsOnOpen;
    else if (s->window.windowCommand != kCmdScanParamsOnOpen)
      s->storedParamsValid = false;
  }
  int32_t result = kRunChosen;
  // A command for a busy device goes back to the shell without a run.
  const bool busy = s->window.windowCommand != 0 && DeviceScanBusy(&device);
  // Both commands are answered without running a window: the command is cleared, result stays
  // kRunChosen and the caller gets the state.
  if (!busy &&
      (s->window.windowCommand == kCmdScanOpenFocusedParams || s->window.windowCommand == kCmdScanOpenFocused)) {
    s->openParamsOnly = s->window.windowCommand == kCmdScanOpenFocusedParams;
    s->window.windowCommand = 0;
  } else if (!busy && !embedded) {
    result = DialogExecute(owner, w, nullptr, 0);
    FullScanStopped(*w);
    // The shared window keeps no state between runs: the next run binds
    // its own, and a released state must not be reached through it.
    if (ScanWindowRecord* r = w->scanState ? ScanWindowFind(*w->scanState) : nullptr; r && r->scanWindow == w)
      r->scanWindow = nullptr;
    w->scanState = nullptr;
    // Fetched again because the state may be gone after the dialog; null then reaches the caller.
    s = DeviceScanStateOf(device);
  }
  return result == kRunChosen ? s : nullptr;
}

// Nulling the slots makes a later DevScanRun build new windows instead of using destroyed ones.
void DevScanDone() {
  for (FullScanWindow** w : {&g_fullScan, &g_raidCalc}) {
    if (*w) ViewDestroy(*w);
    *w = nullptr;
  }
  ScanParamsDialogsFree();
}

}  // namespace zova
