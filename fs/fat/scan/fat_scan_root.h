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

// A FAT12/16 volume without subfolders has no "." entries to place it: a
// folder without one that follows two equal FAT copies is taken for its
// root. The cluster sizes its files' sizes and FAT chains allow are
// proposed, each with cluster 2 where the root's empty tail gives way to
// the data of the lowest cluster in use. True when one was proposed.
bool FatScanSeedRoot(FatScanState& state, int64_t rootSector);

}  // namespace zova
