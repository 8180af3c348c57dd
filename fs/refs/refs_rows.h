#pragma once
// Decoding the rows of ReFS directory and file tables: directory entries,
// file records in embedded file tables, link rows, name records (a table's
// own id and name), the data attribute with its extent table, and extent
// rows in their regular and compact forms. Pure decoders over row bytes.
#include <cstdint>

#include "fs/refs/refs_page.h"

namespace zova {

constexpr uint32_t kRefsKeySubdir = 0x00020030;
constexpr uint32_t kRefsKeyFile = 0x00010030;
constexpr uint32_t kRefsKeyLink = 0x80000040;
constexpr uint32_t kRefsKeySelfLink = 0x80000020;
constexpr uint32_t kRefsKeyDirDescriptor = 0x00000010;
constexpr uint32_t kRefsAttrNoOpen = 0x10000000;
constexpr int32_t kRefsNameUnits = 255;

// What a directory entry says; ids and sizes 0 when absent.
struct RefsDirRow {
  bool isSubdirectory = false;
  bool usable = false;
  bool isLink = false;
  uint64_t objectId = 0;
  uint64_t secondId = 0;
  uint64_t linkIdA = 0;
  uint64_t linkIdB = 0;
  uint64_t sizeA = 0;
  uint64_t sizeB = 0;
  uint64_t fileSize = 0;
  uint32_t attributes = 0;
  const uint8_t* timeBlock = nullptr;
};

// A file record in the fixed area of an embedded file table.
struct RefsFileRecord {
  uint32_t attributes = 0;
  uint64_t sizeA = 0;
  uint64_t sizeB = 0;
  uint32_t schema = 0;
};

// The data attribute of a file table, or the child to search on in.
struct RefsDataAttr {
  int32_t index = -1;  // row of the data attribute; -1 none
  const uint8_t* fixedArea = nullptr;
  uint32_t fixedLength = 0;
  int32_t extentRows = 0;
  uint64_t child = 0;         // inner node: the first child reference
  uint64_t firstCluster = 0;  // the extent table's first device cluster or child
  uint32_t fileSchema = 0;
};

// A compact or regular extent row.
struct RefsExtent {
  uint64_t fileCluster = 0;
  uint64_t deviceCluster = 0;
  uint64_t count = 0;
};

uint32_t RefsRowKeyWord(const uint8_t* row);
int32_t RefsRowKeyName(const uint8_t* row, char16_t* buffer, int32_t capacity);
bool RefsRowIsSelfLink(const uint8_t* row);
// A directory descriptor: the value is a table of a directory schema; its
// fixed area and the value length are returned.
bool RefsRowDirectoryTable(const uint8_t* row, const uint8_t*& fixedArea, uint32_t& valueLength);
// The time block (creation, modification, change, access) at the start of a
// directory descriptor's fixed area, laid out as a file record's; null when
// the row is none or its fixed area is too short.
const uint8_t* RefsSelfRecordTimes(const uint8_t* row);
bool RefsFileRecordInfo(bool isVersion3, const uint8_t* value, uint32_t length, RefsFileRecord& out);
bool RefsDirEntryInfo(bool isVersion3, const uint8_t* row, RefsDirRow& out);
bool RefsFileEntryInfo(bool isVersion3, const uint8_t* row, RefsDirRow& out);
bool RefsLinkEntryInfo(bool isVersion3, const uint8_t* row, RefsDirRow& out);
// Units of the name copied, -1 when the row is no entry. nameBuffer may be
// null (no name wanted); wantSizes searches the file table's data size.
int32_t RefsParseDirRow(bool isVersion3, const uint8_t* row, char16_t* nameBuffer, int32_t nameCapacity,
                        bool wantSizes, RefsDirRow& out);

// A name record in the row, or null; length is the record's bytes.
const uint8_t* RefsRowNameRecord(bool isVersion3, const uint8_t* row, uint32_t& length, bool& isCompact);
int32_t RefsNameRecordName(bool isVersion3, bool isCompact, char16_t* buffer, uint64_t& id, uint32_t length,
                           const uint8_t* record);
// The first name record of a leaf (or the first child of a level-1 node) of
// a directory-like table; null for deeper nodes and other tables.
const uint8_t* RefsNodeFindNameRecord(bool isVersion3, const uint8_t* data, uint32_t headerLength,
                                      uint32_t& length, bool& isCompact, uint64_t& child, uint32_t& schema,
                                      uint32_t available);

// The extent table's fixed area of a data attribute row, or null.
const uint8_t* RefsAttrRowExtentTable(bool isVersion3, const uint8_t* row, int32_t& rowCount, uint32_t& length);
uint64_t RefsAttrDataSize(uint32_t fileSchema, uint32_t length, const uint8_t* fixedArea);
// The data attribute of a file table node in data (header length 0).
bool RefsFindDataAttribute(bool isVersion3, const uint8_t* data, uint32_t available, RefsDataAttr& out);
// First extent of an extent table (an attribute row's value): a device
// cluster or, for an inner node, a child reference.
bool RefsExtentTableFirst(bool isVersion3, const uint8_t* value, uint32_t length, uint64_t& firstCluster,
                          uint64_t& child);

bool RefsCompactExtent(const uint8_t* row, uint32_t space, RefsExtent& out);
bool RefsRegularExtent(bool isVersion3, const uint8_t* row, RefsExtent& out);

}  // namespace zova
