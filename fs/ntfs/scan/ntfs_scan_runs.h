#pragma once
// $MFT's own map of the MFT laid over the found fragments: how many MFT
// records the runs of a record 0 describe that found fragments confirm,
// and which fragment holds the volume's real record 0.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/ntfs/ntfs_runlist.h"

#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

// The first non-resident unnamed $DATA of a FILE record (with index: the
// $I30 $INDEX_ALLOCATION instead); empty when there is none.
std::span<const uint8_t> NtfsFindRunAttr(std::span<uint8_t> record, uint32_t recordSize, bool index);

struct RunMatches {
  int64_t records = 0;      // MFT records the runs describe and fragments confirm
  bool startsHere = false;  // the run at VCN 0 begins at the own fragment
};
// The fragments a user chose, one byte per fragment (non-zero: chosen);
// empty when the choice is left to the fragments' status.
using MftFragChoice = std::span<const uint8_t>;

// record: a FILE record 0 with its fixups applied. Fragments are chosen by
// the user's choice when one is given (those lying beyond the volume's
// start), else by their checked mark (useMarks) or by their status (Correct
// or Unknown, on the volume's grid); each record number is counted once
// however many fragments confirm it.
RunMatches MftFragCountRunMatches(std::span<uint8_t> record, const MftFragTable& table, bool useMarks,
                                  int32_t ownFragment, const NtfsVolCandidate& candidate, MftFragChoice chosen = {});

struct RecordZeroChoice {
  int32_t best = -1;  // fragment index, -1 none
  int32_t runnerUp = -1;
  int64_t bestCount = 0;
};
// Reads the record 0 of every candidate fragment (of the user's choice when
// one is given) and ranks them by what their runs confirm; nothing for a
// candidate of unknown start or cluster.
RecordZeroChoice MftFragCheckRecord(NtfsScanState& state, const NtfsVolCandidate& candidate, MftFragChoice chosen = {});

// The MFT of an opened volume as its reader knows it.
struct MftMapView {
  int64_t start = 0;  // of the volume
  uint32_t clusterSize = 0;
  uint32_t fileSize = 0;
  uint32_t indexSize = 0;
  int64_t mftRecords = 0;
  const NtfsRunList* runs = nullptr;  // $MFT's $DATA; null: no map
};

// Unmarks the fragments that the volume's own MFT covers, so that only
// those outside it stay marked: by record numbers or by position. With a
// bitmap (one bit per fragment) the bits are cleared instead of the marks,
// and only fragments whose bit is set are looked at; without one only the
// checked ones. vcnLimit 0: the MFT's size; startVcn: the first VCN walked.
void MftFragBuildRuns(MftFragTable& table, const MftMapView& mft, bool byNumbers, std::vector<uint8_t>* bitmap,
                      int64_t vcnLimit, int64_t startVcn);

}  // namespace zova
