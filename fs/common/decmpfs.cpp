/*
 * Reads the decmpfs header and expands the zlib data behind it, from the attribute itself or from
 * a resource fork. Both expanders clear out, check the stated size against what the input could
 * yield, and pass their data to InflateChunk, which appends to out. A fork is expanded chunk by
 * chunk in table order, so the length of out is also the position in the file.
 */
#include "fs/common/decmpfs.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "base/endian.h"

namespace zova {
namespace {

constexpr uint32_t kDecmpfsMagic = 0x636D7066;  // "fpmc" as stored, little-endian "cmpf"
constexpr size_t kDecmpfsHeaderBytes = 16;
constexpr uint8_t kUncompressedChunk = 0xFF;  // a chunk stored as it is, after this byte
constexpr size_t kResourceTableOffset = 4;  // after the resource's length word
constexpr uint64_t kMaxZlibRatio = 1032;  // deflate's best compression
constexpr uint32_t kChunkBytes = 64 * 1024;

// Inflates one zlib chunk (or a stored one) onto the end of out.
bool InflateChunk(std::span<const uint8_t> in, size_t want, std::vector<uint8_t>& out) {
  if (in.empty()) return want == 0;
  const size_t at = out.size();
  // A zlib stream starts with a byte whose low four bits are 8, the deflate method, so a low
  // nibble of 15 can't open one and marks a stored chunk.
  if ((in[0] & 0x0F) == (kUncompressedChunk & 0x0F)) {
    const size_t n = std::min(want, in.size() - 1);
    out.insert(out.end(), in.begin() + 1, in.begin() + 1 + ptrdiff_t(n));
    return n == want;
  }
  // Growing out before inflateInit means that a bad_alloc thrown here leaves no zlib state behind
  // to free.
  out.resize(at + want);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data() + at;
  z.avail_out = uInt(want);
  const int r = inflate(&z, Z_FINISH);
  const size_t got = want - z.avail_out;
  inflateEnd(&z);
  out.resize(at + got);
  // Z_BUF_ERROR is accepted because a stream may fill the output before its end is reached; the
  // byte count decides.
  return (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && got == want;
}

}  // namespace

HfsCompression HfsParseDecmpfsHeader(std::span<const uint8_t> value) {
  HfsCompression c;
  if (value.size() < kDecmpfsHeaderBytes || LoadLe32(value.data()) != kDecmpfsMagic) return c;
  c.present = true;
  c.type = LoadLe32(value.data() + 4);
  c.size = LoadLe64(value.data() + 8);
  return c;
}

FsStatus HfsInflateInline(std::span<const uint8_t> attribute, uint64_t size, std::vector<uint8_t>& out) {
  out.clear();
  // No more is made than zlib can expand the attribute's bytes to.
  const uint64_t most = uint64_t(attribute.size()) * kMaxZlibRatio + kChunkBytes;
  // A 16-byte attribute, for example, allows at most 16 * 1032 + 65536 = 82048 bytes.
  if (size > kMaxExpandedBytes || size > most || attribute.size() < kDecmpfsHeaderBytes) return kDecmpfsDamaged;
  try {
    return InflateChunk(attribute.subspan(kDecmpfsHeaderBytes), size_t(size), out) ? kFsOk : kDecmpfsDamaged;
  } catch (const std::bad_alloc&) {
    out.clear();
    return kFsNoMemory;
  }
}

FsStatus HfsInflateResourceFork(std::span<const uint8_t> fork, uint64_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (size > kMaxExpandedBytes || fork.size() < 4) return kDecmpfsDamaged;
  const uint64_t base = uint64_t(LoadBe32(fork.data())) + kResourceTableOffset;  // the block table
  if (base + 4 > fork.size()) return kDecmpfsDamaged;
  const uint32_t blocks = LoadLe32(fork.data() + base);
  // Rounds up: 65537 bytes need two chunks, and a size of 0 needs none, which leaves out empty.
  const uint64_t chunks = (size + kChunkBytes - 1) / kChunkBytes;
  if (blocks < chunks || base + 4 + uint64_t(blocks) * 8 > fork.size() || size > uint64_t(fork.size()) * kMaxZlibRatio)
    return kDecmpfsDamaged;
  try {
    for (uint64_t i = 0; i < chunks; ++i) {
      // Table offsets count from the block count word at base, not from the start of the fork. The
      // sums are 64-bit, so 32-bit fields can't wrap past the check below.
      const uint64_t offset = base + LoadLe32(fork.data() + base + 4 + 8 * i);
      const uint64_t length = LoadLe32(fork.data() + base + 8 + 8 * i);
      if (offset + length > fork.size()) return kDecmpfsDamaged;
      // The last chunk may be short: of 70000 bytes the first gives 65536 and the second 4464.
      const size_t want = size_t(std::min<uint64_t>(kChunkBytes, size - out.size()));
      if (!InflateChunk(fork.subspan(size_t(offset), size_t(length)), want, out)) return kDecmpfsDamaged;
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return kFsNoMemory;
  }
  return kFsOk;
}

}  // namespace zova
