/*
 * Decodes one compressed extent into a buffer whose size the caller fixes. BtrfsDecompress clears
 * the buffer and picks one decoder by method. Each decoder stops at a full buffer or at the end of
 * its data, and either one counts as success. No state passes between calls except the one-time
 * LZO set-up.
 */
#include "fs/btrfs/btrfs_decompress.h"

#include <lzo/lzo1x.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_key.h"

namespace zova {
namespace {

constexpr uint32_t kLzoLengthBytes = 4;

FsStatus Inflate(const uint8_t* src, uint32_t n, uint8_t* out, uint32_t outSize) {
  // Zeroed, so zlib finds null allocator hooks and takes its own.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kFsNoMemory;
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = n;
  z.next_out = out;
  z.avail_out = outSize;
  const int r = inflate(&z, Z_FINISH);
  const bool full = z.avail_out == 0;
  inflateEnd(&z);
  // A full buffer before the stream's end is success: the caller may want less than the stream
  // holds.
  return r == Z_STREAM_END || (r == Z_BUF_ERROR && full) ? kFsOk : kBtrfsBad;
}

FsStatus Unzstd(const uint8_t* src, uint32_t n, uint8_t* out, uint32_t outSize) {
  const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!ctx) return kFsNoMemory;
  ZSTD_inBuffer in{src, n, 0};
  ZSTD_outBuffer o{out, outSize, 0};
  // The frame is followed by zeros up to the extent's end.
  while (o.pos < o.size) {
    const size_t before = in.pos + o.pos;
    const size_t r = ZSTD_decompressStream(ctx.get(), &o, &in);
    if (ZSTD_isError(r)) return kBtrfsBad;
    // 0 means the frame is complete; going on would take the zeros behind it for a new frame.
    if (r == 0) return kFsOk;
    if (in.pos + o.pos == before) return kBtrfsBad;  // cut: no input left to finish the frame
  }
  return kFsOk;
}

bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// LZO1X's worst case for one sector of input.
uint32_t LzoSegmentMax(uint32_t sectorSize) { return sectorSize + sectorSize / 16 + 64 + 3; }

FsStatus Unlzo(const uint8_t* src, uint32_t n, uint8_t* out, uint32_t outSize, uint32_t sectorSize) {
  if (!LzoReady()) return kFsNotSupported;
  // Besides refusing damage, this keeps the modulus below from dividing by zero.
  if (n < kLzoLengthBytes || sectorSize < 2 * kLzoLengthBytes) return kBtrfsBad;
  const uint32_t total = LoadLe32(src);
  if (total > n || total < kLzoLengthBytes) return kBtrfsBad;
  std::vector<uint8_t> sector(sectorSize);
  uint32_t pos = kLzoLengthBytes;
  uint32_t done = 0;
  while (pos < total && done < outSize) {
    if (total - pos < kLzoLengthBytes) return kBtrfsBad;
    const uint32_t segment = LoadLe32(src + pos);
    pos += kLzoLengthBytes;
    // For 4096-byte sectors the bound is 4096 + 256 + 67 = 4419 bytes.
    if (segment > LzoSegmentMax(sectorSize) || segment > total - pos) return kBtrfsBad;
    lzo_uint got = sectorSize;
    if (lzo1x_decompress_safe(src + pos, segment, sector.data(), &got, nullptr) != LZO_E_OK) return kBtrfsBad;
    // The last sector may overshoot: with outSize 6000 the second 4096-byte sector gives only
    // 1904.
    const uint32_t take = std::min<uint32_t>(uint32_t(got), outSize - done);
    std::memcpy(out + done, sector.data(), take);
    done += take;
    pos += segment;
    // At pos 4094 of a 4096-byte sector 2 bytes are left, too few for a length, so pos moves to
    // 4096.
    const uint32_t sectorLeft = sectorSize - pos % sectorSize;
    if (sectorLeft < kLzoLengthBytes) pos += sectorLeft;
  }
  return kFsOk;
}

}  // namespace

FsStatus BtrfsDecompress(uint8_t method, const uint8_t* src, uint32_t srcSize, uint8_t* out, uint32_t outSize,
                         uint32_t sectorSize) {
  std::memset(out, 0, outSize);
  switch (method) {
    case kBtrfsCompressZlib: return Inflate(src, srcSize, out, outSize);
    case kBtrfsCompressLzo: return Unlzo(src, srcSize, out, outSize, sectorSize);
    case kBtrfsCompressZstd: return Unzstd(src, srcSize, out, outSize);
    default: return kFsNotSupported;
  }
}

}  // namespace zova
