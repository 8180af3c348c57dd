#pragma once
// The full-scan controller: turns the shell's request (device, volume,
// range, scanners, flags) into a FullScanRequest, lets the user adjust it, and
// applies it to the device's scan state: keeping the results when only
// compatible things changed, restarting the scan otherwise, or replacing the
// state when the user asked to clear the previous results. It also sizes
// the read block and the scan buffer and readies the scanners for a run.
#include <cstdint>
#include <memory>

#include "scan/scan_request.h"
#include "scan/scan_state.h"

namespace zova {

struct PartitionList;
class View;

// DevScanPrepare's flags.
constexpr uint32_t kPrepareLinear = 0x01;    // a linear scan, and no "Load" offer
constexpr uint32_t kPrepareStart = 0x02;     // start when the window opens
constexpr uint32_t kPrepareContinue = 0x04;  // go on with the previous scan when it covers the request
constexpr uint32_t kPrepareNoDialog = 0x08;  // one volume: the raw-search question instead of the dialog

// The read block of the jumping scan without a setting.
constexpr int32_t kScanBlockBytesDefault = 4194304;
// The overlap every scan reads beyond a block at least.
constexpr uint32_t kScanOverlapMin = 4096;
constexpr uint32_t kScanBufferMinBytes = 65536;
// The largest scan buffer: the second buffer is as large again, and both
// must fit beside the scanners' tables.
constexpr uint32_t kScanBufferMaxBytes = 64u << 20;

// Why a request was refused; the user interface says it.
enum class ScanRefusal { kOtherVolume, kNoRaidCalculation };

// What the controller asks of the user interface and the shell, which
// install it at start. Without one the request stands as it was built (the
// defaults of every question), no volume is open and nothing is shown.
class ScanControllerUi {
 public:
  virtual ~ScanControllerUi() = default;
  // The Scan Parameters dialog on the request (window: the Full Scan window
  // asking, or null); true when accepted or when a log was loaded instead
  // (request.logLoaded is then set and the device may hold a new state).
  virtual bool ParamsDialog(View* /*owner*/, DeviceScanState& /*state*/, View* /*window*/, FullScanRequest& /*request*/) {
    return true;
  }
  // The raw-search question of a volume scan; false when cancelled.
  virtual bool RawSearchQuestion(View* /*owner*/, DeviceScanState& /*state*/, FullScanRequest& /*request*/) {
    return true;
  }
  // The shell's answer whether its current volume is opened from the device.
  virtual bool DeviceHasOpenObjects(DeviceObject& /*device*/) { return false; }
  // The shell's partition list of the device; null when it has none.
  virtual const PartitionList* Partitions(DeviceObject& /*device*/) { return nullptr; }
  // The shell keeps a state that a volume opened from it still uses (the
  // volume's results point into it) until that volume closes; false when
  // nothing takes it.
  virtual bool AdoptState(DeviceObject& /*device*/, std::unique_ptr<DeviceAttachment>& /*state*/) { return false; }
  // The window showing the state (its record's), or null.
  virtual View* BoundWindow(const DeviceScanState& /*state*/) { return nullptr; }
  // The window lets go of its state (its list emptied), is given a state
  // (bound), and shows what a load brought.
  virtual void UnbindWindow(View* /*window*/) {}
  virtual void RebindWindow(View* /*window*/, DeviceScanState& /*state*/) {}
  virtual void WindowLoaded(View* /*window*/) {}
  // Refreshes the window's list after a restart; false when it has none.
  virtual bool RefreshWindowRows(View* /*window*/) { return false; }
  virtual void Refused(View* /*owner*/, ScanRefusal /*why*/) {}
};
// The hooks stay the caller's; null removes them.
void SetScanControllerUi(ScanControllerUi* ui);
ScanControllerUi& ScanControllerUiInstalled();

// Readies the device's scan state for the window; false when refused or
// cancelled. first and last -1: no range given; kinds 0: choose from the
// partitions.
bool DevScanPrepare(View* owner, DeviceObject& device, const VfsTree* volume, int64_t firstSector, int64_t lastSector,
                    uint32_t kinds, uint32_t flags);
// Applies the request to the device's state; state may be replaced.
void DevScanApplyParams(DeviceScanState*& state, FullScanRequest& request);
// The raw search's file-type choice carried from a state whose results are
// cleared into its replacement (installed by the raw search; null none).
using RawChoiceCopier = void (*)(DeviceScanState& from, DeviceScanState& to);
void SetRawChoiceCopier(RawChoiceCopier copier);
// Keeps the device's state when it is of the asked kind (a RAID
// calculation or not), else replaces it; false when none could be made.
bool DevScanEnsureState(DeviceObject* device, bool raidCalc, DeviceScanState*& state);
// A state of the device's geometry that is not linked to it yet (a log is
// read into one before it takes the old state's place).
DeviceScanState* DeviceScanStateCreateUnlinked(DeviceObject* device);
// Gives the device the state (freeing one there); the device owns it.
void DeviceScanStateLink(DeviceObject& device, DeviceScanState* state);
uint32_t DevScanSetBlockSectors(DeviceScanState& state);
// The scan buffer's size for a block and the scanners' overlap.
uint32_t DevScanBufferBytes(const DeviceObject* device, uint32_t sectorBytes, uint32_t blockSectors,
                            uint32_t overlapBytes, uint32_t& overlapSectors);
void DevScanActivateModules(DeviceScanState& state, bool all);
void ScanRequestDiscardBlocks(DeviceScanState& state, FullScanRequest& request);
// Widens a volume's sector range to the device start or the next partition
// when they lie within a margin of it.
void DevScanVolumeRange(DeviceObject& device, uint32_t kinds, int64_t& firstSector, int64_t& lastSector);
// The margin of DevScanVolumeRange for a volume of that many bytes.
int64_t DevScanVolumeMargin(int64_t volumeBytes);

}  // namespace zova
