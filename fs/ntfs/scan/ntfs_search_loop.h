#pragma once
// The NTFS Search: it reads the chosen range in bisecting order and hands
// every place that starts with an NTFS record signature to the record hook.
// It runs in small steps from the window's modal loop while no event
// waits, can be paused, resumed and stopped at any moment, and keeps its
// whole position in the scan state so that a log can continue it.
#include <cstdint>

#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

// What the search asks of the window that runs it.
class NtfsSearchHost {
 public:
  virtual ~NtfsSearchHost() = default;
  // Another event waits: a step yields to it.
  virtual bool EventWaiting() = 0;
  virtual void RequestRefresh() = 0;
  // The totals line, when a refresh was requested since it was drawn.
  virtual void RedrawTotalsIfRequested() = 0;
  // Whether the modal loop calls the loop step while no event waits.
  virtual void SetLoopFlag(bool on) = 0;
  virtual void SetRefreshTimer(bool on) = 0;
  // The window's modal loop runs: a start can resume at once.
  virtual bool LoopRunning() = 0;
  virtual void FocusList() = 0;
  // After a step or a pause with volume processing: the lists where they changed.
  virtual void RefreshLists(bool force) = 0;
};

// The device's sectors as the state knows them.
int64_t NtfsSearchDeviceSectors(const NtfsScanState& state);

// Ignored while the search runs; else the range (sectors, end inclusive)
// is clipped to the device, and a changed one resets the cursor.
void NtfsSearchSetRange(NtfsScanState& state, int64_t start, int64_t end);
void NtfsSearchResetCursor(NtfsScanState& state);
bool NtfsSearchInRange(const NtfsScanState& state, int64_t bytePosition);
void NtfsSearchResolveIfSet(NtfsScanState& state);
void NtfsSearchProgress(NtfsScanState& state);

// With the thorough search off: the first sector from sector on that no
// known MFT fragment covers, and the start sector of the next fragment
// after it (the range end + 1 when none).
struct NtfsUncovered {
  int64_t next = 0;
  int64_t gapEnd = 0;
};
NtfsUncovered NtfsSearchNextUncovered(const NtfsScanState& state, int64_t sector);

// One step; nothing unless the search runs.
void NtfsSearchStep(NtfsScanState& state, NtfsSearchHost& host);

// The window's control. Start allocates the read buffer and begins the
// device operation; Pause is refused (false) while a step runs.
bool NtfsSearchStart(NtfsScanState& state, NtfsSearchHost& host);
bool NtfsSearchPause(NtfsScanState& state, NtfsSearchHost& host, bool processVolumes);
void NtfsSearchResume(NtfsScanState& state, NtfsSearchHost& host);
void NtfsSearchStop(NtfsScanState& state, NtfsSearchHost& host);
// The hook the modal loop calls while its loop flag is set.
void NtfsSearchLoopStep(NtfsScanState& state, NtfsSearchHost& host);

}  // namespace zova
