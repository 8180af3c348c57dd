// A dump file comes from outside: whatever it holds, its header and record
// parsers never read past the bytes given, and every record they accept
// lies inside the device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/dump_file.h"

// Takes the input in file order: the header, for version 2 a block that is checked as a whole,
// then records to the end. Sizes taken from the data are compared with the input size before a
// span of that length is made. Version 0 has records of one fixed size; the others have a record
// header with its data after it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zova;
  constexpr uint32_t kBytesPerSector = 512;
  constexpr int64_t kTotalSectors = 1 << 20;
  if (size < kDumpHeaderBytes) return 0;
  const uint32_t headerBytes = DumpHeaderSize(std::span<const uint8_t, kDumpHeaderBytes>(data, kDumpHeaderBytes));
  if (headerBytes > size) return 0;
  const DumpFileHeader header = DumpHeaderParse(std::span<const uint8_t>(data, headerBytes));
  size_t at = headerBytes;
  if (header.version == 2) {
    const uint32_t block = DumpV2BlockSize(std::span<const uint8_t>(data, size));
    if (block == 0 || block > size) return 0;
    if (!DumpV2BlockValid(std::span<const uint8_t>(data, block))) return 0;
    // The block is measured from the start of the input, so its size replaces the header's and is
    // not added to it.
    at = block;
  }
  if (header.version == 0) {
    for (; at + kDumpV0RecordBytes <= size; at += kDumpV0RecordBytes)
      DumpV0RecordParse(std::span<const uint8_t, kDumpV0RecordBytes>(data + at, kDumpV0RecordBytes), header.magic == 0);
    return 0;
  }
  while (at + kDumpRecordHeaderBytes <= size) {
    const DumpRecordHeader r =
        DumpRecordParse(std::span<const uint8_t, kDumpRecordHeaderBytes>(data + at, kDumpRecordHeaderBytes));
    at += kDumpRecordHeaderBytes;
    // Only the header of a refused record is skipped, since its length cannot be relied on; at
    // still grows, so the loop ends.
    if (DumpRecordValidate(r, kBytesPerSector, kTotalSectors) != DumpRecordCheck::kOk) continue;
    if (r.position < 0 || r.length == 0 || r.length % kBytesPerSector != 0 ||
        r.position / kBytesPerSector + r.length / kBytesPerSector > kTotalSectors)
      std::abort();
    // The loop condition keeps at within size, so this subtraction cannot wrap.
    if (r.length > size - at) break;
    at += r.length;
  }
  return 0;
}
