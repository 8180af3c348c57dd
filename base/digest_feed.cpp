/*
 * Buffers message bytes into 64-byte blocks and pads the last one, leaving the hash itself to the
 * block function passed in. A context goes through HashReset, any number of HashFeed calls,
 * HashPadToEnd and, for the SHA digests, HashSwapToBytes. The paddingWritten and finished fields
 * record how far it has come, and later calls check them before doing anything.
 */
#include "base/digest_feed.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace zova {

namespace {

constexpr size_t kLengthOffset = kHashBlockSize - 8;

// One padding step: the last block, or the block before it when the bit
// length does not fit behind the 80h byte.
void HashPadStep(HashContext& ctx, HashBlocksFn blocks) {
  if (!ctx.paddingWritten) {
    // There is room for this byte because HashFeed transforms a block as soon as it is full, so
    // buffered is at most 63.
    ctx.block[ctx.buffered++] = 0x80;
    ctx.paddingWritten = 1;
  }
  // 55 message bytes and the 80h byte end exactly at offset 56, and the length fits. With 56
  // message bytes this block goes out without the length, and the next step writes a block of
  // zeros and the length.
  if (ctx.buffered > kLengthOffset) {
    std::memset(ctx.block + ctx.buffered, 0, kHashBlockSize - ctx.buffered);
    blocks(ctx.state, ctx.block, 1);
    ctx.buffered = 0;
    return;
  }
  std::memset(ctx.block + ctx.buffered, 0, kLengthOffset - ctx.buffered);
  if (ctx.bigEndian) {
    StoreBe64(ctx.block + kLengthOffset, ctx.bitLength);
  } else {
    StoreLe64(ctx.block + kLengthOffset, ctx.bitLength);
  }
  blocks(ctx.state, ctx.block, 1);
  ctx.buffered = 0;
  ctx.finished = kHashPadded;
}

}  // namespace

void HashReset(HashContext& ctx, uint32_t tag, bool bigEndian, const uint32_t* initial,
               const uint32_t* standard, size_t words) {
  // Zeroing also sets finished to kHashOpen and clears paddingWritten, which makes a used context
  // ready for a new message.
  std::memset(&ctx, 0, sizeof ctx);
  ctx.algorithm = tag;
  ctx.blockSize = kHashBlockSize;
  ctx.bigEndian = bigEndian;
  std::memcpy(ctx.state, initial ? initial : standard, words * sizeof(uint32_t));
}

void HashFeed(HashContext& ctx, const void* data, size_t length, HashBlocksFn blocks) {
  // Returning on length 0 also means that a null pointer with no bytes never reaches memcpy.
  if (ctx.paddingWritten || ctx.finished != kHashOpen || length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  ctx.bitLength += uint64_t(length) << 3;
  // With 10 bytes buffered and 150 fed, 54 complete the block, 64 go straight through and 32 stay
  // buffered.
  if (ctx.buffered) {
    const size_t take = std::min<size_t>(kHashBlockSize - ctx.buffered, length);
    std::memcpy(ctx.block + ctx.buffered, p, take);
    ctx.buffered += uint32_t(take);
    p += take;
    length -= take;
    if (ctx.buffered < kHashBlockSize) return;
    blocks(ctx.state, ctx.block, 1);
    ctx.buffered = 0;
  }
  // Whole blocks go straight from the caller's bytes.
  if (const size_t whole = length / kHashBlockSize) {
    blocks(ctx.state, p, whole);
    p += whole * kHashBlockSize;
    length -= whole * kHashBlockSize;
  }
  // The buffer is empty at this point and fewer than 64 bytes remain, so they fit from its start.
  std::memcpy(ctx.block, p, length);
  ctx.buffered = uint32_t(length);
}

void HashPadToEnd(HashContext& ctx, HashBlocksFn blocks) {
  while (ctx.finished == kHashOpen) HashPadStep(ctx, blocks);
}

void HashSwapToBytes(HashContext& ctx, size_t words) {
  // A second swap would undo the first, so only a padded context that is not yet swapped gets
  // through.
  if (ctx.finished != kHashPadded) return;
  for (size_t i = 0; i < words; ++i) ctx.state[i] = ByteSwap32(ctx.state[i]);
  ctx.finished = kHashDigestReady;
}

void ShaUpdateLast(HashContext& ctx, const void* data, size_t length, HashBlocksFn blocks) {
  HashFeed(ctx, data, length, blocks);
  HashPadToEnd(ctx, blocks);
}

void ShaFinalInto(HashContext& ctx, const void* data, size_t length, HashBlocksFn blocks, size_t words) {
  if (data) HashFeed(ctx, data, length, blocks);
  // Does nothing if ShaUpdateLast has already completed the message, so the swap can still follow.
  HashPadToEnd(ctx, blocks);
  HashSwapToBytes(ctx, words);
}

}  // namespace zova
