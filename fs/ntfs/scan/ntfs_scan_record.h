#pragma once
// The record hook of the NTFS searches: every place of the device whose
// first four bytes read "FILE", "BAAD" or "INDX" is handed to
// NtfsScanProcessRecord. FILE records start the tracing of MFT fragments,
// index records are registered by their directory; both vote for volume
// starts, which boot sectors at those starts then confirm.
#include <cstdint>
#include <span>

#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

// Sources of start votes besides a directory's record number.
constexpr int32_t kVoteSourceMft = 0;
constexpr int32_t kVoteSourceMirr = 1;
constexpr int32_t kVoteSourceFixed = 7;  // partition table, first track, sector 63

// bytes: the signature in the caller's buffer, available of them there.
// blockBaseSector: the first sector of the block being scanned (a sector
// number); bytePosition: where the signature lies on the device (bytes).
// True when the record was examined as a new record.
bool NtfsScanProcessRecord(NtfsScanState& state, const uint8_t* bytes, uint32_t available, int64_t blockBaseSector,
                           int64_t bytePosition);

// FILE record test: the header and update sequence hold up.
bool NtfsRecordCheckFile(std::span<uint8_t> record, uint32_t size);

struct IndexParentRef {
  int32_t directory = -1;  // -1: the first entry is the end marker
  uint16_t sequence = 0;
  bool bad = false;
};
IndexParentRef NtfsIndexRecordParentRef(std::span<const uint8_t> record);

// Reads up to bytes at position (never past the device end); the rest of
// the buffer is zeroed. The bytes read.
uint32_t NtfsScanRead(NtfsScanState& state, uint8_t* buffer, uint32_t bytes, int64_t position);

void NtfsScanVoteStart(NtfsScanState& state, int32_t source, int32_t weight, int64_t second, int64_t start);
int32_t NtfsScanCountConfirmedDirs(NtfsScanState& state, MftFragment& fragment, int64_t start);
void NtfsScanCheckBootStarts(NtfsScanState& state, bool insideRangeOnly);
void NtfsScanCheckBackupBoot(NtfsScanState& state, int64_t start, int64_t size);
// Notes the boot sectors among the sectors of a scanned block at position.
void NtfsScanNoteBootSectors(NtfsScanState& state, const uint8_t* data, uint32_t valid, int64_t position);
// The finishing step of a search: the fixed places, boot sectors and their
// backups, and the starts of the candidates.
void NtfsScanVotePartitionStarts(NtfsScanState& state);
void NtfsScanResolveStarts(NtfsScanState& state);

// Cluster and record sizes a boot sector gives; false when it is none.
struct NtfsBootGeometry {
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;
  int64_t totalSectors = 0;
  int64_t mftCluster = 0;
  int64_t mirrCluster = 0;
  uint32_t bytesPerSector = 0;
};
bool NtfsScanBootGeometry(std::span<const uint8_t> sector, uint32_t deviceSectorBytes, NtfsBootGeometry& g);

// ---- tracing (ntfs_scan_trace.cpp) ---------------------------------------

struct TraceResult {
  bool changed = false;  // a new fragment was traced
  int32_t fragment = -1;
};
// The FILE branch of the hook: record holds size bytes, then what followed
// it in the caller's buffer.
TraceResult NtfsScanTakeFileRecord(NtfsScanState& state, std::span<const uint8_t> record, uint32_t size,
                                   int64_t position, int64_t lowerBound);
// Probes span bytes from position (0: the record alone); displayNumber
// names the span in the progress texts.
TraceResult NtfsScanTraceSpan(NtfsScanState& state, std::span<const uint8_t> buffered, uint32_t recordSize,
                              int64_t position, int64_t lowerBound, int64_t span, int32_t displayNumber = 0);
// Walks the $MFT runs of a fragment that begins at record 0, once with each
// of its sure start rows; with fragment -1, of the first fragment of the
// structure group, once with each of the group's sure volume starts. True
// when a new fragment was traced.
bool NtfsScanCheckFragmentRecords(NtfsScanState& state, int32_t fragment, int32_t group = -1);
// Every fragment that still waits for its runs to be walked.
void NtfsScanCheckAllFragmentRecords(NtfsScanState& state);
// The first cluster of the first run of a non-resident attribute, or -1.
int64_t NtfsAttrFirstLcn(std::span<const uint8_t> attr);

}  // namespace zova
