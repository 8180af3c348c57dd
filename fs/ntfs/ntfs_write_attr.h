#pragma once
// Attributes of an open file (its attribute table) changed by the write
// tools: bytes written, sizes changed, a resident attribute made
// non-resident and back, allocations grown, resident attributes added. The
// table's entries change in memory (marked changed) and reach the volume
// when the file is flushed (ntfs_write_flush.h); non-resident data goes to
// its clusters at once (both as held changes, ntfs_write_held.h). Only plain attributes are written: compressed, encrypted
// and sparse ones (any attribute flag) are refused with kFsNotSupported.
#include <cstdint>
#include <span>
#include <string_view>

#include "fs/ntfs/ntfs_attr_table.h"
#include "volume/transfer.h"

namespace zova {

constexpr FsStatus kFsRecordFull = 0x8008;  // the change does not fit its MFT record
constexpr FsStatus kFsExists = 0x8010;      // the attribute or index entry is there already

// Whether the write tools may change the attribute's bytes: no flag set.
// An $INDEX_ROOT's compression flag only tells what new files of its
// directory inherit; its bytes are plain.
bool NtfsAttrWritable(const NtfsAttrEntry& head);

// cursor.count bytes of cursor.buffer at byte pos of a loaded attribute;
// the count becomes the bytes written. A write past the allocation grows
// it; when that fails only what fits is written.
FsStatus NtfsAttrWrite(NtfsAttrTable& file, NtfsAttrEntry& head, TransferCursor& cursor, int64_t pos);
// The same for the attribute of this type and name (kFsNotMapped when
// absent), loaded for the call when it is not.
FsStatus NtfsFileWriteAttr(NtfsAttrTable& file, uint32_t type, std::u16string_view name, TransferCursor& cursor,
                           int64_t pos);
// All of bytes at pos, or kFsNotMapped when only part could be written.
FsStatus NtfsAttrWriteAll(NtfsAttrTable& file, NtfsAttrEntry& head, std::span<const uint8_t> bytes, int64_t pos);
FsStatus NtfsFileWriteAll(NtfsAttrTable& file, uint32_t type, std::u16string_view name,
                          std::span<const uint8_t> bytes, int64_t pos);

FsStatus NtfsAttrSetSize(NtfsAttrTable& file, NtfsAttrEntry& head, int64_t size);
// Clusters for size bytes; the old value is written to them.
FsStatus NtfsAttrMakeNonResident(NtfsAttrTable& file, NtfsAttrEntry& head, int64_t size);
FsStatus NtfsAttrMakeEmptyResident(NtfsAttrEntry& head);
// Grows a non-resident allocation to target bytes (whole clusters); target
// becomes the new allocated size. flags: of NtfsAllocClusters; without
// kNtfsAllocWhole the clusters may come in several runs when no free run
// holds them all. On failure nothing stays taken.
FsStatus NtfsAttrGrowAllocation(NtfsAttrTable& file, NtfsAttrEntry& head, int64_t& target, uint32_t flags);

// A new resident attribute in a file of one MFT record; index is the new
// entry's.
FsStatus NtfsFileAddResidentAttr(NtfsAttrTable& file, uint32_t type, std::u16string_view name,
                                 std::span<const uint8_t> value, int32_t& index);

}  // namespace zova
