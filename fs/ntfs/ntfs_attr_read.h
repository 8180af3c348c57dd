#pragma once
// The bytes of one attribute (a group head) at a byte position: resident
// values from the header copy, plain non-resident data through the
// reader's run source, compressed data by compression units with LZNT1.
// Everything at or beyond the initialised size, sparse clusters and
// clusters the runs do not map read as zeros; a failure still delivers the
// requested length, with zeros where data was missing.
#include <cstdint>
#include <span>

#include "fs/ntfs/ntfs_attr_table.h"
#include "volume/transfer.h"

namespace zova {

class NtfsReader;

// A compression unit is 16 clusters, whatever the header says.
constexpr int64_t kNtfsUnitClusters = 16;

// Reads cursor.count bytes at byte pos of the attribute; the count becomes
// the bytes delivered. Always reads (the cursor's mode is set to Read).
FsStatus NtfsAttrRead(NtfsReader* reader, NtfsAttrEntry* head, TransferCursor& cursor, int64_t pos);

// count bytes of a loaded resident value from pos; the group's kept status.
FsStatus NtfsResidentRead(const NtfsAttrEntry& head, int64_t pos, int32_t count, uint8_t* dst);
// Copies into a resident value and marks it changed.
FsStatus NtfsResidentWrite(int64_t pos, NtfsAttrEntry& head, int32_t count, const uint8_t* src);

// The attribute's clusters as stored, through its runs, in the cursor's
// mode (DirectWrite writes them).
FsStatus NtfsAttrReadPlain(NtfsReader* reader, const NtfsAttrEntry* head, TransferCursor& cursor, int64_t pos);
FsStatus NtfsAttrReadCompressed(NtfsReader* reader, NtfsAttrEntry* head, TransferCursor& cursor, int64_t pos);

}  // namespace zova
