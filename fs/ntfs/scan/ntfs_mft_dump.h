#pragma once
// What the checked MFT fragments of a search can be turned into when the
// run list of a volume's $MFT is lost: a dump into a virtual RAID (the
// fragments at their own positions, at the places their record numbers
// give, or placeholder records at their positions), and a rebuilt
// non-resident $DATA attribute of $MFT (dataattr.dat) whose runs map the
// fragments' record numbers onto one candidate's clusters.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

struct DeviceObject;
struct RangeDumpContext;

constexpr char16_t kMftDataAttrDefaultName[] = u"dataattr.dat";

// ---- placeholder records ------------------------------------------------

// A FILE record of size S (the buffer zeroed before) numbered N (-1: no
// number) with sequence number Q and one empty resident $DATA; no fixups.
void MftSyntheticFileRecord(std::span<uint8_t> buffer, uint32_t recordSize, int32_t number, uint16_t sequence);

struct MftDumpNumbering {
  uint32_t recordSize = 0;
  int32_t next = -1;  // the first record's number, -1 none
};
// Writes length bytes of placeholder records numbered from the numbering
// into the dump's open file: whole records, the last one cut at the
// length, so that the file keeps in step with the definition.
bool MftDumpFillRecords(RangeDumpContext& job, int64_t length, const MftDumpNumbering& numbering);

// ---- dumps --------------------------------------------------------------

enum class MftDumpResult {
  kNothing,            // no device, or the folder question was cancelled
  kDone,
  kFailed,             // a range could not be dumped ("Could not dump data.")
  kDefinitionsFailed,  // the data went out, a definition file did not
};
struct MftDumpOutcome {
  MftDumpResult result = MftDumpResult::kNothing;
  int32_t skipped = 0;  // fragments left out: overlapping, or of another record size
  std::u16string failedPath;  // the definition that could not be written
};
// The listed, checked fragments (pseudo references skipped) into dump.bin
// in folder (null: the user is asked), with raidnull.ini and, by position
// on a plain device, raiddev.ini. By numbers the list should be in record
// number order, else in position order. No sector is written twice: a
// fragment that reaches back into what was dumped is cut to what is new.
MftDumpOutcome MftDumpToVirtualRaid(DeviceObject* device, const MftFragTable& table, const FragIndexList& list,
                                    bool pseudo, bool byNumbers, const char16_t* folder);

// ---- the rebuilt $DATA of $MFT ------------------------------------------

enum class MftRebuildQuestion { kInvalidOffset, kIntersection };
enum class MftRebuildAnswer { kOk, kOkAlways, kCancel };
// Asked with the record numbers the question names (first and count).
using MftRebuildAsk = std::function<MftRebuildAnswer(MftRebuildQuestion question, int64_t first, int64_t count)>;

struct MftRebuildGap {
  int64_t first = 0;  // first record number missing
  int64_t count = 0;
};
struct MftRebuildOutcome {
  bool cancelled = false;
  std::vector<uint8_t> attr;         // the attribute record, its length a multiple of 8
  std::vector<MftRebuildGap> gaps;   // mapped as sparse runs
  bool truncated = false;            // a gap that no sparse run can map ended the list
  int64_t truncatedAt = 0;           // records covered then
  int64_t truncatedFirst = 0;        // the fragment behind the gap: first record and count
  int64_t truncatedCount = 0;
  int64_t records = 0;               // records the runs cover
};
// The listed, checked fragments of known number, in list order, against
// the candidate's FILE and CLUS and the volume start.
MftRebuildOutcome MftRebuildDataRuns(const NtfsVolCandidate& candidate, const MftFragTable& table,
                                     const FragIndexList& list, int64_t volumeStart, const MftRebuildAsk& ask);

enum class MftAttrSaveResult { kSaved, kNotWritten };
// Writes the attribute at the path, whole or not at all.
MftAttrSaveResult MftSaveDataAttr(const char16_t* path, std::span<const uint8_t> attr);

}  // namespace zova
