/*
 * Turns raw row bytes into plain structs without keeping state: pointers handed back point into
 * the caller's bytes, so those must outlive them. RefsParseDirRow is the entry point for directory
 * rows; it tries the subdirectory, file and link decoders in turn. The file and link decoders
 * share RefsFileRecordInfo, and when sizes are wanted the path continues through
 * RefsFindDataAttribute and RefsAttrRowExtentTable to RefsAttrDataSize. Name records and extents
 * have their own decoders. The isVersion3 argument selects the offsets and must match the volume.
 */
#include "fs/refs/refs_rows.h"

#include <algorithm>

#include "base/endian.h"

namespace zova {
namespace {

// The last field read is the attributes at 0x40, ending at byte 68, so this minimum covers every
// load in RefsDirEntryInfo.
constexpr uint32_t kSubdirValueMin = 72;
constexpr uint32_t kSubdirIdV3 = 0x08;
constexpr uint32_t kSubdirSecondV3 = 0x00;
constexpr uint32_t kSubdirTimes = 0x10;
constexpr uint32_t kSubdirSize = 0x38;
constexpr uint32_t kSubdirAttributes = 0x40;
// The 4-byte key word plus one UTF-16 unit: an entry has a name of at least one unit.
constexpr uint32_t kEntryKeyMin = 6;
constexpr uint32_t kNameAt = 4;
constexpr uint32_t kFileValueMin = 36;
// The minimum ends with the last field read: 0x58 + 8 = 96 in version 3, 0x40 + 8 = 72 in version
// 1. A field added behind these needs a larger minimum.
constexpr uint32_t kFileRecordV3 = 96;
constexpr uint32_t kFileRecordV1 = 72;
constexpr uint32_t kRecAttributes = 0x20;
// The record's four FILETIMEs come before its attributes.
constexpr uint32_t kRefsTimeBlockBytes = kRecAttributes;
constexpr uint32_t kRecSizeAV3 = 0x30;
constexpr uint32_t kRecSizeAV1 = 0x40;
constexpr uint32_t kRecSizeBV3 = 0x58;
constexpr uint32_t kRecSizeBV1 = 0x30;
constexpr uint32_t kLinkKeyMin = 24;
constexpr uint32_t kSelfLinkKeyMin = 16;
// Name records.
constexpr uint32_t kNameKeyShort = 14;
constexpr uint32_t kNameKeyLong = 16;
constexpr uint16_t kNameAttrCompact = 0x39;
constexpr uint16_t kNameAttrFull = 0x38;
constexpr uint16_t kNameKeyHigh = 0x8000;
// 8 bytes before the record, 16 in the record before the name, and one unit: 8 + 16 + 2 = 26.
constexpr uint32_t kCompactValueMin = 26;
constexpr uint32_t kCompactRecordAt = 8;
constexpr uint32_t kCompactNameAt = 16;  // in the record
constexpr uint32_t kFullHeaderMin = 12;
constexpr uint32_t kFullIdV1 = 0x00;
constexpr uint32_t kFullIdV3 = 0x08;
constexpr uint32_t kFullNameLength = 0x48;
constexpr uint32_t kFullName = 0x52;
// The name starts at 0x52 = 82, so 84 leaves room for one unit.
constexpr uint32_t kFullRecordMin = 84;
// Attribute rows.
constexpr uint16_t kAttrData = 0x80;
constexpr uint16_t kAttrKind2 = 2;
constexpr uint32_t kAttrValueMin = 80;
constexpr uint32_t kFirstRowSkipValue = 40;
constexpr uint32_t kDataSizeAt16 = 16;
constexpr uint32_t kDataSizeAt20 = 20;
// Extent rows.
constexpr uint32_t kExtentValueMin = 24;
constexpr uint32_t kExtentValueV1 = 32;
constexpr uint32_t kExtentV1Tag = 0x08000000;
constexpr uint64_t kTop16 = 0xFFFF000000000000ull;
constexpr uint32_t kCompactFileCluster = 12;
constexpr uint32_t kCompactCount = 20;

// Schema kRefsSchemaDir110 passes both this test and IsDirSchema, so the schema alone does not
// tell a file table from a directory table; the key word of the row does.
bool IsFileSchema(uint32_t s) { return s == kRefsSchemaDir110 || s == kRefsSchemaFile180 || s == kRefsSchemaFile1C0; }
bool IsDirSchema(uint32_t s) {
  return s == kRefsSchemaDir110 || s == kRefsSchemaDir170 || s == kRefsSchemaDir190 || s == kRefsSchemaDir1D0;
}

// The rows of a node parsed from bytes, validated.
RefsRowRef NodeRow(const RefsNodeDesc& d, const uint8_t* data, int32_t i) {
  // An empty reference covers both a row that is not there and one that fails validation. Callers
  // skip it and go on, so one bad row does not hide those after it.
  const RefsRowRef r = RefsNodeRowAt(d, data, i);
  return r && RefsRowValid(r.row, r.space) ? r : RefsRowRef{};
}

}  // namespace

// A key too short for the word gives 0, which equals none of the key words in the header, so such
// a row matches no kind.
uint32_t RefsRowKeyWord(const uint8_t* row) {
  return RefsRowKeyLength(row) >= 4 ? LoadLe32(RefsRowKey(row)) : 0;
}

// Copies without a terminator and cuts to capacity. A key of 12 bytes gives (12 - 4) / 2 = 4
// units; an odd last byte is dropped.
int32_t RefsRowKeyName(const uint8_t* row, char16_t* buffer, int32_t capacity) {
  const uint32_t n = RefsRowKeyLength(row);
  if (!buffer || capacity <= 0 || n < kEntryKeyMin) return 0;
  const int32_t units = std::min<int32_t>(capacity, int32_t((n - kNameAt) / 2));
  const uint8_t* k = RefsRowKey(row) + kNameAt;
  for (int32_t i = 0; i < units; ++i) buffer[i] = char16_t(LoadLe16(k + 2 * i));
  return units;
}

bool RefsRowIsSelfLink(const uint8_t* row) {
  return RefsRowKeyLength(row) >= kSelfLinkKeyMin && RefsRowKeyWord(row) == kRefsKeySelfLink &&
         LoadLe32(RefsRowKey(row) + 4) == 0;
}

// On failure fixedArea is null, but valueLength still holds the row's value length, so only the
// result says whether the row matched.
bool RefsRowDirectoryTable(const uint8_t* row, const uint8_t*& fixedArea, uint32_t& valueLength) {
  fixedArea = nullptr;
  valueLength = RefsRowValueLength(row);
  if (RefsRowKeyWord(row) != kRefsKeyDirDescriptor || valueLength == 0) return false;
  uint32_t schema = 0;
  uint16_t fixed = 0;
  const uint16_t root = RefsParseNodeRoot(RefsRowValue(row), valueLength, schema, fixed);
  // Both offsets count from the start of the value and the fixed area lies between them; fixed >=
  // root would leave it empty or negative in length.
  if (root == 0 || !IsDirSchema(schema) || fixed >= root) return false;
  fixedArea = RefsRowValue(row) + fixed;
  return true;
}

// Makes the same checks as RefsRowDirectoryTable and also asks for 0x20 bytes of fixed area,
// enough for four 8-byte times.
const uint8_t* RefsSelfRecordTimes(const uint8_t* row) {
  const uint32_t valueLength = RefsRowValueLength(row);
  if (RefsRowKeyWord(row) != kRefsKeyDirDescriptor || valueLength == 0) return nullptr;
  uint32_t schema = 0;
  uint16_t fixed = 0;
  const uint16_t root = RefsParseNodeRoot(RefsRowValue(row), valueLength, schema, fixed);
  if (root == 0 || !IsDirSchema(schema) || fixed >= root || uint32_t(root - fixed) < kRefsTimeBlockBytes)
    return nullptr;
  return RefsRowValue(row) + fixed;
}

// The record is the fixed area in front of the embedded table's root. On failure out stays zeroed,
// as it is filled only after all checks have passed.
bool RefsFileRecordInfo(bool isVersion3, const uint8_t* value, uint32_t length, RefsFileRecord& out) {
  out = RefsFileRecord{};
  if (!value || length < kFileValueMin) return false;
  uint32_t schema = 0;
  uint16_t fixed = 0;
  const uint16_t root = RefsParseNodeRoot(value, length, schema, fixed);
  const uint32_t need = isVersion3 ? kFileRecordV3 : kFileRecordV1;
  // root - fixed is the room for the record. With fixed at 8 and root at 100 that is 92 bytes:
  // enough for version 1 (72), too short for version 3 (96).
  if (root == 0 || !IsFileSchema(schema) || fixed >= root || uint32_t(root - fixed) < need) return false;
  const uint8_t* rec = value + fixed;
  out.schema = schema;
  out.attributes = LoadLe32(rec + kRecAttributes);
  out.sizeA = LoadLe64(rec + (isVersion3 ? kRecSizeAV3 : kRecSizeAV1));
  out.sizeB = LoadLe64(rec + (isVersion3 ? kRecSizeBV3 : kRecSizeBV1));
  return true;
}

// An entry with object id 0 returns false with out already filled, so callers must go by the
// result. timeBlock points into the row.
bool RefsDirEntryInfo(bool isVersion3, const uint8_t* row, RefsDirRow& out) {
  out = RefsDirRow{};
  if (RefsRowKeyLength(row) < kEntryKeyMin || RefsRowKeyWord(row) != kRefsKeySubdir ||
      RefsRowValueLength(row) < kSubdirValueMin)
    return false;
  const uint8_t* v = RefsRowValue(row);
  // The constants carry the version 3 meaning; version 1 stores the same two ids in the opposite
  // order, hence the swap below.
  const uint64_t first = LoadLe64(v + kSubdirSecondV3);
  const uint64_t second = LoadLe64(v + kSubdirIdV3);
  out.objectId = isVersion3 ? second : first;
  out.secondId = isVersion3 ? first : second;
  out.timeBlock = v + kSubdirTimes;
  out.sizeA = LoadLe64(v + kSubdirSize);
  out.attributes = LoadLe32(v + kSubdirAttributes);
  // The flag only clears usable; the row still counts as an entry and can be listed.
  out.usable = (out.attributes & kRefsAttrNoOpen) == 0;
  out.isSubdirectory = true;
  return out.objectId != 0;
}

// Leaves objectId 0 and timeBlock null: a file row's value is an embedded file table, from which
// only the attributes and two sizes are taken here.
bool RefsFileEntryInfo(bool isVersion3, const uint8_t* row, RefsDirRow& out) {
  out = RefsDirRow{};
  if (RefsRowKeyLength(row) < kEntryKeyMin || RefsRowKeyWord(row) != kRefsKeyFile) return false;
  RefsFileRecord rec;
  if (!RefsFileRecordInfo(isVersion3, RefsRowValue(row), RefsRowValueLength(row), rec)) return false;
  out.attributes = rec.attributes;
  out.sizeA = rec.sizeA;
  out.sizeB = rec.sizeB;
  out.usable = true;
  return true;
}

// The key holds the key word, a zero word and two ids at 8 and 16, 24 bytes in all. It has no
// name, which is why RefsParseDirRow reports 0 units for it.
bool RefsLinkEntryInfo(bool isVersion3, const uint8_t* row, RefsDirRow& out) {
  out = RefsDirRow{};
  const uint8_t* k = RefsRowKey(row);
  if (RefsRowKeyLength(row) < kLinkKeyMin || RefsRowKeyWord(row) != kRefsKeyLink || LoadLe32(k + 4) != 0)
    return false;
  RefsFileRecord rec;
  if (!RefsFileRecordInfo(isVersion3, RefsRowValue(row), RefsRowValueLength(row), rec)) return false;
  out.linkIdA = LoadLe64(k + 8);
  out.linkIdB = LoadLe64(k + 16);
  out.attributes = rec.attributes;
  out.sizeA = rec.sizeA;
  out.sizeB = rec.sizeB;
  out.usable = true;
  out.isLink = true;
  return true;
}

int32_t RefsParseDirRow(bool isVersion3, const uint8_t* row, char16_t* nameBuffer, int32_t nameCapacity,
                        bool wantSizes, RefsDirRow& out) {
  bool named = true;
  // The decoders ask for different key words, so at most one accepts a row. Each clears out first,
  // so nothing from a refused attempt leaks into the next.
  if (!RefsDirEntryInfo(isVersion3, row, out) && !RefsFileEntryInfo(isVersion3, row, out)) {
    if (!RefsLinkEntryInfo(isVersion3, row, out)) {
      out = RefsDirRow{};
      return -1;
    }
    named = false;
  }
  const int32_t units = named ? RefsRowKeyName(row, nameBuffer, nameCapacity) : 0;
  // A subdirectory's value is a flat structure, not a file table, so there is no data attribute to
  // search.
  if (out.isSubdirectory || !wantSizes) return units;
  RefsDataAttr attr;
  // The search also succeeds when it has found just a child to go on in; index is then -1 and
  // fileSize stays 0.
  if (RefsFindDataAttribute(isVersion3, RefsRowValue(row), RefsRowValueLength(row), attr) && attr.index >= 0 &&
      attr.extentRows > 0)
    out.fileSize = RefsAttrDataSize(attr.fileSchema, attr.fixedLength, attr.fixedArea);
  return units;
}

// The first key word must repeat the value length and the second must be 0, which sorts out
// ordinary directory rows early. The result points into the row, and length counts from the
// record, not from the value.
const uint8_t* RefsRowNameRecord(bool isVersion3, const uint8_t* row, uint32_t& length, bool& isCompact) {
  length = 0;
  isCompact = false;
  const uint32_t n = RefsRowKeyLength(row);
  if (n < kNameKeyShort) return nullptr;
  const uint8_t* k = RefsRowKey(row);
  const uint32_t valueLength = RefsRowValueLength(row);
  if (LoadLe32(k) != valueLength || LoadLe32(k + 4) != 0) return nullptr;
  const uint8_t* v = RefsRowValue(row);
  if (LoadLe16(k + 8) == kAttrKind2 && LoadLe16(k + 10) == kNameKeyHigh && LoadLe16(k + 12) == kNameAttrCompact) {
    // A key of the compact form with an unfit value ends here; the full form is not tried, since
    // its key differs.
    if (valueLength < kCompactValueMin || LoadLe64(v + kCompactRecordAt) < kRefsFirstObjectId) return nullptr;
    isCompact = true;
    length = valueLength - kCompactRecordAt;
    return v + kCompactRecordAt;
  }
  // The full form has two keys: one of 16 bytes or more with 1, 0x8000 and 0x38 as separate words,
  // and one of exactly 14 bytes with 0x38 as a 32-bit value.
  const bool full = (n >= kNameKeyLong && LoadLe16(k + 8) == 1 && LoadLe16(k + 10) == kNameKeyHigh &&
                     LoadLe16(k + 12) == kNameAttrFull) ||
                    (n == kNameKeyShort && LoadLe32(k + 8) == kNameAttrFull && LoadLe16(k + 12) == 0);
  if (!full || valueLength < kFullHeaderMin || LoadLe32(v) != 0) return nullptr;
  // The value itself says where its record starts, so the offset is checked against the 12-byte
  // header and the value's end before use.
  const uint32_t at = LoadLe16(v + 8);
  if (at < kFullHeaderMin || at >= valueLength) return nullptr;
  const uint8_t* rec = v + at;
  const uint32_t size = valueLength - at;
  if (size < kFullRecordMin) return nullptr;
  const uint32_t units = rec[kFullNameLength];
  // A name of 3 units needs 0x52 + 6 = 88 bytes; a record that states more than it holds is
  // refused rather than cut.
  if (units == 0 || size < kFullName + 2 * units) return nullptr;
  if (LoadLe64(rec + (isVersion3 ? kFullIdV3 : kFullIdV1)) < kRefsFirstObjectId) return nullptr;
  length = size;
  return rec;
}

// The buffer takes no capacity, so it must have room for kRefsNameUnits units, and no terminator
// is written. Lengths are checked again because a record may come from elsewhere than
// RefsRowNameRecord. With a null buffer the id and count are still returned.
int32_t RefsNameRecordName(bool isVersion3, bool isCompact, char16_t* buffer, uint64_t& id, uint32_t length,
                           const uint8_t* record) {
  id = 0;
  if (!record) return 0;
  uint32_t at = 0;
  uint32_t units = 0;
  if (isCompact) {
    if (length < kCompactNameAt) return 0;
    id = LoadLe64(record);
    at = kCompactNameAt;
    // The compact form stores no name length; the name fills the rest of the record. 592 bytes
    // give (592 - 16) / 2 = 288 units, then cut to 255.
    units = (length - at) / 2;
  } else {
    if (length < kFullRecordMin) return 0;
    id = LoadLe64(record + (isVersion3 ? kFullIdV3 : kFullIdV1));
    at = kFullName;
    units = std::min<uint32_t>(record[kFullNameLength], (length - at) / 2);
  }
  units = std::min<uint32_t>(units, kRefsNameUnits);
  if (buffer)
    for (uint32_t i = 0; i < units; ++i) buffer[i] = char16_t(LoadLe16(record + at + 2 * i));
  return int32_t(units);
}

// Null has two meanings: with child set, the search can go on in that child page; with child 0
// there is nothing to follow. schema is filled as soon as the node parses, so it is known even for
// refused tables.
const uint8_t* RefsNodeFindNameRecord(bool isVersion3, const uint8_t* data, uint32_t headerLength,
                                      uint32_t& length, bool& isCompact, uint64_t& child, uint32_t& schema,
                                      uint32_t available) {
  length = 0;
  isCompact = false;
  child = 0;
  schema = 0;
  RefsNodeDesc d;
  uint16_t fixed = 0;
  if (!RefsParseNode(data, headerLength, available, fixed, d, isVersion3)) return nullptr;
  schema = d.schema;
  // Schema 0 is let through as well as the directory schemas.
  if (d.schema != 0 && !IsDirSchema(d.schema)) return nullptr;
  if (d.level > 1) return nullptr;
  for (int32_t i = 0; i < d.rowCount; ++i) {
    const RefsRowRef r = NodeRow(d, data, i);
    if (!r) continue;
    if (d.level == 1) {
      child = RefsRowChildLcn(r.row);
      if (child != 0) return nullptr;
      continue;
    }
    if (const uint8_t* rec = RefsRowNameRecord(isVersion3, r.row, length, isCompact)) return rec;
  }
  return nullptr;
}

// The attribute's value is itself a node, the extent table. Its fixed area is returned and its row
// count read from the node; both outputs are 0 whenever the result is null.
const uint8_t* RefsAttrRowExtentTable(bool isVersion3, const uint8_t* row, int32_t& rowCount, uint32_t& length) {
  rowCount = 0;
  length = 0;
  const uint32_t n = RefsRowKeyLength(row);
  const uint8_t* k = RefsRowKey(row);
  // As with names, there is a long key with separate words and a short one with a 32-bit type.
  const bool data = (n >= kNameKeyLong && LoadLe16(k + 8) == kAttrKind2 && LoadLe16(k + 10) == kNameKeyHigh &&
                     LoadLe16(k + 12) == kAttrData) ||
                    (n >= kNameKeyShort && LoadLe32(k + 8) == kAttrData && LoadLe16(k + 12) == 0);
  const uint32_t valueLength = RefsRowValueLength(row);
  if (!data || valueLength < kAttrValueMin) return nullptr;
  const uint8_t* v = RefsRowValue(row);
  uint32_t schema = 0;
  uint16_t fixed = 0;
  const uint16_t root = RefsParseNodeRoot(v, valueLength, schema, fixed);
  if (root == 0 || (schema != kRefsSchemaExtent120 && schema != kRefsSchemaExtent1A0) || fixed >= root)
    return nullptr;
  RefsNodeDesc d;
  uint16_t unused = 0;
  if (!RefsParseNode(v, 0, valueLength, unused, d, isVersion3)) return nullptr;
  rowCount = d.rowCount;
  length = root - fixed;
  return v + fixed;
}

// The size sits at 16 or 20 depending on the schema or the area's first two words. An area of 28
// bytes just holds a size at 20; a shorter one gives 0.
uint64_t RefsAttrDataSize(uint32_t fileSchema, uint32_t length, const uint8_t* fixedArea) {
  if (!fixedArea) return 0;
  const bool at16 = fileSchema == kRefsSchemaFile1C0 ||
                    (length >= 8 && LoadLe32(fixedArea) == 0 && LoadLe32(fixedArea + 4) == kFirstRowSkipValue);
  const uint32_t at = at16 ? kDataSizeAt16 : kDataSizeAt20;
  return length >= at + 8 ? LoadLe64(fixedArea + at) : 0;
}

// True means either the attribute itself (index set) or, for an inner node, a child page to search
// next (index -1, child set). The caller has to tell them apart.
bool RefsFindDataAttribute(bool isVersion3, const uint8_t* data, uint32_t available, RefsDataAttr& out) {
  out = RefsDataAttr{};
  RefsNodeDesc d;
  uint16_t fixed = 0;
  if (!RefsParseNode(data, 0, available, fixed, d, isVersion3) || !IsFileSchema(d.schema)) return false;
  out.fileSchema = d.schema;
  for (int32_t i = 0; i < d.rowCount; ++i) {
    const RefsRowRef r = NodeRow(d, data, i);
    if (!r) continue;
    if (d.level != 0) {
      out.child = RefsRowChildLcn(r.row);
      if (out.child != 0) return true;
      continue;
    }
    // In a version 3 table of this schema the first row is considered only if its key has 16 bytes
    // or more and its value is not 40 bytes long.
    if (i == 0 && isVersion3 && d.schema == kRefsSchemaFile1C0 &&
        !(RefsRowKeyLength(r.row) >= kNameKeyLong && RefsRowValueLength(r.row) != kFirstRowSkipValue))
      continue;
    const uint8_t* area = RefsAttrRowExtentTable(isVersion3, r.row, out.extentRows, out.fixedLength);
    if (!area) continue;
    out.index = i;
    out.fixedArea = area;
    uint64_t child = 0;
    // The result is ignored on purpose of the format: an extent table without extents still
    // belongs to a data attribute, with firstCluster 0.
    RefsExtentTableFirst(isVersion3, RefsRowValue(r.row), RefsRowValueLength(r.row), out.firstCluster, child);
    if (out.firstCluster == 0) out.firstCluster = child;
    return true;
  }
  return false;
}

bool RefsExtentTableFirst(bool isVersion3, const uint8_t* value, uint32_t length, uint64_t& firstCluster,
                          uint64_t& child) {
  firstCluster = 0;
  child = 0;
  RefsNodeDesc d;
  uint16_t fixed = 0;
  if (!RefsParseNode(value, 0, length, fixed, d, isVersion3)) return false;
  for (int32_t i = 0; i < d.rowCount; ++i) {
    // Takes the row without NodeRow's validation, because a compact extent is not laid out as key
    // and value and has to be recognised before RefsRowValid is asked.
    const RefsRowRef r = RefsNodeRowAt(d, value, i);
    if (!r) continue;
    RefsExtent e;
    if (d.level == 0 && RefsCompactExtent(r.row, r.space, e)) {
      firstCluster = e.deviceCluster;
      return true;
    }
    if (!RefsRowValid(r.row, r.space)) continue;
    if (d.level != 0) {
      child = RefsRowChildLcn(r.row);
      // In an inner node the first valid row decides; a child of 0 there fails without trying
      // later rows.
      return child != 0;
    }
    if (RefsRegularExtent(isVersion3, r.row, e)) {
      firstCluster = e.deviceCluster;
      return true;
    }
  }
  return false;
}

// Leaves out untouched on failure. The last field, the count, ends at byte 24 of the row.
bool RefsCompactExtent(const uint8_t* row, uint32_t space, RefsExtent& out) {
  uint16_t flags = 0;
  if (!RefsRowIsCompactExtent(row, space, flags)) return false;
  out.deviceCluster = LoadLe64(row);
  out.fileCluster = LoadLe64(row + kCompactFileCluster);
  out.count = LoadLe32(row + kCompactCount);
  return true;
}

bool RefsRegularExtent(bool isVersion3, const uint8_t* row, RefsExtent& out) {
  const uint32_t n = RefsRowValueLength(row);
  if (n < kExtentValueMin) return false;
  const uint8_t* v = RefsRowValue(row);
  // Version 1 accepts exactly 32 bytes with the tag and a zero word at the end; version 3 accepts
  // 24 bytes or more and does not look behind the third field.
  if (!isVersion3 && (n != kExtentValueV1 || LoadLe32(v + 0x18) != kExtentV1Tag || LoadLe32(v + 0x1C) != 0))
    return false;
  out.fileCluster = LoadLe64(v);
  out.count = LoadLe64(v + 8);
  out.deviceCluster = LoadLe64(v + 0x10);
  // One test of the OR covers all three values: any of them at or above 2^48 refuses the row. out
  // has been written by then, so it counts only when the result is true.
  return ((out.fileCluster | out.count | out.deviceCluster) & kTop16) == 0;
}

}  // namespace zova
