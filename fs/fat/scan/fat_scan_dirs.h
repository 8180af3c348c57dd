#pragma once
// Directory sectors met by a scan: each directory run is walked back to its
// first sector and recorded once; a subdirectory's "." and ".." clusters
// give, for every plausible cluster size, the sector where cluster 2 would
// lie, and the directories of one volume agree on it. Boot sectors met on
// the way propose their volume directly, so that a volume without
// subfolders is found too.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/fat/scan/fat_scan_state.h"

namespace zova {

// Sectors of the device the caller holds in memory: data holds the sectors
// [first, end).
struct FatScanBlock {
  const uint8_t* data = nullptr;
  int64_t first = 0;
  int64_t end = 0;
};

// Examines the sector at position (inside the block) and moves position on:
// past one sector, or past a whole directory run. lowBound limits the walk
// back to a run's first sector (the last sector examined before). True when
// a directory run was taken.
bool FatScanDirectoryRun(FatScanState& state, const FatScanBlock& block, int64_t lowBound, int64_t& position);
// FatScanDirectoryRun, and a boot sector at the position proposes its
// volume.
bool FatScanSector(FatScanState& state, const FatScanBlock& block, int64_t lowBound, int64_t& position);
// True when FatScanSector would only step over the sector: it can be no
// folder sector and carries no boot signature. Reads nothing else.
bool FatScanSectorQuiet(const FatScanState& state, const uint8_t* sector);
// The entries of a group of 16 that pass the first, quick tests of a folder
// entry, a bit each: a name that is no end mark, no volume bit, and no top
// bits in the cluster's high word.
uint32_t FatFirstTestsMask(const uint8_t* group);
// Tests: the first tests without their wide kernel, which must answer the
// same.
void UsePlainFatEntryTests(bool plain);
// The first sector of the block from `from` on that FatScanSector would not
// only step over (block.end when none).
int64_t FatScanSkipQuiet(const FatScanState& state, const FatScanBlock& block, int64_t from);
// FatScanSector from position to the block's end, each time from where the
// last left off and with the last sector examined as the bound; quiet
// sectors are stepped over at once.
void FatScanSectors(FatScanState& state, const FatScanBlock& block, int64_t lowBound, int64_t position);
// Records the directory whose first sector p holds sector (one device
// sector; it may be overwritten). found: candidates were proposed.
void FatScanRecordDirectory(FatScanState& state, std::span<uint8_t> sector, bool dot, int64_t p, bool& found);
// A boot sector (or FAT32 backup) at p proposes or confirms its volume.
bool FatScanSeedBoot(FatScanState& state, const uint8_t* sector, int64_t p);
// The new candidate's number; -1 when refused. A full table gives the
// place of its oldest candidate that nothing confirmed.
int32_t FatScanAddCandidate(FatScanState& state, uint32_t clusterSectors, int64_t dataStart);
void FatScanCountHit(FatScanState& state, int32_t n);
// Whether a candidate is worth looking up: enough agreeing directories, or
// a boot sector of its own.
bool FatScanCandidateWanted(const FatScanCandidate& c);
// Looks up waiting candidates: all of them, or, while the scan runs, at
// most one and only when the share of resolved candidates does not run
// ahead of the share of the range scanned.
void FatScanResolvePending(FatScanState& state, bool all);
int32_t FatScanFindPosition(const std::vector<int64_t>& positions, int32_t& hint, int64_t key);
// Sorts both tables by position and drops repeated positions (after a log
// was read).
void FatScanSortDirTables(FatScanState& state);

}  // namespace zova
