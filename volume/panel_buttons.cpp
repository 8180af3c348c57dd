/*
 * Builds the row of command buttons for a volume's window from the state of the volume, its device
 * scan and its marks. VolumePanelMenu gathers the scan state once through ScanViewOf and passes it
 * to the helpers, which append buttons through VolumeMenuAdd in display order. A window without a
 * tree panel gets at most one button, for search or recovery; one with a tree gets navigation,
 * assembly and scan buttons first, and then search and recovery if the entries are available.
 */
#include "base/message_ids.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/scan_results.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

// Placements the panel gives these buttons.
constexpr int32_t kPlaceScan = 2;
constexpr int32_t kPlaceAssembled = 3;
constexpr int32_t kPlaceSearch = 8;
constexpr int32_t kPlaceRecover = 11;
constexpr int32_t kPlaceFree = 12;
constexpr int32_t kPlacePause = 16;

// What the device scan says about the volume.
struct ScanView {
  ScanSummary scan;
  ScanCoverage coverage;
  bool outdated = false;
  bool scanView = false;  // the volume shows a scan's results
};

ScanView ScanViewOf(VolumePanel& volume, const VfsAssemblyOptions& assembly, bool fromOtherResults) {
  ScanView v;
  v.scan = ScanResults().Summary(volume.device);
  ScanModule* module = v.scan.present ? ScanResults().FindModule(volume.device, assembly.scanKind) : nullptr;
  v.coverage = VolumeRangeScanCoverage(volume, module);
  // Results are outdated when the volume holds none from the scan or when the scan has moved on
  // since assembly: generation 5 against a scanStamp of 4 counts as outdated. An unscanned range
  // is not called outdated.
  if (v.coverage.scanned) v.outdated = !volume.hasScanResults || v.scan.generation != volume.scanStamp;
  v.scanView = assembly.scanModule || v.coverage.isScanVolume || fromOtherResults;
  return v;
}

// With extra set, an assembled volume that already has results is offered the scan again outside a
// scan view. SearchButtonOffered passes false, so the mere chance of such a repeat does not hide
// the search button.
bool QuickScanOffered(const VolumePanel& volume, bool quickByte, bool scanView, bool extra) {
  return quickByte && (!volume.vfsAssembled || volume.loadOption || !(volume.hasWalkResults || volume.hasScanResults) ||
                       (extra && !scanView));
}

bool SearchButtonOffered(const VolumePanel& volume, bool quickByte, const ScanView& v, bool fromOtherResults) {
  if (VfsIsBusy(volume) || QuickScanOffered(volume, quickByte, v.scanView, false)) return false;
  if (!fromOtherResults && !v.coverage.isScanVolume) return true;
  // In a scan's view, searching has to wait until the scan is complete and the volume was
  // assembled from a scan module.
  return v.scan.complete && volume.hasScanLink;
}

void AddNavigation(PanelButtonRow& row, const ScanView& v, bool fromOtherResults, bool backToPartitions) {
  if (fromOtherResults && v.scan.present)
    VolumeMenuAdd(row, kCmdFullScanResults, v.scan.complete ? kMsgBackOtherResults : kMsgPanelButtonsBack, kButtonNoPlacement);
  else
    VolumeMenuAdd(row, kCmdPartitions, backToPartitions ? kMsgPanelButtonsBack : kMsgPanelButtonsPartitions, kButtonNoPlacement);
  row.navigation = true;
}

// The first test stands apart from the chain, so other results of an incomplete scan can show a
// continue button together with a button from the chain. In the volume's own scan a running,
// unpaused scan gets Pause, and a stopped or paused one gets Continue. A complete scan that covers
// the device adds neither.
void AddScanButtons(PanelButtonRow& row, const ScanView& v, bool fromOtherResults) {
  const bool own = v.coverage.isScanVolume;
  if (fromOtherResults && !v.scan.complete) VolumeMenuAdd(row, kCmdFullScanContinue, kMsgFullScanContinue, kPlaceScan);
  if (own && !v.scan.complete) {
    if (!v.scan.running || v.scan.paused)
      VolumeMenuAdd(row, kCmdScanContinue, kMsgPanelButtonsContinue, kPlaceScan);
    else
      VolumeMenuAdd(row, kCmdScanPause, kMsgPause, kPlacePause);
  } else if (v.scan.complete && !v.coverage.deviceCovered) {
    VolumeMenuAdd(row, kCmdFullScan, kMsgFullScan, kPlaceScan);
  } else if (!own && !v.coverage.deviceCovered) {
    VolumeMenuAdd(row, kCmdFullScan, kMsgPanelButtonsFullVolumeScan, kPlaceScan);
  }
  if (own && v.scan.unsaved) VolumeMenuAdd(row, kCmdSaveScan, kMsgSaveScan, kButtonNoPlacement);
}

}  // namespace

void VolumeMenuAdd(PanelButtonRow& row, uint16_t command, TextArg text, int32_t flags) {
  // A full row drops further buttons silently, so those added last, such as recovery, are lost
  // first.
  if (row.count >= kPanelButtonMax) return;
  row.buttons[row.count++] = PanelButton{command, text, flags};
}

PanelButtonRow VolumePanelMenu(VolumePanel& volume, void* window, bool fromOtherResults, bool backToPartitions) {
  PanelButtonRow row;
  row.treePanel = Views().WindowTreePanel(window);
  const bool marked = VfsNodeMarkKind(volume, kVfsVolumeNode) > 0;
  if (!row.treePanel) {
    if (VfsIsBusy(volume)) return row;
    if (VolumeSearchRunsIn(volume, window)) {
      VolumeMenuAdd(row, kCmdSearchInFolders, kMsgSearchInFolders, kPlaceSearch);
      return row;
    }
    FilePanel* panel = Views().FindPanel(volume, nullptr, 0, true, true);
    if (panel && marked && panel->PanelItemKind(0) > 0) VolumeMenuAdd(row, kCmdRecover, kMsgPanelButtonsRecover, kPlaceRecover);
    return row;
  }
  VfsAssemblyOptions assembly;
  volume.VolumeGetVfsOptions(assembly);
  const ScanView v = ScanViewOf(volume, assembly, fromOtherResults);
  const bool quick = assembly.pureResultsAvailable;
  AddNavigation(row, v, fromOtherResults, backToPartitions);
  row.assembledView = volume.vfsAssembled && !v.scanView;
  const int32_t placement = volume.vfsAssembled ? kPlaceAssembled : kPlaceFree;
  // An up-to-date scan view of a raw volume gets no button here: this test fails, and the next
  // branch requires that no scan view is shown.
  if (v.scanView && (v.outdated || volume.fsType != kFsRaw)) {
    if (v.outdated)
      VolumeMenuAdd(row, volume.entriesUnavailable ? kCmdUpdateResultsNeeded : kCmdUpdateResults, kMsgUpdateResults,
                    placement);
    else
      VolumeMenuAdd(row, kCmdScanSettings, kMsgMoreLess, placement);
  } else if (!v.scanView && QuickScanOffered(volume, quick, v.scanView, true)) {
    const bool walked = volume.vfsAssembled && (volume.hasWalkResults || volume.hasScanResults);
    VolumeMenuAdd(row, kCmdQuickVolumeScan, kMsgQuickVolumeScan, walked ? kPlaceAssembled : kPlaceFree);
  }
  AddScanButtons(row, v, fromOtherResults);
  // While the entries are unavailable there is nothing to search or recover, so the row ends after
  // the scan buttons.
  if (volume.entriesUnavailable) return row;
  if (VolumeSearchRunsIn(volume, window)) {
    VolumeMenuAdd(row, kCmdSearchInFolders, kMsgSearchInFolders, kPlaceSearch);
    return row;
  }
  const bool scanStopped = !v.scan.present || !v.scan.running;
  if (volume.fsType != kFsRaw && !v.outdated && scanStopped && SearchButtonOffered(volume, quick, v, fromOtherResults))
    VolumeMenuAdd(row, kCmdSearchInFolders, kMsgSearchInFolders, kPlaceSearch);
  if (marked) VolumeMenuAdd(row, kCmdRecover, kMsgPanelButtonsRecover, kPlaceRecover);
  return row;
}

}  // namespace zova
