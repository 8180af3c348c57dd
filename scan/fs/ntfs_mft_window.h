#pragma once
// The "MFT Fragments" window as the engines reach it: what it is shown
// over, and the hook through which the user interface shows it (without
// one nothing is shown).
#include <cstdint>

#include "scan/fs/ntfs_scan_runs.h"
#include "scan/fs/ntfs_scan_state.h"

namespace zova {

class View;
struct DeviceObject;

struct MftFragmentsWindowData {
  NtfsVolCandidate* candidate = nullptr;  // null: none
  const MftMapView* volume = nullptr;     // the opened volume whose MFT runs are known
  DeviceObject* device = nullptr;
  uint32_t bytesPerSector = 512;
  NtfsScanState* state = nullptr;
  // What the window works on, in place. "Load..." (offered with an opened
  // volume) replaces its contents: a volume passes its own copy, never the
  // scan state's table, whose fragments other tables name by number.
  MftFragTable* table = nullptr;
  bool reclassify = false;
  bool loadOnOpen = false;
};

// True when the window closed with OK (Close).
using MftFragmentsWindowHook = bool (*)(View* owner, MftFragmentsWindowData& data);
void SetMftFragmentsWindowHook(MftFragmentsWindowHook hook);
bool ShowMftFragments(View* owner, MftFragmentsWindowData& data);

}  // namespace zova
