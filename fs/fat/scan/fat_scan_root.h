#pragma once
// Whether a candidate's cluster size agrees with its root directory: each
// folder the root names begins with its own "." entry where the cluster
// size puts it, and each file with data begins in a sector that holds some.
// Of the cluster sizes one folder leaves open whose FATs fit alike, the
// wrong ones put the root's items into empty space or one another.
#include "fs/fat/scan/fat_scan_state.h"

namespace zova {

// False when the root cannot be read or names nothing with a cluster.
bool FatScanRootAgrees(FatScanState& state, const FatScanCandidate& c);

}  // namespace zova
