#pragma once
// Every MFT fragment of a table classified against one volume candidate in
// one pass: the checked marks and disabled flags kept, the Related pass
// (Extraneous fragments that share a start with the Correct ones), the
// ordered index list that the fragment list shows, the candidate's summary,
// and the unmarking of fragments whose record numbers overlap.
#include <cstdint>
#include <vector>

#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

// Sort types of a fragment list.
constexpr int32_t kFragSortTable = -1;
constexpr int32_t kFragSortNumber = 0;
constexpr int32_t kFragSortLength = 1;
constexpr int32_t kFragSortPosition = 2;
constexpr int32_t kFragSortVolumePosition = 7;
constexpr int32_t kFragSortQuality = 8;
bool MftFragSortTypeKnown(int32_t sortType);

// A reference r >= 0 names fragment r, r < 0 pseudo fragment -r - 1.
struct FragIndexList {
  std::vector<int32_t> refs;
  int32_t Count() const { return int32_t(refs.size()); }
};
inline int32_t PseudoRef(int32_t k) { return -(k + 1); }
inline int32_t PseudoIndex(int32_t ref) { return -ref - 1; }

FragIndexList FragIndexListAlloc(const MftFragTable& table);
// Orders the list by the sort type; items that compare equal keep their
// order.
void FragIndexListSort(const MftFragTable& table, FragIndexList& list, int32_t sortType);

// One bit per fragment.
std::vector<uint8_t> ScanBitmapAlloc(const MftFragTable& table);
inline bool ScanBitmapGet(const std::vector<uint8_t>& bits, int32_t i) { return (bits[size_t(i) / 8] >> (i % 8)) & 1; }
inline void ScanBitmapSet(std::vector<uint8_t>& bits, int32_t i) { bits[size_t(i) / 8] |= uint8_t(1u << (i % 8)); }

// Gives the fragment's other sure starts to the collecting table (made on
// first use); true when a key reached 2 votes in this call.
bool StartVoteCollectOthers(std::unique_ptr<StartVoteTable>& collect, const MftFragment& fragment, bool onlyNew,
                            int64_t candidateStart);

struct MftFragClassifyArgs {
  FragIndexList* list = nullptr;
  MftFragSummary* summary = nullptr;
  const MftFragFilter* filter = nullptr;  // required
  const NtfsVolCandidate* candidate = nullptr;
  bool unmark = false;      // fragments not accepted lose their mark
  bool mark = false;        // accepted fragments are checked
  bool markedOnly = false;  // only checked fragments are looked at
  const std::vector<uint8_t>* bitmap = nullptr;  // only these fragments are looked at
  // The accepted Correct fragments (without candidate: the Extraneous
  // ones), in table order: with the summary they give the status line.
  FragIndexList* correct = nullptr;
};
// True when any checked mark changed.
bool MftFragClassifyAll(MftFragTable& table, const MftFragClassifyArgs& args);

bool MftFragClassifyMarks(MftFragTable& table, FragIndexList* list, MftFragSummary* summary,
                          const MftFragFilter& filter, const NtfsVolCandidate* candidate, bool markedOnly,
                          const std::vector<uint8_t>* bitmap);
// With mark: exactly the fragments whose status is in the mask (and, with
// Related in it, the Related ones) end up checked; without: only the
// disabled flags are refreshed (Disabled fragments lose their mark).
bool MftFragClassifyRange(MftFragTable& table, const NtfsVolCandidate* candidate, bool mark, uint32_t mask);
// The checked fragments in that order (their disabled flags cleared).
FragIndexList MftFragCountFor(int32_t sortType, MftFragTable& table);

struct MftFragStats {
  int32_t covered = 0;  // record numbers covered
  int32_t gaps = 0;
  int32_t correctEnd = 0;
  int32_t correctCount = 0;
  int32_t acceptedCount = 0;  // with the pseudo fragments when the mask has Small
  int32_t acceptedRecords = 0;
  int32_t positiveVotes = 0;
  int32_t weightedVotes = 0;
};
MftFragStats MftFragStatsFor(MftFragTable& table, uint32_t mask, const NtfsVolCandidate* candidate, bool markedOnly);
// The same from a classification's summary and its Correct fragments
// (sorted here by number).
MftFragStats MftFragStatsOf(const MftFragTable& table, const MftFragSummary& summary, FragIndexList& correct,
                            uint32_t mask);

// Over the list's fragments of known number in list order: the record
// numbers covered, and the numbers skipped between them.
int64_t FragIndexListCoverage(const MftFragTable& table, const FragIndexList& list, int64_t& gaps);

// Unchecks the listed fragments whose numbers another one earlier in the
// list already holds: any overlap (intersections) or the whole range
// (duplicates). True when a mark changed.
bool MftFragUnmarkIntersections(const FragIndexList& list, MftFragTable& table, bool checkedOnly);
bool MftFragUnmarkDuplicates(const FragIndexList& list, MftFragTable& table, bool checkedOnly);

// The fragment list's columns: in expert mode "#" comes first and three
// columns follow the disk position.
int32_t MftFragColumnFromSort(int32_t sortType, bool expert);
int32_t MftFragSortFromColumn(int32_t column, bool expert);
// Sort types 1 (length) and 8 (quality) put the largest first.
inline bool MftFragSortAscending(int32_t sortType) {
  return sortType != kFragSortLength && sortType != kFragSortQuality;
}

}  // namespace zova
