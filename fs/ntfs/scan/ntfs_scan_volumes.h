#pragma once
// The volume candidates of an NTFS search, built from its MFT fragments:
// each fragment is matched against the candidates, fills in what they leave
// undetermined, or makes a candidate of its own; the passes are incremental
// and are repeated while they keep changing candidates.
#include <cstdint>

#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

// full: every fragment until nothing changes; else one fragment.
void NtfsScanProcessVolumes(NtfsScanState& state, bool full);
void NtfsScanVolumesChanged(NtfsScanState& state, bool pending);
// Fragment n's start votes changed: a pass that went past it visits it again.
void NtfsScanMarkVolumePass(NtfsScanState& state, int32_t n);
// The index of the first candidate the fragment matched or made, or -1.
int32_t NtfsVolAssignFragment(NtfsScanState& state, int32_t fragment, int32_t limit);

}  // namespace zova
