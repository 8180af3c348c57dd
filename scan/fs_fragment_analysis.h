#pragma once
// FS-fragment analysis: the volume-start search. A file-system scanner finds
// structures that say where their data lies inside their volume (in
// clusters), not where the volume begins. For one seed (a structure or a
// group of them) the search finds the volume starts at which the seed's
// items are confirmed, by the scanner's own check or by a raw signature hit
// of the right type at the right place, and adds each start that enough
// items confirm to the seed's alternatives.
//
// The search narrows ranges of possible starts best-first: the range list
// is kept in descending vote order; the range at the cursor is evaluated and
// then dropped, narrowed or split (at a 512-byte multiple when it is wide),
// until single starts remain or the finish rules say nothing better can come.
// The work is cut into steps so that the Full Scan window stays live.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scan/fs_fragment_alternatives.h"
#include "scan/fs_fragment_records.h"

namespace zova {

class DeviceScanState;
class ScanModuleBase;
struct ScanTable;

// Starts [first, end), byte offsets relative to the seed. Widths may exceed
// int64 (the whole window is [-2^62, 2^62)), so no code subtracts the ends.
struct FsFragmentWindow {
  int64_t first = 0;
  int64_t end = 0;

  bool Empty() const { return end <= first; }
  bool Single() const { return !Empty() && first + 1 == end; }
  bool Holds(int64_t s) const { return s >= first && s < end; }
  bool Overlaps(const FsFragmentWindow& o) const { return !Empty() && !o.Empty() && first < o.end && o.first < end; }
};

struct FsFragmentRange {
  int64_t first = 0;
  int64_t end = 0;  // excluded
  int32_t totalVotes = 0;
  int32_t primaryVotes = 0;
};

// What the scanner's check says of one item in a range: the window of starts
// at which the item is consistent and their number; it narrows the running
// window to the starts inside it and tells whether any were inside.
struct FsFragmentCheckAnswer {
  FsFragmentWindow item;
  int64_t starts = 0;
  bool inside = false;
};
// Called with (record, sub-item) for a pair and (seed record, item index)
// for a key item without a file type.
using FsFragmentCheck = std::function<FsFragmentCheckAnswer(const FsFragmentSeed& seed, int32_t word1, int32_t word2,
                                                            FsFragmentWindow& running, FsFragmentWindow range)>;

// Pass modes and option bits of a calculation pass.
constexpr int32_t kFsPassContinue = 0;
constexpr int32_t kFsPassPartial = 1;
constexpr int32_t kFsPassSingle = 2;
constexpr int32_t kFsPassComplete = 3;
constexpr int32_t kFsPassAutomatic = 4;
constexpr uint32_t kFsOptLong = 0x08;
constexpr uint32_t kFsOptFull = 0x10;
constexpr uint32_t kFsOptMilestone = 0x20;
constexpr uint32_t kFsOptRecheck = 0x40;

constexpr int32_t kFsModuleNameUnits = 32;

// Kept in the scanner module; filled at each pass start, carried from
// analysis to analysis through the pass.
// The scanner's callbacks for candidate volumes: one candidate changed; or,
// in list-report mode, the candidates of one group (group -1: one changed
// candidate).
using FsCandidateChanged = std::function<void(ScanModuleBase* module, int32_t candidate)>;
using FsCandidateList =
    std::function<void(ScanModuleBase* module, int32_t group, const int32_t* candidates, int32_t count)>;

struct FsFragmentAnalysisParams {
  ScanModuleBase* module = nullptr;
  DeviceScanState* state = nullptr;
  // Set by the scanner after the pass start.
  FsCandidateChanged candidateChanged;
  FsCandidateList candidateList;
  bool report = false;      // candidates are reported to the scanner
  bool listReport = false;  // through candidateList
  FsFragmentCheck check;
  int64_t lowest = 0, highest = 0;  // -U, U
  // Mode flags: automatic (4), continuing (0 or 1), single (2), keep (other),
  // continue (0), complete (3).
  bool m4 = false, m01 = false, m2 = false, keep = false, m0 = false, m3 = false;
  // Option flags: long (0x08), any of 0x38, full (0x10), recheck (0x40).
  bool o8 = false, o38 = false, o10 = false, o40 = false;
  bool rangeDone = false;
  int64_t scannedBytes = 0;
  int64_t scannedShare = 0;  // scanned bytes * 256 / range size; 0 for an empty range
  bool early = false;        // less than a fifth of the range scanned
  int32_t memberFloor = 32;
  int32_t agreeFloor = 2;
  int32_t itemCeiling = 200;
  int32_t itemsPerMinimum = 20;
  int32_t divisor = 2;
  int32_t commitFloor = 2;
  int32_t dominance = 0;
  int32_t seedCount = 1;
  int32_t lastBestTotal = 0, lastBestPrimary = 0;
  int32_t lastFirstTotal = 0, lastFirstPrimary = 0;
  int64_t weightedUnits = 0, weightedAtProgress = 0, weightedAtReport = 0;
  int32_t lastWeight = 1;
  bool stop = false;
  char16_t moduleName[kFsModuleNameUnits] = {};  // the progress line points here
  // The item-agreement bitmaps, lent to the analysis under way.
  std::vector<uint8_t> keyBits, pairBits;
};

// Fills the params for a pass of the given mode and options.
void FsFragmentParamsInit(FsFragmentAnalysisParams& params, ScanModuleBase* module, DeviceScanState* state,
                          int32_t mode, uint32_t options);

struct FsFragmentThresholdsOut {
  int32_t total = 2;
  int32_t primary = 0;
  bool topBelow = false;  // the best alternative is below the thresholds
};
// The votes a new start must reach, from the ranked alternatives of the seed.
FsFragmentThresholdsOut FsFragmentThresholds(const FsFragmentSeed& seed, bool reduced, bool modeFlag,
                                             int32_t bestTotal, int32_t bestPrimary, int32_t divisor,
                                             int32_t primaryFloor, int32_t totalFloor);

// One seed under way.
struct FsFragmentContext;
void FsFragmentContextDelete(FsFragmentContext* context);
using FsFragmentAnalysisPtr = std::unique_ptr<FsFragmentContext, void (*)(FsFragmentContext*)>;

// A new analysis of the seed, or null when the params' stop is set or
// memory ran out. The table, when given, supplies the group's records and
// key records and the starts found before.
FsFragmentAnalysisPtr FsFragmentAnalysis(FsFragmentAnalysisParams& params, int32_t seedNumber,
                                         const FsFragmentSeed& seed, ScanTable* table);
// Reuses the context for another seed.
bool FsFragmentAnalysisReset(FsFragmentContext& context, const FsFragmentSeed& seed, int32_t seedNumber,
                             ScanTable* table);
// Searches the same seed again with another cluster value; the starts found
// with the earlier values stay in its alternatives, so that one assignment
// judges all of them together.
void FsFragmentAnalysisNextSize(FsFragmentContext& context, uint32_t clusterValue, ScanTable* table);
// Inserts the single start with its votes, merging overlapping ranges.
bool FsFragmentRangeInsert(FsFragmentContext& context, int32_t totalVotes, int32_t primaryVotes, int64_t start);
void FsFragmentRangesClear(FsFragmentContext& context);
// A new pass after the range list was changed from outside.
void FsFragmentAnalysisBegin(FsFragmentContext& context);
// Takes the scanner's key items anew, unless the group's list is held.
void FsFragmentAnalysisSetRef(FsFragmentContext& context, const FsFragmentSeed& seed);
// A start the scanner knows from elsewhere, merged into the seed's
// alternatives; the best votes and the seed's pair counts are raised to
// the given votes, so that a group never has fewer items than votes.
int32_t FsFragmentAltAddOutside(FsFragmentContext& context, uint32_t clusterValue, uint32_t referenceValue,
                                int32_t primaryVotes, int32_t totalVotes, int64_t start);
// Evaluates anew, as single starts, the starts of the seed's group that
// its search did not find again, so that they are voted on with the
// current items.
void FsFragmentRecheckGroup(FsFragmentContext& context, ScanTable& table);
// True while work is left. With runToCompletion the step goes on over
// ranges until the pass is over, but returns after a bounded amount of work
// so that the caller's loop can poll input.
bool FsFragmentAnalysisStep(FsFragmentContext& context, bool runToCompletion);
// Aborts the analysis (when given) and stops the pass.
void FsFragmentAnalysisRestart(FsFragmentContext* context, FsFragmentAnalysisParams& params);
void FsFragmentAnalysisFree(FsFragmentAnalysisPtr& context);
void FsFragmentAnalysisFreeBuffers(FsFragmentAnalysisParams& params);

// What a finished or running analysis shows.
const FsFragmentSeed& FsFragmentAnalysisSeed(const FsFragmentContext& context);
const std::vector<FsFragmentRange>& FsFragmentAnalysisRanges(const FsFragmentContext& context);
struct FsFragmentAnalysisFigures {
  int64_t units = 0;
  int32_t passes = 0;
  int32_t bestTotal = 0, bestPrimary = 0;
  int32_t thresholdTotal = 0, thresholdPrimary = 0;
  bool aborted = false;
};
FsFragmentAnalysisFigures FsFragmentAnalysisState(const FsFragmentContext& context);

// Where a window of two or more starts splits: the middle, floor((first +
// end + 1) / 2), moved away from zero to a multiple of 512 when it lies 512
// or more after first (unless that would leave a part empty).
int64_t FsFragmentSplitPoint(const FsFragmentWindow& window);

// The minimum items of a seed: ceil(all items / 20), between 2 and 200.
int32_t FsFragmentMinItems(const FsFragmentAnalysisParams& params, int32_t allItems);

}  // namespace zova
