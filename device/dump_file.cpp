/*
 * Converts dump headers and records between bytes and structs and checks version 2 blocks and
 * record positions; it does no file access itself. A reader gives the first 40 bytes to
 * DumpHeaderSize, then exactly that many bytes to DumpHeaderParse, which tells the two header
 * forms apart by length alone.
 */
#include "device/dump_file.h"

#include <algorithm>
#include <vector>

#include "base/crc.h"
#include "base/endian.h"

namespace zova {
namespace {

constexpr uint32_t kLongFormShift = kDumpLongHeaderBytes - kDumpHeaderBytes;
constexpr uint32_t kV2SizeAt = kDumpHeaderBytes;
constexpr uint32_t kV2CrcAt = kDumpHeaderBytes + 4;
constexpr uint32_t kPartitionTableAt = 446;
constexpr uint32_t kPartitionTableBytes = 64;
constexpr uint8_t kSignature[2] = {0x55, 0xAA};

}  // namespace

// Bytes 24 to 27 are not assigned and stay 0.
std::array<uint8_t, kDumpHeaderBytes> DumpHeaderBytes(const DumpFileHeader& h) {
  std::array<uint8_t, kDumpHeaderBytes> b = {};
  StoreLe32(b.data() + 0, h.magic);
  StoreLe32(b.data() + 4, h.version);
  StoreLe64(b.data() + 8, h.totalSectors);
  StoreLe32(b.data() + 16, h.identity);
  StoreLe32(b.data() + 20, h.flags);
  StoreLe32(b.data() + 28, h.bytesPerSector);
  StoreLe32(b.data() + 32, h.recordCount);
  StoreLe32(b.data() + 36, h.crc);
  return b;
}

// A sector size or count other than 0 is enough to make a version 1 header the 40-byte form.
uint32_t DumpHeaderSize(std::span<const uint8_t, kDumpHeaderBytes> first) {
  const bool longForm = LoadLe32(first.data() + 4) == 1 && LoadLe32(first.data() + 28) == 0 &&
                        LoadLe32(first.data() + 32) == 0;
  return longForm ? kDumpLongHeaderBytes : kDumpHeaderBytes;
}

DumpFileHeader DumpHeaderParse(std::span<const uint8_t> bytes) {
  DumpFileHeader h;
  // The explicit zeros replace the default magic and version, which would pass for a real header.
  if (bytes.size() < kDumpHeaderBytes) return {0, 0};
  const uint8_t* p = bytes.data();
  h.magic = LoadLe32(p + 0);
  h.version = LoadLe32(p + 4);
  h.totalSectors = LoadLe64(p + 8);
  h.identity = LoadLe32(p + 16);
  // With 52 bytes the fields from 20 on move by 12, so the flags are read at 32. A 40-byte header
  // passed with data behind it would be misread.
  const uint32_t shift = bytes.size() >= kDumpLongHeaderBytes ? kLongFormShift : 0;
  h.flags = LoadLe32(p + 20 + shift);
  h.bytesPerSector = LoadLe32(p + 28 + shift);
  h.recordCount = LoadLe32(p + 32 + shift);
  h.crc = LoadLe32(p + 36 + shift);
  return h;
}

uint32_t DumpV2BlockSize(std::span<const uint8_t> first48) {
  // The size sits at 40 and the CRC at 44, hence 48 bytes; 0 means unusable.
  if (first48.size() < kV2CrcAt + 4) return 0;
  const uint32_t size = LoadLe32(first48.data() + kV2SizeAt);
  return size >= kDumpV2MinBlockBytes && size <= kDumpV2MaxBlockBytes ? size : 0;
}

bool DumpV2BlockValid(std::span<const uint8_t> block) {
  if (block.size() < kDumpV2MinBlockBytes || DumpV2BlockSize(block) != block.size()) return false;
  // The CRC counts its own field as 0, so that field is cleared in a copy after the stored value
  // is taken.
  std::vector<uint8_t> copy(block.begin(), block.end());
  const uint32_t stored = LoadLe32(copy.data() + kV2CrcAt);
  StoreLe32(copy.data() + kV2CrcAt, 0);
  return Crc32(copy.data(), copy.size()) == stored;
}

std::array<uint8_t, kDumpRecordHeaderBytes> DumpRecordBytes(const DumpRecordHeader& r) {
  std::array<uint8_t, kDumpRecordHeaderBytes> b = {};
  StoreLe32(b.data() + 0, r.flags);
  StoreLe32(b.data() + 4, r.length);
  StoreLe64(b.data() + 8, uint64_t(r.position));
  return b;
}

DumpRecordHeader DumpRecordParse(std::span<const uint8_t, kDumpRecordHeaderBytes> b) {
  DumpRecordHeader r;
  r.flags = LoadLe32(b.data() + 0);
  r.length = LoadLe32(b.data() + 4);
  r.position = int64_t(LoadLe64(b.data() + 8));
  return r;
}

DumpRecordCheck DumpRecordValidate(const DumpRecordHeader& r, uint32_t bytesPerSector, int64_t totalSectors) {
  if (r.length == 0) return DumpRecordCheck::kEmpty;
  // The zero test comes first to keep the remainders from dividing by 0. A position of -512 passes
  // here and is caught by the sign test below.
  if (bytesPerSector == 0 || r.length % bytesPerSector != 0 || r.position % bytesPerSector != 0)
    return DumpRecordCheck::kNotWholeSectors;
  if (r.position < 0 || totalSectors <= 0) return DumpRecordCheck::kOutsideDevice;
  const int64_t first = r.position / bytesPerSector;
  const int64_t count = r.length / bytesPerSector;
  // Comparing with the sectors left avoids a sum that could overflow: of 100 sectors, first 99
  // admits a count of 1 but not 2.
  return first < totalSectors && count <= totalSectors - first ? DumpRecordCheck::kOk
                                                               : DumpRecordCheck::kOutsideDevice;
}

DumpV0Sector DumpV0RecordParse(std::span<const uint8_t, kDumpV0RecordBytes> record, bool oldestForm) {
  DumpV0Sector s;
  const uint8_t* p = record.data();
  if (oldestForm) {
    s.sector = int64_t(LoadLe64(p));
    // The 64 table bytes land at 446 to 509 and the signature at 510; the remaining bytes stay 0.
    std::copy_n(p + 8, kPartitionTableBytes, s.data.begin() + kPartitionTableAt);
    s.data[kDumpV0SectorBytes - 2] = kSignature[0];
    s.data[kDumpV0SectorBytes - 1] = kSignature[1];
  } else {
    s.sector = int64_t(LoadLe64(p + 4));
    std::copy_n(p + 12, kDumpV0SectorBytes, s.data.begin());
  }
  return s;
}

}  // namespace zova
