#pragma once
// The names an NTFS volume shows for its records and streams: the
// $FILE_NAME a record is known by (or a made-up "$f" name when it has
// none), and the ":stream" suffix of an attribute other than the main data.
#include <cstdint>
#include <span>
#include <string>

#include "fs/ntfs/ntfs_attr_table.h"
#include "volume/transfer.h"

namespace zova {

// A display name holds at most this many characters.
constexpr int32_t kNtfsMaxDisplayName = 768;

// The suffix of an attribute: nothing for the unnamed $DATA; ":name" for
// a named $DATA; ":name:$TYPE" (two colons when unnamed) for other types.
// capacity counts the characters the caller has room for, the terminator
// included; the suffix is cut to fit.
std::u16string NtfsAttrSuffix(const NtfsAttrEntry* entry, int32_t capacity);

// The $TYPE name of an attribute type ("UNKNOWN(0x..)" for others).
std::u16string NtfsAttrTypeName(uint32_t type);

struct NtfsRecordNameRequest {
  const NtfsAttrEntry* data = nullptr;  // the stream shown; null: the main data
  int32_t fileNameOffset = -1;  // the $FILE_NAME at this offset of the base record; -1 choose
  bool withSuffix = false;
  bool skipFileName = false;  // make the "$f" name
  ReadOptions flags;
};

struct NtfsRecordNameResult {
  std::u16string name;  // with the suffix when asked
  int32_t length = 0;  // of the name without the suffix
  int64_t parent = -1;  // the $FILE_NAME's parent record when the hint was -1
  uint8_t nameSpace = 0;
  bool fromFileName = false;
};

// The display name of a record; parentHint -1 takes the parent of the name
// chosen, another value prefers a name in that directory.
NtfsRecordNameResult NtfsRecordName(NtfsAttrTable& table, const NtfsRecordNameRequest& request, int64_t parentHint);

// The name held by a $FILE_NAME value, cut to the bytes there are.
std::u16string NtfsFileNameText(std::span<const uint8_t> value);

}  // namespace zova
