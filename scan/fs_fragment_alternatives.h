#pragma once
// The sorted alternative list of a seed: how a volume start found by the
// search becomes an FsFragmentAlternative with its votes and its confirmed
// key records.
#include <cstdint>

#include "scan/fs_fragment_records.h"

namespace zova {

class DeviceScanState;
struct ScanTable;

// Which items agreed with an evaluated start: bit i (bit i mod 8 of byte
// i / 8); bits at or beyond a count read as clear.
struct FsFragmentBitmaps {
  const uint8_t* keyBits = nullptr;
  int32_t keyCount = 0;
  const uint8_t* pairBits = nullptr;
  int32_t pairCount = 0;

  bool Key(int32_t i) const { return i >= 0 && i < keyCount && (keyBits[i >> 3] >> (i & 7)) & 1; }
  bool Pair(int32_t j) const { return j >= 0 && j < pairCount && (pairBits[j >> 3] >> (j & 7)) & 1; }
};

// The place in the sorted index for votes (primary, total): the first entry
// whose votes are not above them, so a new entry goes before equals.
int32_t FsFragmentAltPosition(const ScanSortedAlternatives& list, int32_t totalVotes, int32_t primaryVotes);

// Appends a new alternative and sorts it in by the given votes. With
// bitmaps the votes and confirmed records are counted from them and the
// seed; without, the given votes are stored. The item number, or -1 when
// memory ran out (the list unchanged).
int32_t FsFragmentAltAdd(ScanSortedAlternatives& list, const DeviceScanState* state, uint32_t clusterValue,
                         int64_t start, uint32_t referenceValue, const FsFragmentSeed* seed,
                         const FsFragmentBitmaps* bitmaps, int32_t totalVotes, int32_t primaryVotes);

// Merges votes (primary, total) for the start into an equal alternative (same
// start, cluster value and reference value), which keeps the larger of each
// and moves up in the index; without one, a new alternative marked
// kAlternativeOutside. The item number, or -1 when memory ran out.
int32_t FsFragmentAltMerge(ScanSortedAlternatives& list, uint32_t clusterValue, uint32_t referenceValue,
                           int32_t primaryVotes, int32_t totalVotes, int64_t start);

// Of the starts known to the seed's group (same start, cluster value and
// reference value), how many the seed's own list lacks; the ones it has get
// kAlternativeRepeated, the others lose it. 0 without group or starts.
int32_t FsFragmentGroupAltsMissing(ScanTable& table, const FsFragmentSeed& seed);

// The alternative at rank i of the sorted index.
inline const FsFragmentAlternative& FsFragmentAltAt(const ScanSortedAlternatives& list, int32_t rank) {
  return list.items[list.index[rank]];
}

}  // namespace zova
