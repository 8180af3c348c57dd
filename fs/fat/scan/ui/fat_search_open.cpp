/*
 * Runs the search window for a device and turns the volume picked there into FAT parameters,
 * showing the list again until a pick can be used or the user gives up.
 */
#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/fat_params_edit.h"
#include "fs/fat/scan/fat_scan_module.h"
#include "fs/fat/scan/fat_scan_tables.h"
#include "fs/fat/scan/ui/fat_search_window.h"
#include "volume/fs_module.h"

namespace zova {

bool FatSearchAndOpen(View* owner, DeviceObject& device, bool& showParams, FatParams& params, int64_t start,
                      int64_t end) {
  if (!FatSearchRun(owner, device, start, end)) return false;
  for (;;) {
    bool withParams = false;
    if (!FatSearchPickVolume(owner, device, withParams)) return false;
    FatScanState* s = FatScanStateOf(&device);
    // With no state or a selection outside the candidates there is nothing to open, so the window
    // comes back.
    if (!s || s->Selected < 0 || s->Selected >= s->CandidateCount()) continue;
    FatScanResolveCandidate(*s, s->Selected);
    FatParams picked = FatParamsFromSearchResult(device, FatFoundVolumeOf(s->candidates[size_t(s->Selected)]));
    showParams = withParams;
    if (withParams) {
      ParamsEdit edit;
      if (!FatParamsEdit(owner, true, device, picked, edit)) continue;
    }
    params = picked;
    return true;
  }
}

}  // namespace zova
