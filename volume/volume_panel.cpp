/*
 * Supplies the do-nothing defaults of the volume's listing operations and the functions that
 * manage its key index, change marks and scan coverage. New keys go to the index that
 * currentKeyIndex points at, either the built-in one or a private one for a group, and clearing
 * the tree or merging returns to the built-in one. Coverage is worked out on demand from the
 * shared device scan results, so it holds only for the moment of the call.
 */
#include "volume/volume_panel.h"

#include "base/strings.h"
#include "device/device.h"
#include "volume/panel_commands.h"
#include "volume/reader.h"
#include "volume/scan_results.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

// The five low bits, which include kClearedStateBit.
constexpr uint32_t kAllStates = 31;
constexpr uint32_t kClearedStateBit = 0x4;
constexpr uint32_t kVerdictMaskOn = 0x30000;

}  // namespace

void VolumeOptionsInit(RecoveryOptions& options) {
  options = RecoveryOptions();
  WStrLCopy(options.nameMasks, u"*.*;", kRecoveryNameMaskUnits - 1);
  options.selection = kAllStates;
  options.present = kAllStates;
  options.includeDirNames = 0;
  options.listOnPanel = 1;
  options.unmark = int32_t(VfsMarkMode::Toggle);
}

VolumePanel::VolumePanel(const VfsTreeSource& source, int32_t entryRecordSize) : FsView(source, entryRecordSize) {
  VolumeOptionsInit(options);
  FolderSearchInit(search);
}

// The search stops and the views close before anything is freed.
VolumePanel::~VolumePanel() { VolumeStopSearch(*this, true, true); }

// The private index goes first, so the base class clears the tree with the built-in index current.
// The raw verdicts are kept per node and would mean nothing once the nodes are gone.
void VolumePanel::VfsClearTree() {
  VolumeFreePrivateKeyIndex(*this);
  fragments.reset();
  rawVerdicts.clear();
  VfsTree::VfsClearTree();
  // Switches this one state on again and leaves the others as chosen: 27 becomes 31.
  options.selection |= kClearedStateBit;
}

void VolumePanel::VfsListingChanged() { Views().Broadcast(*this, kNoticeListing); }

// Returns 1 only when a panel of this volume took the item; a missing item, no panel or a refusal
// gives 0. Other commands go to the base class.
uintptr_t VolumePanel::VfsHandleCommand(View* target, uint16_t command, uintptr_t info) {
  if (command != kCmdOpenItemInPanel) return FsView::VfsHandleCommand(target, command, info);
  const VfsItemId* item = PayloadOf<kCmdOpenItemInPanel>(info);
  if (!item || *item == kNoItem) return 0;
  FilePanel* panel = Views().FindFilePanel(*this, false);
  return panel && panel->PanelItemRef(false, *item);
}

void VolumePanel::VolumeCursorState(ListingCursor&) {}

bool VolumePanel::VolumeCursorSeek(ListingCursor&, int32_t, bool) { return false; }

std::unique_ptr<ListingCursor> VolumePanel::VolumeCursorCreate() { return nullptr; }

void VolumePanel::VolumePanelNotify(FilePanel*, Menu*) {}

// There is nothing to read here, so the caller is told of an abort and not of a successful load.
void VolumePanel::VolumeLoadChildren(int32_t, intptr_t, FsStatus& status) { status = kFsAborted; }

void VolumePanel::VolumeChildrenLoaded(int32_t) {}

void VolumePanel::VolumeFoundEntryDetails(int32_t, FileRef&) {}

void VolumePanel::VolumeLoadFoundFolder(int32_t) {}

bool VolumePanel::VolumeAssembleVfs(View*, uint32_t) { return false; }

void VolumePanel::VolumeGetVfsOptions(VfsAssemblyOptions& out) { out = VfsAssemblyOptions(); }

bool VolumePanel::VolumeSearchForFiles(FilePanel*, RecoveryOptions&) { return true; }

// While the private index is in use its keys count on top of the built-in ones: 40 and 3 give 43.
int32_t VolumeKeyIndexCount(const VolumePanel& volume) {
  const int32_t main = const_cast<VolumePanel&>(volume).MainKeyIndex().Count();
  return VolumeUsesPrivateKeyIndex(volume) ? main + volume.privateKeyIndex.Count() : main;
}

// Null selects the built-in index. Only the pointer is stored, so a given index must outlive its
// use here.
void VolumeSetKeyIndex(VolumePanel& volume, VfsKeyIndex* index) {
  volume.currentKeyIndex = index ? index : &volume.MainKeyIndex();
}

bool VolumeUsesPrivateKeyIndex(const VolumePanel& volume) {
  return volume.currentKeyIndex == &volume.privateKeyIndex;
}

// Cleared first, so that no key of an earlier group is left under the new id.
void VolumeUsePrivateKeyIndex(VolumePanel& volume, int32_t id) {
  volume.privateKeyIndex.Clear();
  volume.privateKeyId = id;
  volume.currentKeyIndex = &volume.privateKeyIndex;
}

// privateKeyId keeps its old value, which does no harm because VolumeSwitchKeyIndex compares it
// only while the private index is in use.
void VolumeFreePrivateKeyIndex(VolumePanel& volume) {
  volume.privateKeyIndex.Clear();
  VolumeSetKeyIndex(volume, nullptr);
}

void VolumeResetKeyIndex(VolumePanel& volume) { VolumeFreePrivateKeyIndex(volume); }

// With group 7 current, asking for 7 keeps its keys, while asking for 8 drops them unmerged. Call
// VolumeRebuildKeyIndex first if they are still needed.
void VolumeSwitchKeyIndex(VolumePanel& volume, int32_t id) {
  if (VolumeUsesPrivateKeyIndex(volume)) {
    if (volume.privateKeyId == id) return;
    VolumeResetKeyIndex(volume);
  }
  VolumeUsePrivateKeyIndex(volume, id);
}

// The merge has to come before the reset, which empties the private index.
void VolumeRebuildKeyIndex(VolumePanel& volume, bool checkDates) {
  if (!VolumeUsesPrivateKeyIndex(volume)) return;
  VfsMergeKeyIndex(volume, volume.privateKeyIndex, checkDates);
  VolumeResetKeyIndex(volume);
}

void VolumeCallItemHook(RecoveryOptions* options, VfsItemId item, bool readFailed, bool wasRead) {
  if (options && options->excludedHook) options->excludedHook(*options, item, readFailed, wasRead);
}

void VolumeNotifyRootKind(VolumePanel& volume) {
  Views().RequestMenuRefresh();
  Views().SendCommand(kCmdRootKindChanged, VfsNodeMarkKind(volume, kVfsVolumeNode) > 0 ? 1 : 0);
}

void VolumeMarkChanged(VolumePanel& volume) {
  volume.changeMarkA = 1;
  volume.changeMarkB = 1;
}

void VolumeSetOwnerIndex(VolumePanel& volume, int32_t index) { volume.ownerIndex = index; }

// All results are zeroed first, so each early return leaves a consistent "nothing known". A raw
// volume gets at most rawResultsPresent.
void VolumeCheckRawCoverage(VolumePanel& volume) {
  volume.rawVerdictMask = 0;
  volume.rawCoveredFully = 0;
  volume.rawScanEnd = 0;
  volume.rawResultsPresent = 0;
  volume.rawCoverageKnown = 0;
  const DeviceScanResults& scan = ScanResults();
  const ScanSummary s = scan.Summary(volume.device);
  if (!s.present || s.processedBlocks == 0) return;
  const bool rawEnabled = s.moduleMask & kScanMaskRaw;
  volume.rawResultsPresent = rawEnabled || (volume.fsType == kFsRaw && s.foundItems > 0);
  if (volume.fsType == kFsRaw || !rawEnabled) return;
  const int64_t volumeStart = VfsReaderVolumeExtent(volume, false).start;
  int32_t rangeClass = kScanRangeNotScanned;
  if (volumeStart <= s.currentPosition) {
    if (volume.vfsAssembled)
      if (ScanModule* raw = scan.FindModule(volume.device, kScanKindRaw)) raw->PrepareSave();
    // The range ends at the scan position, not at the volume's end, so "fully" means without gaps
    // up to rawScanEnd.
    rangeClass = scan.RangeClass(volume.device, kScanMaskRaw, volumeStart, s.currentPosition);
  }
  // An assembled volume accepts a partly scanned range; any other needs it fully scanned.
  if (rangeClass == kScanRangeNotScanned || (!volume.vfsAssembled && rangeClass != kScanRangeFullyScanned)) return;
  volume.rawCoverageKnown = 1;
  volume.rawCoveredFully = rangeClass == kScanRangeFullyScanned;
  volume.rawScanEnd = s.currentPosition;
  volume.rawVerdictMask = kVerdictMaskOn;
}

// Without a scan, a module or a device the range comes back as asked, with all flags false.
ScanCoverage VolumeScanCoverage(VolumePanel& volume, ScanModule* module, int64_t start, int64_t end,
                                bool clampToScan) {
  ScanCoverage c;
  c.start = start;
  c.end = end;
  const DeviceScanResults& scan = ScanResults();
  const ScanSummary s = scan.Summary(volume.device);
  if (!s.present || !module || !volume.device) return c;
  const int32_t kind = module->Kind();
  c.isScanVolume = s.ownVolume == &volume;
  if (c.isScanVolume) {
    c.wholeDevice = s.complete;
    c.scanned = true;
  } else {
    // With a scan from 0 that has reached 500, a range 100 to 800 ends at 500. A range 600 to 800
    // starts beyond the scan and is not clamped.
    if (clampToScan && s.currentPosition < c.end && s.startPosition <= c.start && c.start <= s.currentPosition)
      c.end = s.currentPosition;
    c.scanned = scan.ModuleRangeState(volume.device, kind, c.wholeDevice, c.start, c.end);
  }
  const int64_t deviceBytes = DevSizeBytes(*volume.device);
  // The range asked for is replaced by the entire device.
  if (c.wholeDevice) {
    c.start = 0;
    c.end = deviceBytes;
  }
  // Asks about the whole device whatever the range; the module's kind becomes its mask bit, so
  // kind 3 gives 0x8.
  c.deviceCovered = scan.RangeCovered(volume.device, 1u << kind, 0, deviceBytes);
  return c;
}

ScanCoverage VolumeRangeScanCoverage(VolumePanel& volume, ScanModule* module) {
  const ByteSpan extent = VfsReaderVolumeExtent(volume, false);
  return VolumeScanCoverage(volume, module, extent.start, extent.start + extent.size, true);
}

// Index 0 is a valid result, so only a negative index leads to the search by key.
int32_t VolumeScanResult(const VolumePanel& volume, ScanModule& module, int64_t key) {
  return volume.scanResultIndex >= 0 ? volume.scanResultIndex : module.FindResult(key);
}

}  // namespace zova
