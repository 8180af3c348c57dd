#pragma once
// The NTFS volume calculation: the MFT fragments of the search become seeds
// of the FS-fragment analysis, which finds the volume starts at which a
// fragment's references are confirmed: its $MFT and $MFTMirr clusters by the
// record 0 copies found on the device, its directories' first index
// clusters by the INDX records of those directories. Each candidate volume
// the analysis reports becomes a found volume of the state and a result row.
// A pass walks its work list round-robin in budgeted steps, so that the
// full scan keeps reading between them.
#include <cstdint>
#include <vector>

#include "scan/fs_fragment_analysis.h"

namespace zova {

class DeviceScanState;
class NtfsScanModule;
struct MftFragment;
struct NtfsScanState;
struct StartVote;

// A fragment (key >= 0) or a group of the structure table (key = -1 - group),
// with its weight.
struct NtfsCalcWork {
  int32_t value = 0;
  int32_t key = 0;
};

// A device position that confirms a reference: record 0 of a fragment
// (kind 0), or a further position (kind -1) of a single-volume pass.
constexpr int32_t kPositionRecordZero = 0;
constexpr int32_t kPositionAnyOwner = -1;
struct NtfsCalcPosition {
  int64_t position = 0;
  int32_t kind = 0;
  uint16_t value = 0;
};

struct NtfsCalcJob {
  bool running = false;
  bool restart = false;  // started with the restart option
  NtfsScanModule* module = nullptr;
  DeviceScanState* scanState = nullptr;
  FsFragmentAnalysisPtr analysis{nullptr, FsFragmentContextDelete};
  FsFragmentAnalysisParams calcState;
  uint32_t clusterFilter = 0, recordFilter = 0;  // 0 = any
  int32_t endMark = 0;
  std::vector<NtfsCalcWork> workList;
  int32_t volumesAtStart = 0;
  int32_t currentKey = -1;
  int32_t position = 0;
  int32_t processed = 0;
  int32_t mode = 0;
  uint32_t options = 0;
  int32_t fragmentsOffered = 0;  // fragments a pass has taken; an incremental one starts there
  std::vector<NtfsCalcPosition> positions;  // sorted by position
};

// Groups first, then by value, largest first; of equal values the item
// added later comes first.
void NtfsCalcSortWork(std::vector<NtfsCalcWork>& list);

// The calculation commands: kCmdScanRecalcRequest (go on with what is
// new), kCmdScanRecalcFsVolumes (all volumes anew) and kCmdScanRecalcVolume
// (the selected volume). False when nothing started.
bool NtfsCalcCommand(NtfsScanModule& module, int32_t command);

// Starts a pass; true when a job now runs.
bool NtfsCalcStart(NtfsScanModule& module, int32_t mode, bool incremental, uint32_t options, int32_t volume);
// One budgeted step; true while the pass goes on.
bool NtfsCalcStep(NtfsScanModule& module);
void NtfsCalcJobEnd(NtfsScanModule& module, bool publish);

// The start candidates of a fragment: its $MFT and $MFTMirr clusters and,
// with FS structures on, its directories' index clusters.
int32_t NtfsFragCandidateCount(const MftFragment& fragment, bool fsStructures);
struct NtfsFragCandidateRef {
  int64_t cluster = 0;
  int32_t record = 0;      // the record number the reference names
  uint16_t sequence = 0;   // of a directory reference
  bool flagged = false;    // the directory's record is not in use
  bool mft = false, mirror = false;
};
bool NtfsFragCandidate(const MftFragment& fragment, int32_t k, NtfsFragCandidateRef& out);

// The volume start that a fragment of record 0 gives by itself: a small one
// is taken for $MFTMirr, a larger one for $MFT; -1 when neither applies.
int64_t NtfsFragMftRangeStart(const MftFragment& fragment);

// States before 3.3 keep a fragment's start votes as its start candidates:
// those of more than one vote, most votes first. The continue pass of such
// a state searches them as its ranges and gives them to the analysis as
// starts known from elsewhere.
constexpr uint32_t kNtfsStartListVersion = 0x30003;
std::vector<StartVote> NtfsFragOldStarts(const NtfsScanState& state, const MftFragment& fragment);

// Where the references of candidate k of the fragment are confirmed: the
// starts in range, narrowed against the running window.
FsFragmentCheckAnswer NtfsCandidateRange(const NtfsScanState& state, const NtfsCalcJob& job,
                                         const MftFragment& fragment, int32_t k, FsFragmentWindow& running,
                                         FsFragmentWindow range);

// A candidate volume of the analysis becomes (or updates) a found volume.
void NtfsOnCandidateVolume(NtfsScanModule& module, int32_t candidate);

}  // namespace zova
