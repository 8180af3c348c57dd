#pragma once
// The block buffering and padding that MD5, SHA-1 and SHA-256 share.
#include <cstddef>
#include <cstdint>

#include "base/digest.h"
#include "base/digest_blocks.h"

namespace zova {

// Clears the context and loads `words` state words from `initial`, or from
// `standard` when `initial` is null.
void HashReset(HashContext& ctx, uint32_t tag, bool bigEndian, const uint32_t* initial,
               const uint32_t* standard, size_t words);
// Buffers bytes and transforms every full block; ignored once padding began.
void HashFeed(HashContext& ctx, const void* data, size_t length, HashBlocksFn blocks);
// Appends 80h, zeros and the bit length, spending a second block when the
// length does not fit behind the 80h byte.
void HashPadToEnd(HashContext& ctx, HashBlocksFn blocks);
// Puts SHA state words into byte order, once.
void HashSwapToBytes(HashContext& ctx, size_t words);
// The SHA endings: the last bytes with the padding, and that followed by the
// byte swap of `words` state words.
void ShaUpdateLast(HashContext& ctx, const void* data, size_t length, HashBlocksFn blocks);
void ShaFinalInto(HashContext& ctx, const void* data, size_t length, HashBlocksFn blocks, size_t words);

}  // namespace zova
