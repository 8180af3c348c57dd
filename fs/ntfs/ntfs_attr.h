#pragma once
// Attribute records inside FILE records: their layout, the plausibility
// check every walk applies, the predicates that name the attributes the
// system looks for, and the fields an attribute table keeps of a header.
// An attribute is given as the span of its bytes (its length, or what is
// left of the record); nothing outside the span is read.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/endian.h"

namespace zova {

// Attribute types.
constexpr uint32_t kNtfsAttrStandardInfo = 0x10;
constexpr uint32_t kNtfsAttrAttributeList = 0x20;
constexpr uint32_t kNtfsAttrFileName = 0x30;
constexpr uint32_t kNtfsAttrVolumeName = 0x60;
constexpr uint32_t kNtfsAttrData = 0x80;
constexpr uint32_t kNtfsAttrIndexRoot = 0x90;
constexpr uint32_t kNtfsAttrIndexAllocation = 0xA0;
constexpr uint32_t kNtfsAttrBitmap = 0xB0;
constexpr uint32_t kNtfsAttrLoggedUtility = 0x100;
constexpr uint32_t kNtfsAttrEnd = 0xFFFFFFFF;

// Common header.
constexpr size_t kNtfsAttrTypeAt = 0;
constexpr size_t kNtfsAttrLengthAt = 4;
constexpr size_t kNtfsAttrNonResidentAt = 8;
constexpr size_t kNtfsAttrNameLengthAt = 9;
constexpr size_t kNtfsAttrNameOffsetAt = 10;
constexpr size_t kNtfsAttrFlagsAt = 12;
constexpr size_t kNtfsAttrIdAt = 14;
// Resident header.
constexpr size_t kNtfsAttrValueLengthAt = 16;
constexpr size_t kNtfsAttrValueOffsetAt = 20;
constexpr size_t kNtfsAttrIndexedAt = 22;
// Non-resident header.
constexpr size_t kNtfsAttrLowestVcnAt = 16;
constexpr size_t kNtfsAttrHighestVcnAt = 24;
constexpr size_t kNtfsAttrRunsOffsetAt = 32;
constexpr size_t kNtfsAttrCompressionUnitAt = 34;
constexpr size_t kNtfsAttrAllocatedSizeAt = 40;
constexpr size_t kNtfsAttrDataSizeAt = 48;
constexpr size_t kNtfsAttrInitializedSizeAt = 56;

constexpr uint32_t kNtfsResidentHeaderBytes = 24;
constexpr uint32_t kNtfsNonResidentHeaderBytes = 64;
constexpr uint32_t kNtfsCompressedHeaderBytes = 72;

// Attribute flags.
constexpr uint16_t kNtfsAttrCompressed = 0x0001;
constexpr uint16_t kNtfsAttrEncrypted = 0x4000;
constexpr uint16_t kNtfsAttrSparse = 0x8000;

// $FILE_NAME value.
constexpr size_t kNtfsFileNameParentAt = 0;
constexpr size_t kNtfsFileNameLengthAt = 64;
constexpr size_t kNtfsFileNameSpaceAt = 65;
constexpr size_t kNtfsFileNameTextAt = 66;
constexpr uint32_t kNtfsFileNameMinValue = 68;  // a value shorter than this holds no name

constexpr std::u16string_view kNtfsNameI30 = u"$I30";
constexpr std::u16string_view kNtfsNameEfs = u"$EFS";

// Field reads; the span holds at least the header the field belongs to.
inline uint32_t NtfsAttrType(std::span<const uint8_t> a) { return LoadLe32(a.data() + kNtfsAttrTypeAt); }
inline uint32_t NtfsAttrLength(std::span<const uint8_t> a) { return LoadLe32(a.data() + kNtfsAttrLengthAt); }
inline bool NtfsAttrIsNonResident(std::span<const uint8_t> a) { return a[kNtfsAttrNonResidentAt] & 1; }
inline uint8_t NtfsAttrNameLength(std::span<const uint8_t> a) { return a[kNtfsAttrNameLengthAt]; }
inline uint16_t NtfsAttrFlags(std::span<const uint8_t> a) { return LoadLe16(a.data() + kNtfsAttrFlagsAt); }
inline uint32_t NtfsAttrValueLength(std::span<const uint8_t> a) { return LoadLe32(a.data() + kNtfsAttrValueLengthAt); }
inline uint16_t NtfsAttrValueOffset(std::span<const uint8_t> a) { return LoadLe16(a.data() + kNtfsAttrValueOffsetAt); }
inline int64_t NtfsAttrLowestVcn(std::span<const uint8_t> a) {
  return int64_t(LoadLe64(a.data() + kNtfsAttrLowestVcnAt));
}
inline int64_t NtfsAttrHighestVcn(std::span<const uint8_t> a) {
  return int64_t(LoadLe64(a.data() + kNtfsAttrHighestVcnAt));
}
inline uint16_t NtfsAttrRunsOffset(std::span<const uint8_t> a) { return LoadLe16(a.data() + kNtfsAttrRunsOffsetAt); }

// True for a plausible header: everything it points at lies inside its
// length, and its length inside the span.
bool NtfsAttrHeaderValid(std::span<const uint8_t> attr);

// The value of a resident attribute whose header is valid.
std::span<const uint8_t> NtfsAttrValue(std::span<const uint8_t> attr);
// The mapping pairs of a non-resident attribute whose header is valid
// (from their offset to the attribute's end).
std::span<const uint8_t> NtfsAttrRuns(std::span<const uint8_t> attr);

// The attribute's name, copied; empty when unnamed.
std::u16string NtfsAttrName(std::span<const uint8_t> attr);
bool NtfsAttrNameIs(std::span<const uint8_t> attr, std::u16string_view name);

// Valid header with this type and this name (empty: unnamed).
bool NtfsAttrIs(std::span<const uint8_t> attr, uint32_t type, std::u16string_view name);

bool NtfsIsStdInfoAttr(std::span<const uint8_t> attr);
bool NtfsIsAttrListAttr(std::span<const uint8_t> attr);
bool NtfsIsFileNameAttr(std::span<const uint8_t> attr);  // resident, with a name that fits
bool NtfsIsDataAttr(std::span<const uint8_t> attr);      // unnamed $DATA
bool NtfsIsI30Root(std::span<const uint8_t> attr);
bool NtfsIsI30Allocation(std::span<const uint8_t> attr);
bool NtfsIsNamedDataAttr(std::span<const uint8_t> attr);
bool NtfsIsEfsAttr(std::span<const uint8_t> attr);

// The data size (the value length when resident; a negative stored size
// counts as 0) and the clusters the segment's VCN range spans (0 when
// resident).
int64_t NtfsAttrSizes(std::span<const uint8_t> attr, int64_t& clusters);
bool NtfsAttrIsFirstSegment(std::span<const uint8_t> attr);

// Code unit by code unit as unsigned numbers, then the shorter first; no
// case folding. -1, 0 or 1.
int Utf16NameCompare(std::u16string_view a, std::u16string_view b);

// What an attribute table keeps of a header. For a resident attribute the
// VCN range is 0..-1 and the allocated size the room its value has.
struct NtfsAttrHeaderFields {
  uint32_t type = 0;
  uint16_t attrId = 0;
  bool nonResident = false;
  uint16_t flags = 0;
  int64_t dataSize = 0;
  int64_t allocatedSize = 0;
  int64_t initializedSize = 0;
  uint16_t indexed = 0;          // resident only
  uint16_t compressionUnit = 0;  // non-resident only; kept, not used for reading
  int64_t lowestVcn = 0;
  int64_t highestVcn = -1;
  uint16_t valueOffset = 0;  // resident only
};

// The fields of a valid header; a highest VCN below the lowest is repaired
// (to the lowest when there is data, else to lowest - 1).
NtfsAttrHeaderFields NtfsParseAttrHeader(std::span<const uint8_t> attr);

}  // namespace zova
