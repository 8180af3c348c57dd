#pragma once
// The full-scan loop: one step reads at most one block of the scan range and
// hands it to every active scanner, keeps the reading position and the
// scanned amount of the state, stops the scan when the range is done, memory
// runs short or reading fails, and saves the log when due. Scanners that
// can examine a block on their own do so side by side on worker threads,
// joined before the step goes on; meanwhile the loop reads the next piece.
//
// The jumping scan reads in passes of ever finer spacing: a pass with step I
// and grid offset S reads the blocks [g, g + B) at g = S + k*I inside the
// range. The first pass has S = 0; after it I stays and S = I/2; after every
// later pass I halves and S = I/2. The last pass has I = 2B. A linear scan
// (I = 0) reads block after block.
#include <cstdint>

#include "scan/scan_state.h"

namespace zova {

class Progress;
class ScanModuleBase;

// What the step tells the Full Scan window, which installs these while it is
// open. Without them nothing is shown and no event is ever waiting.
class FullScanWindowHooks {
 public:
  virtual ~FullScanWindowHooks() = default;
  // Between the sub-reads of a long block: an event waits, the step returns.
  virtual bool EventWaiting() { return false; }
  // A module has new progress to show (phase, text and value in the module).
  virtual void ShowProgress(DeviceScanState& /*state*/, ScanModuleBase& /*module*/) {}
  // Results or progress changed; runs once until the window clears
  // progressRefreshed.
  virtual void Refresh(DeviceScanState& /*state*/) {}
  // A module's results changed after a calculation.
  virtual void ResultsChanged(DeviceScanState& /*state*/) {}
};
// The hooks stay the caller's; null removes them.
void SetFullScanWindowHooks(FullScanWindowHooks* hooks);

// The memory the modules may use before the scan stops once to ask.
constexpr int64_t kScanMemoryLimit = 100663296;
// The limit in force; the window sets it to 0 for the rest of a run when
// the user goes on after the memory question.
int64_t& ScanMemoryLimit();
// Below this quick estimate the full measurement waits for new blocks.
constexpr int64_t kScanMemoryQuickBound = 0x1000000;
// The read flags of the scan: no retries, stop at the first bad piece, keep
// nothing in the cache, poll for an abort.
constexpr uint32_t kScanReadFlagBits = 0x1061C4;

// One unit of work (while runState is kRunning).
void FullScanStep(DeviceScanState& state);

// The pass geometry a new scan starts with: a linear scan, or the first
// pass of the jumping scan over the range.
void FullScanStartGeometry(DeviceScanState& state, bool linear);
// The first reading position of the current pass at or after sector a.
int64_t ScanPassFirstPosition(const DeviceScanState& state, int64_t a);
// Recomputes the scanned amount; growth below a block is not recorded.
void ScanStateUpdateScanned(DeviceScanState& state);
// The next block does not continue the previous one.
void ScanModulesNotifyJump(DeviceScanState& state);
void FullScanBeginRange(DeviceScanState& state);
void FullScanRefreshModules(DeviceScanState& state, bool flag, Progress* progress);
void ScanStateIdleRefresh(DeviceScanState& state);
// The sectors of the device the scan may read.
int64_t ScanDeviceSectors(const DeviceScanState& state);

}  // namespace zova
