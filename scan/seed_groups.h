#pragma once
// Candidate keys and seed groups: the table operations the FS-fragment
// analysis leans on. A candidate key collects the confirmed key records of
// every alternative assigned to its volume in a chunked sorted set; the
// exFAT scanner builds its groups record by record from its seeds.
#include <cstdint>

#include "scan/fs_fragment_records.h"
#include "scan/scan_table.h"

namespace zova {

// A chunk is split once it holds more than this many records.
constexpr int32_t kKeyBufferChunkRecords = 4096;

// The totals a seed gives its group (ScanGroupSetTotals).
ScanSeedTotals FsFragmentSeedTotals(const FsFragmentSeed& seed);

// The index of the first chunk whose first record is not below the record;
// chunkCount when there is none.
int32_t ScanKeyBufferListFind(const KeyRecChunk* chunks, int32_t chunkCount, const KeyRec& record);

enum class BufferAdd { kAdded, kPresent, kNoMemory };
// Adds the record unless an equal one (key, type index, whole value) is in
// the list. Chunks stay in key-record order and at most 4,096 records
// long; a full chunk splits in two halves, never moving the whole set.
BufferAdd ScanKeyBufferListAdd(ScanKeyBufferList& list, const KeyRec& record);

// The key (= candidate) with these four fields, made when there is none,
// marked used, with the alternative's confirmed records added to its
// buffer list. -1 when memory ran out (the key may then lack records).
int32_t FsCandidateKeyFor(ScanTable& table, uint32_t clusterValue, uint32_t parameterValue, int64_t start,
                          int32_t fourthWord, const FsFragmentAlternative& alternative);

// Adds the seed's record to the group (or, for group -1, the record's own
// group, made when it has none) and merges the seed's key records into the
// group's list as the table's options allow. The seed's primary counts and
// pairs are consumed. The group index, or -1 when the record is outside
// the items, the record already heads a seeded group, or memory ran out.
int32_t ScanGroupAddRecord(ScanTable& table, int32_t group, FsFragmentSeed& seed);
// Whether the group's totals were set; false for no such group.
bool ScanGroupHasTotals(const ScanTable& table, int32_t group);

}  // namespace zova
