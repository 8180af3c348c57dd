#pragma once
// The multi-sector records of NTFS ("FILE" MFT records and "INDX" index
// blocks): header layout and the header fields every reader of a record
// needs. Offsets are bytes from the record start, values little-endian.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/endian.h"

namespace zova {

constexpr uint32_t kNtfsSigFile = 0x454C4946;  // "FILE"
constexpr uint32_t kNtfsSigIndx = 0x58444E49;  // "INDX"
constexpr uint32_t kNtfsSigBaad = 0x44414142;  // "BAAD": a record the disk reported bad

// Update sequences protect 512-byte strides whatever the sector size.
constexpr uint32_t kNtfsStride = 512;
constexpr uint32_t kNtfsMaxRecordSize = 65536;

// Multi-sector header.
constexpr size_t kNtfsUsaOffset = 4;
constexpr size_t kNtfsUsaCount = 6;

// FILE record header.
constexpr size_t kNtfsFileSequence = 16;
constexpr size_t kNtfsFileLinkCount = 18;
constexpr size_t kNtfsFileFirstAttr = 20;
constexpr size_t kNtfsFileFlags = 22;
constexpr size_t kNtfsFileBytesInUse = 24;
constexpr size_t kNtfsFileBytesAllocated = 28;
constexpr size_t kNtfsFileBaseRef = 32;
constexpr size_t kNtfsFileBaseSequence = 38;
constexpr size_t kNtfsFileOwnNumber = 44;
// The own record number is there only in headers whose update sequence
// starts at or after this offset.
constexpr uint16_t kNtfsLongHeaderUsa = 48;
constexpr size_t kNtfsFileHeaderBytes = 48;

// File references: the record number in the low 48 bits, its sequence above.
constexpr uint64_t kNtfsRecordNumberMask = 0xFFFFFFFFFFFFull;
constexpr uint64_t NtfsFileRef(uint64_t record, uint16_t sequence) { return record | uint64_t(sequence) << 48; }

constexpr uint16_t kNtfsRecordInUse = 0x0001;
constexpr uint16_t kNtfsRecordDirectory = 0x0002;

// INDX block: the index header follows the multi-sector header.
constexpr size_t kNtfsIndxVcn = 16;
constexpr size_t kNtfsIndxHeader = 24;
constexpr size_t kNtfsIndxIndexLength = 28;
constexpr size_t kNtfsIndxAllocated = 32;

inline uint32_t NtfsRecordSignature(std::span<const uint8_t> r) { return r.size() >= 4 ? LoadLe32(r.data()) : 0; }
inline uint16_t NtfsRecordFlags(std::span<const uint8_t> r) { return LoadLe16(r.data() + kNtfsFileFlags); }
inline bool NtfsRecordIsInUse(std::span<const uint8_t> r) { return NtfsRecordFlags(r) & kNtfsRecordInUse; }
inline uint16_t NtfsRecordSequenceField(std::span<const uint8_t> r) { return LoadLe16(r.data() + kNtfsFileSequence); }
// The base record's number (48 bits) and sequence; 0 in a base record.
inline uint64_t NtfsRecordBaseRef(std::span<const uint8_t> r) { return LoadLe64(r.data() + kNtfsFileBaseRef); }
inline bool NtfsRecordIsBase(std::span<const uint8_t> r) {
  return LoadLe32(r.data() + kNtfsFileBaseRef) == 0 && LoadLe16(r.data() + kNtfsFileBaseSequence) == 0;
}
// The header's own record number, -1 for the short header that has none.
int64_t NtfsRecordOwnNumber(std::span<const uint8_t> r);

// The sequence number that references to this record carry: a record freed
// has already been given the next number.
uint16_t NtfsReferenceSequence(std::span<const uint8_t> r);

}  // namespace zova
