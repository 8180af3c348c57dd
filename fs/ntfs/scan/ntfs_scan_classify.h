#pragma once
// How one MFT fragment stands to one volume candidate: its status against
// the candidate, the fragment-list filter, and the candidate's summary over
// the fragments that belong to it.
#include <cstdint>

#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

// The status bits are the fragment classes the NTFS volume chooses by
// (kNtfsFrag*); they are also the bits of a filter's status mask.

// A start table whose best row has 3 votes, or 2 from records 0 and 1.
bool MftFragHasSureStart(const MftFragment& fragment);
// strict also asks for the same coffs and a position behind a known start.
bool MftFragMatchesVolume(const MftFragment& fragment, const NtfsVolCandidate& candidate, bool strict);
// The status against the candidate (null: none); votes for its start.
uint32_t MftFragClassify(const NtfsVolCandidate* candidate, const MftFragment& fragment, int32_t& votes);
bool MftFragPassesFilter(const MftFragment& fragment, const MftFragFilter& filter);

struct MftFragSummary {
  int64_t size = 0;
  int64_t clusterEnd = 0;
  int64_t votes = 0;
  int64_t recordEnd = 0;
  int64_t correctEnd = 0;
  int32_t correctCount = 0;
  int32_t acceptedCount = 0;
  int64_t acceptedRecords = 0;
  int64_t positiveVotes = 0;
  int64_t weightedVotes = 0;  // per voting fragment the larger of its votes and its references
};

// Sums the fragments of status Correct, Unknown (and, for size and end,
// every matching one) into the summary.
MftFragSummary MftFragSummarize(const MftFragTable& table, const NtfsVolCandidate& candidate);
// The candidate's size and quality from the summary; true when they changed.
bool NtfsVolRefreshSummary(NtfsVolCandidate& candidate, const MftFragTable& table);

}  // namespace zova
