#pragma once
// MFT records for the reader: fetched by number through the runs of
// $MFT's unnamed $DATA (or from an MFT image file), by device byte position
// (records a scan found), or from the cached copies of records 0, 1 and 6;
// every one checked and repaired through its update sequence before use.
// At start the cached tables and the upcase table are built from the first
// records.
#include <cstdint>
#include <span>

#include "fs/ntfs/ntfs_attr_table.h"
#include "partition/part_device.h"
#include "volume/fs_status.h"
#include "volume/transfer.h"

namespace zova {

class NtfsReader;

// True for a record slot that was never written: all its bytes are zeros.
bool NtfsRecordNeverWritten(std::span<const uint8_t> record);

// Checks and repairs a FILE record of recordSize bytes in buffer: true when
// it can be used; status 0x8006 when it needed repair or carries another
// number than expected (-1: any). readStatus is how it was read. A buffer
// of zeros (a record never written) is unusable and left untouched.
bool NtfsRecordCheck(uint32_t recordSize, int64_t expected, std::span<uint8_t> buffer, FsStatus& status,
                     FsStatus readStatus);
// The update sequence of a FILE record of the reader's record size again.
bool NtfsRecordApplyFixups(const NtfsReader& reader, std::span<uint8_t> buffer);

// The record at a device byte position, read and checked.
bool NtfsReadRecordAt(int64_t expected, PartDevice& device, std::span<uint8_t> buffer, FsStatus& status,
                      ReadOptions flags, int32_t setId, int64_t position);
// Record n of the MFT.
bool NtfsReadMftRecord(NtfsReader& reader, int64_t n, std::span<uint8_t> buffer, FsStatus& status, ReadOptions flags,
                       int32_t setId);
// Records first .. first + count - 1 in one transfer; buffered says (in and
// out) how many bytes of them the buffer holds already. The usable records
// in front.
int32_t NtfsReadMftRecords(NtfsReader& reader, int64_t first, int32_t count, std::span<uint8_t> buffer,
                           int64_t& buffered, FsStatus& status, ReadOptions flags, int32_t setId);
bool NtfsReadRecordByRef(NtfsReader* reader, const NtfsRecordRef& ref, std::span<uint8_t> buffer, FsStatus& status,
                         ReadOptions flags, int32_t setId);

// The attribute of a record with this type (kNtfsAttrEnd: any), name and,
// with checkId, id; empty when none. damaged tells that the walk met damage.
std::span<uint8_t> NtfsRecordFindAttr(std::span<uint8_t> record, bool checkId, bool& damaged, bool tolerant,
                                      std::u16string_view name, uint32_t type, uint16_t attrId);

// Opens the attribute table of a record: records 0, 1 and 6 by number are
// copies of the cached tables.
bool NtfsAttrTableOpen(NtfsAttrTable& table, NtfsReader& reader, const NtfsRecordRef& ref, FsStatus& status,
                       ReadOptions flags, int32_t setId);
bool NtfsOpenSystemFile(NtfsAttrTable& table, NtfsReader& reader, uint32_t record, FsStatus& status, ReadOptions flags);

// $MFT's unnamed $DATA again: loaded, and the record count from it.
void NtfsMftDataRefresh(NtfsReader& reader, FsStatus& status, ReadOptions flags);
void NtfsUpdateMftRecordCount(NtfsReader& reader);
// An MFT extension record met later: its $DATA segment joins $MFT's runs.
bool NtfsMftAddExtension(NtfsReader& reader, int64_t n, std::span<uint8_t> record, ReadOptions flags, int64_t& firstVcn,
                         int64_t& endVcn);
// The cached tables from the first records of the MFT.
FsStatus NtfsLoadSystemRecords(NtfsReader& reader, std::span<uint8_t> records, int32_t count, FsStatus checkStatus,
                               FsStatus readStatus);
// The reader's upcase table from $UpCase (null: the default alone).
void NtfsBuildUpcase(NtfsReader& reader, NtfsAttrTable* upcase, ReadOptions flags);

// The MFT record at a device position: its number (-1 none) and the offset
// in its cluster; the cluster, or -1.
int64_t NtfsRecordAtPosition(NtfsReader& reader, int64_t& offsetInCluster, int64_t& record, int64_t position);
int64_t NtfsLcnToOffset(const NtfsReader& reader, int64_t lcn);
// Bit `bit` of an attribute's data (a bitmap).
bool NtfsBitmapBit(NtfsReader& reader, NtfsAttrEntry* head, FsStatus& status, ReadOptions flags, int64_t bit);

}  // namespace zova
