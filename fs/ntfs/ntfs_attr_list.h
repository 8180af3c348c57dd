#pragma once
// The building of attribute tables: from a base record and, when it has
// one, its $ATTRIBUTE_LIST (resident or not), which announces every
// attribute segment and the record holding it; and the loading of a group
// on demand, fetching the records that hold its segments, checking that
// they belong to the same file and merging their runs.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fs/ntfs/ntfs_attr_table.h"
#include "volume/fs_status.h"
#include "volume/transfer.h"

namespace zova {

// $ATTRIBUTE_LIST entry.
constexpr size_t kNtfsListTypeAt = 0;
constexpr size_t kNtfsListLengthAt = 4;
constexpr size_t kNtfsListNameLengthAt = 6;
constexpr size_t kNtfsListNameOffsetAt = 7;
constexpr size_t kNtfsListStartVcnAt = 8;
constexpr size_t kNtfsListRecordAt = 16;
constexpr size_t kNtfsListIdAt = 24;
constexpr uint32_t kNtfsListMinEntry = 26;
constexpr uint32_t kNtfsListMinLeft = 24;
// The list is read this deep, through a buffer of this size.
constexpr int64_t kNtfsListMaxBytes = 320000;
constexpr int64_t kNtfsListChunk = 65536;

// Fills the table over a base record (taken) and, with build, builds it:
// from the listed records when given, else from the base record.
void NtfsAttrTableInit(NtfsAttrTable& table, NtfsReader* reader, DeviceObject* device, FsStatus& status,
                       ReadOptions flags, bool tolerant, std::span<const NtfsRecordRef> listed, FsStatus baseStatus,
                       bool build, int32_t recordSize, std::vector<uint8_t> base, const NtfsRecordRef& baseRef);
void NtfsTableLoadBase(NtfsAttrTable& table, ReadOptions flags, FsStatus& status, bool tolerant);
bool NtfsTableAddRecords(NtfsAttrTable& table, std::span<const NtfsRecordRef> refs, FsStatus& status, ReadOptions flags,
                         bool listKnown, bool tolerant, FsStatus suppliedStatus, std::span<uint8_t> supplied);
bool NtfsTableAddRecordAttrs(NtfsAttrTable& table, std::span<uint8_t> record, const NtfsRecordRef& ref,
                             FsStatus& status, bool listKnown, bool tolerant, FsStatus readStatus, ReadOptions flags);
// Parses list entries from bytes; on return bytes is what stays unparsed
// (an incomplete last entry). False when the parse failed.
bool NtfsParseAttrList(NtfsAttrTable& table, std::span<const uint8_t> list, int64_t& bytes, FsStatus& status,
                       FsStatus recordStatus);

bool NtfsAttrLoadSegments(NtfsAttrTable& table, int32_t head, int32_t first, bool appendOnly, FsStatus& status,
                          ReadOptions flags, std::span<uint8_t> supplied, FsStatus suppliedStatus);
bool NtfsAttrEnsureLoaded(NtfsAttrTable& table, int32_t head, ReadOptions flags, FsStatus& status);
void NtfsAttrUnload(NtfsAttrEntry& head);
// The head of this type and name, loaded: kFsNoAttribute when absent.
NtfsAttrEntry* NtfsAttrOpen(NtfsAttrTable& table, uint32_t type, std::u16string_view name, FsStatus& status,
                            ReadOptions flags, int32_t* index = nullptr);
// Reads the attribute for one call, loading and unloading it when needed.
FsStatus NtfsAttrReadByName(NtfsAttrTable& table, uint32_t type, std::u16string_view name, TransferCursor& cursor,
                            int64_t pos);

int32_t NtfsAttrFindById(const NtfsAttrTable& table, const NtfsRecordRef& ref, uint16_t attrId);
int32_t NtfsAttrFindByOffset(const NtfsAttrTable& table, const NtfsRecordRef& ref, int32_t offsetInRecord);
// A head that is a stream of the file beside its data: a named $DATA or
// the $EFS stream.
bool NtfsAttrIsExtraStream(const NtfsAttrEntry& e);
// The head of the ordinal-th such stream in table order; -1 when fewer.
int32_t NtfsAttrFindStream(const NtfsAttrTable& table, int32_t ordinal);
// The head of the group that holds entry index (moved there), or null.
NtfsAttrEntry* NtfsAttrGroupHead(NtfsAttrTable& table, int32_t& index);
bool NtfsVisitedAdd(NtfsAttrTable& table, const NtfsRecordRef& ref);

// The $FILE_NAME that names the file: its head and index, the value in
// value (576 bytes); parent -1 wants none in particular.
constexpr size_t kNtfsFileNameValueBytes = 576;
NtfsAttrEntry* NtfsPickFileName(NtfsAttrTable& table, std::span<uint8_t> value, int32_t& index, ReadOptions flags,
                                int64_t parent);
NtfsAttrEntry* NtfsReadFileName(NtfsAttrTable& table, int32_t index, std::span<uint8_t> value, ReadOptions flags);

}  // namespace zova
