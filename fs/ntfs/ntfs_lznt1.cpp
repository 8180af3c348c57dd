/*
 * Expands LZNT1 data, in which each chunk fills one fixed slot of the output. NtfsLznt1Decompress
 * reads the chunk headers, copies stored chunks and passes compressed ones to CompressedChunk,
 * which stops as soon as the output is full. Lznt1ChunkOffset walks the same headers without
 * expanding, to find where the chunk for an output offset begins.
 */
#include "fs/ntfs/ntfs_lznt1.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace zova {
namespace {

constexpr uint16_t kChunkCompressed = 0x8000;
// The field holds the size less one: header 0xB003 is a compressed chunk with 4 bytes of data.
constexpr uint16_t kChunkSizeMask = 0x0FFF;
constexpr size_t kChunkHeaderBytes = 2;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kTokensPerTag = 8;
// Offsets take at least 4 bits and lengths at most 12.
constexpr int kMaxLengthBits = 12;
constexpr uint32_t kShortPositionLimit = 0x10;

enum class ChunkEnd { kGoOn, kDone, kBad };

// Back-reference split at chunk position pos (> 0): the length bits shrink
// as the reachable offset grows.
int LengthBits(uint32_t pos) {
  // Positions 1 to 16 keep 12 length bits, 17 drops to 11, and 4096 leaves 4.
  int bits = kMaxLengthBits;
  for (uint32_t i = pos - 1; i >= kShortPositionLimit; i >>= 1) --bits;
  return bits;
}

struct Output {
  std::span<uint8_t> dst;
  size_t out = 0;
  bool Full() const { return out >= dst.size(); }
};

// One compressed chunk of data into the slot that starts at o.out.
ChunkEnd CompressedChunk(Output& o, std::span<const uint8_t> data) {
  const size_t chunkStart = o.out;
  size_t in = 0;
  while (in < data.size()) {
    const uint8_t tag = data[in++];
    for (uint32_t t = 0; t < kTokensPerTag && in < data.size(); ++t) {
      const uint32_t pos = uint32_t(o.out - chunkStart);
      if (pos >= kLznt1ChunkBytes) return ChunkEnd::kBad;
      if (!(tag & (1u << t))) {
        o.dst[o.out++] = data[in++];
        if (o.Full()) return ChunkEnd::kDone;
        continue;
      }
      if (pos == 0 || data.size() - in < 2) return ChunkEnd::kBad;
      const uint16_t token = LoadLe16(data.data() + in);
      in += 2;
      const int lengthBits = LengthBits(pos);
      const uint32_t back = (uint32_t(token) >> lengthBits) + 1;
      uint32_t length = (token & ((1u << lengthBits) - 1)) + kMinMatch;
      if (back > pos) return ChunkEnd::kGoOn;  // reaches before the chunk: the chunk ends here
      // Copied byte by byte because source and target may overlap: back 1 with length 5 repeats
      // the last byte five times.
      for (; length; --length) {
        if (o.out - chunkStart >= kLznt1ChunkBytes) return ChunkEnd::kBad;
        o.dst[o.out] = o.dst[o.out - back];
        ++o.out;
        if (o.Full()) return ChunkEnd::kDone;
      }
    }
  }
  return ChunkEnd::kGoOn;
}

}  // namespace

int NtfsLznt1Decompress(std::span<uint8_t> dst, std::span<const uint8_t> src) {
  Output o{dst};
  size_t in = 0;
  while (!o.Full()) {
    if (src.size() - in < kChunkHeaderBytes) return -1;
    const uint16_t header = LoadLe16(src.data() + in);
    in += kChunkHeaderBytes;
    // A zero size field ends the data. This is success even with dst not full, and the rest of dst
    // is not written.
    if ((header & kChunkSizeMask) == 0) return 0;
    const size_t size = (header & kChunkSizeMask) + 1u;
    const size_t chunkStart = o.out;
    if (!(header & kChunkCompressed)) {
      // A stored chunk is a whole slot whatever its size field says, as the
      // chunk walk of Lznt1ChunkOffset takes it.
      const size_t want = std::min<size_t>(kLznt1ChunkBytes, dst.size() - o.out);
      const size_t have = std::min(want, src.size() - in);
      std::memcpy(dst.data() + o.out, src.data() + in, have);
      // Input that ends inside a stored chunk still delivers the bytes present, zeroes the rest of
      // dst and reports failure.
      if (have < want) {
        std::fill(dst.begin() + ptrdiff_t(o.out + have), dst.end(), uint8_t(0));
        return -1;
      }
      in += kLznt1ChunkBytes;
      o.out += want;
      if (o.Full()) return 0;
    } else {
      if (src.size() - in < size) return -1;
      const ChunkEnd end = CompressedChunk(o, src.subspan(in, size));
      if (end == ChunkEnd::kBad) return -1;
      if (end == ChunkEnd::kDone) return 0;
      in += size;
    }
    // The next chunk starts at its own slot even if this one expanded to less. A last slot cut
    // short by the end of dst must have been filled by now, otherwise the call fails.
    if (chunkStart + kLznt1ChunkBytes > dst.size()) return -1;
    o.out = chunkStart + kLznt1ChunkBytes;
  }
  return 0;
}

// Offset 9000 lies in the third slot, so two chunks are stepped over. The result is where the
// header should be; only the headers stepped over are checked against the unit's end.
int64_t Lznt1ChunkOffset(std::span<const uint8_t> unit, uint32_t offset) {
  size_t pos = 0;
  for (uint32_t i = 0; i < offset / kLznt1ChunkBytes; ++i) {
    if (pos + kChunkHeaderBytes > unit.size()) return -1;
    const uint16_t header = LoadLe16(unit.data() + pos);
    pos += header & kChunkCompressed ? (header & kChunkSizeMask) + 1u + kChunkHeaderBytes
                                     : kLznt1ChunkBytes + kChunkHeaderBytes;
  }
  return int64_t(pos);
}

}  // namespace zova
