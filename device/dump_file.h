#pragma once
// The dump container of rollback data, saved changes and device I/O logs:
// a 40-byte header (an earlier form has 52 bytes), then records of a
// 32-byte header and their data, closed by the record count and a CRC-32
// over all record headers and data written into the header last. A file
// whose count is still 0 was never closed. All numbers little-endian.
//
// Offsets of the header: 0 magic, 4 version, 8 total sectors, 16 identity
// (CRC-32 of the device's description), 20 flags, 24 reserved, 28 bytes
// per sector, 32 record count, 36 CRC. The 52-byte form (version 1 with
// bytes per sector and count both 0) has the fields from 20 on 12 bytes
// later. Version 2 follows the header with a block of its own size and CRC.
// Version 0 has fixed 524-byte records of one sector each.
#include <array>
#include <cstdint>
#include <span>

namespace zova {

constexpr uint32_t kDumpMagic = 0x504B4244;   // "DBKP"
constexpr uint32_t kIoLogMagic = 0x49474F4C;  // "LOGI"
constexpr uint32_t kDumpVersion = 1;          // written; 0 and 2 are read too
constexpr uint32_t kDumpHeaderBytes = 40;
constexpr uint32_t kDumpLongHeaderBytes = 52;
constexpr uint32_t kDumpRecordHeaderBytes = 32;
constexpr uint32_t kDumpFlagChanges = 0x8;     // the records hold changed contents, not rollback data
constexpr uint32_t kDumpFlagIdentity = 0x100;  // the identity field is valid
constexpr uint32_t kDumpRecordUnconfirmed = 0x3;
constexpr uint32_t kDumpRecordReadError = 0x4;  // the data is what a failed read returned
constexpr uint32_t kDumpRecordChanges = 0x8;
// Version 2: an 88-byte extension whose first field is the size of the
// whole header block, kept within these bounds.
constexpr uint32_t kDumpV2ExtensionBytes = 88;
constexpr uint32_t kDumpV2MinBlockBytes = 128;
constexpr uint32_t kDumpV2MaxBlockBytes = 1048576;
// Version 0: {unused 4, sector 8, data 512}, or in the oldest form (magic 0)
// {sector 8, partition table 64, unused 452}.
constexpr uint32_t kDumpV0RecordBytes = 524;
constexpr uint32_t kDumpV0SectorBytes = 512;

struct DumpFileHeader {
  uint32_t magic = kDumpMagic;
  uint32_t version = kDumpVersion;
  uint64_t totalSectors = 0;  // 0: not given
  uint32_t identity = 0;
  uint32_t flags = 0;
  uint32_t bytesPerSector = 0;
  uint32_t recordCount = 0;
  uint32_t crc = 0;
};

// The 40 bytes of a header as written.
std::array<uint8_t, kDumpHeaderBytes> DumpHeaderBytes(const DumpFileHeader& header);
// How many bytes the header at the start of a file takes: 52 for the
// earlier form, else 40. first holds the first 40 bytes.
uint32_t DumpHeaderSize(std::span<const uint8_t, kDumpHeaderBytes> first);
// The header from DumpHeaderSize(...) bytes.
DumpFileHeader DumpHeaderParse(std::span<const uint8_t> bytes);
// A version 2 header block (its first 40 bytes included) is sound: its size
// lies within the bounds and its CRC matches. size: the block's size, read
// from the extension (the caller reads that many bytes).
uint32_t DumpV2BlockSize(std::span<const uint8_t> first48);
bool DumpV2BlockValid(std::span<const uint8_t> block);

struct DumpRecordHeader {
  uint32_t flags = 0;
  uint32_t length = 0;   // bytes
  int64_t position = 0;  // byte position on the device
};

std::array<uint8_t, kDumpRecordHeaderBytes> DumpRecordBytes(const DumpRecordHeader& record);
DumpRecordHeader DumpRecordParse(std::span<const uint8_t, kDumpRecordHeaderBytes> bytes);

enum class DumpRecordCheck : uint8_t { kOk, kEmpty, kNotWholeSectors, kOutsideDevice };
// Whether the record can be laid on a device of that geometry: whole
// sectors, at a sector boundary, inside the device.
DumpRecordCheck DumpRecordValidate(const DumpRecordHeader& record, uint32_t bytesPerSector, int64_t totalSectors);

// A version 0 record as the sector it restores: its number and 512 bytes.
// The oldest form restores only the partition table and the signature.
struct DumpV0Sector {
  int64_t sector = 0;
  std::array<uint8_t, kDumpV0SectorBytes> data = {};
};
DumpV0Sector DumpV0RecordParse(std::span<const uint8_t, kDumpV0RecordBytes> record, bool oldestForm);

}  // namespace zova
