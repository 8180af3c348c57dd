// SHA-1 (FIPS 180-4).
#include <bit>
#include <cstring>

#include "base/digest.h"
#include "base/digest_blocks.h"
#include "base/digest_feed.h"
#include "base/digest_kernels.h"
#include "base/endian.h"

namespace zova {

namespace {

constexpr size_t kSha1Words = 5;
constexpr uint32_t kSha1Initial[kSha1Words] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

void Sha1Block(uint32_t* state, const uint8_t* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(p + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  auto round = [&](int t, uint32_t f, uint32_t k) {
    if (t >= 16) {
      w[t & 15] = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    }
    const uint32_t next = std::rotl(a, 5) + f + e + k + w[t & 15];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  };
  for (int t = 0; t < 20; ++t) round(t, d ^ (b & (c ^ d)), 0x5A827999);
  for (int t = 20; t < 40; ++t) round(t, b ^ c ^ d, 0x6ED9EBA1);
  for (int t = 40; t < 60; ++t) round(t, (b & c) | (d & (b | c)), 0x8F1BBCDC);
  for (int t = 60; t < 80; ++t) round(t, b ^ c ^ d, 0xCA62C1D6);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void Sha1Blocks(uint32_t* state, const uint8_t* blocks, size_t count) {
  if (ShaExtensionsInUse()) {
    Sha1BlocksShaNi(state, blocks, count);
  } else {
    Sha1BlocksPlain(state, blocks, count);
  }
}

}  // namespace

void Sha1BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count) {
  for (; count; --count, blocks += kHashBlockSize) Sha1Block(state, blocks);
}

void Sha1Init(HashContext& ctx, const uint32_t* initialState) {
  HashReset(ctx, kHashTagSha, true, initialState, kSha1Initial, kSha1Words);
}

void Sha1Update(HashContext& ctx, const void* data, size_t length) { HashFeed(ctx, data, length, Sha1Blocks); }

void Sha1UpdateLast(HashContext& ctx, const void* data, size_t length) {
  ShaUpdateLast(ctx, data, length, Sha1Blocks);
}

void Sha1FinalInto(HashContext& ctx, const void* data, size_t length) {
  ShaFinalInto(ctx, data, length, Sha1Blocks, kSha1Words);
}

void Sha1Final(HashContext& ctx) { Sha1FinalInto(ctx, nullptr, 0); }

void Sha1Buffer(const void* data, size_t length, uint8_t out[kSha1DigestSize]) {
  HashContext ctx;
  Sha1Init(ctx);
  Sha1FinalInto(ctx, data, length);
  std::memcpy(out, HashDigest(ctx), kSha1DigestSize);
}

}  // namespace zova
