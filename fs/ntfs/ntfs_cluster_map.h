#pragma once
// The NTFS volume's cluster map and the owner of a cluster. The fast build
// reads the MFT records in transfer-sized batches and enters every run of
// every non-resident attribute of a record in use, owned by the record's
// number (record 0 as all 38 bits set, since owner 0 means free), the run at
// the attribute's lowest VCN flagged as its first. The owner look-up takes
// the map, then $MFT's own runs, then, where the caller allows it, a search
// through every MFT record.
#include <cstdint>
#include <functional>
#include <span>

#include "fs/ntfs/ntfs_reader.h"
#include "volume/interval_list.h"

namespace zova {

class NtfsVolume;
class Progress;
struct FileRef;

constexpr int64_t kNtfsMapRecordZero = 0x3FFFFFFFFF;
// The fast build needs neither marked-only nor signature categories.
constexpr int32_t kNtfsFastMapMask = 0xFC0;

struct NtfsMapBuildResult {
  int64_t records = 0;  // records read
  int64_t runs = 0;
  bool aborted = false;
};
NtfsMapBuildResult NtfsBuildPlainClusterMap(NtfsReader& reader, IntervalList& map, Progress* progress);

// The MFT's records in transfer-sized batches, with the records read in
// the progress: take gets each record that checked, with its number, and
// gives the runs it entered.
using NtfsMapRecordTaker = std::function<int64_t(std::span<uint8_t> record, int64_t number)>;
NtfsMapBuildResult NtfsMapMftRecords(NtfsReader& reader, Progress* progress, const NtfsMapRecordTaker& take);

// Enters each run with clusters of a non-resident attribute, from its
// lowest to its highest VCN; the first of them carries the first-run flag.
int64_t NtfsAddRunsToClusterMap(IntervalList& map, std::span<const uint8_t> attr, int64_t owner);

struct NtfsOwner {
  int64_t base = -1;    // the base record; -1 none found
  int64_t record = -1;  // the record that owns the cluster; for $MFT's clusters the one stored there
  int64_t segment = -1;  // the record holding the attribute (record, attrId)
  uint16_t attrId = 0;
  int64_t runStart = -1;
  int64_t runLength = 0;
  int64_t vcn = -1;
};
// offsetInCluster: the byte of the position inside its cluster, which picks
// the record of $MFT when records are smaller than clusters.
NtfsOwner NtfsClusterOwner(NtfsReader& reader, const IntervalList* map, int64_t offsetInCluster, bool fullSearch,
                           int64_t lcn);

// Opens the stream of the attribute (record, id) through the table of its
// base record into file, with the editor's default view; false leaves file
// closed.
bool NtfsOpenAttrStream(NtfsReader& reader, FileRef& file, int64_t base, int64_t segment, uint16_t attrId);

}  // namespace zova

namespace zova {

// The disk editor's go-to commands (5184, 5185, 5189, 13072) on a sector
// position: true when the volume answered them (result), false when they go
// to the file-system view.
bool NtfsMapCommand(NtfsVolume& volume, uint16_t command, uintptr_t info, uintptr_t& result);

}  // namespace zova
