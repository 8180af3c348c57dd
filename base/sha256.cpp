// SHA-256 (FIPS 180-4).
#include <bit>
#include <cstring>

#include "base/digest.h"
#include "base/digest_blocks.h"
#include "base/digest_feed.h"
#include "base/digest_kernels.h"
#include "base/endian.h"

namespace zova {

const uint32_t kSha256RoundConstants[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

namespace {

constexpr size_t kSha256Words = 8;
constexpr uint32_t kSha256Initial[kSha256Words] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                                   0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

void Sha256Block(uint32_t* state, const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(p + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const uint32_t ch = g ^ (e & (f ^ g));
    const uint32_t t1 = h + s1 + ch + kSha256RoundConstants[i] + w[i];
    const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const uint32_t maj = (a & b) | (c & (a | b));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + s0 + maj;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

void Sha256Blocks(uint32_t* state, const uint8_t* blocks, size_t count) {
  if (ShaExtensionsInUse()) {
    Sha256BlocksShaNi(state, blocks, count);
  } else {
    Sha256BlocksPlain(state, blocks, count);
  }
}

}  // namespace

void Sha256BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count) {
  for (; count; --count, blocks += kHashBlockSize) Sha256Block(state, blocks);
}

void Sha256Init(HashContext& ctx, const uint32_t* initialState) {
  HashReset(ctx, kHashTagSha, true, initialState, kSha256Initial, kSha256Words);
}

void Sha256Update(HashContext& ctx, const void* data, size_t length) {
  HashFeed(ctx, data, length, Sha256Blocks);
}

void Sha256UpdateLast(HashContext& ctx, const void* data, size_t length) {
  ShaUpdateLast(ctx, data, length, Sha256Blocks);
}

void Sha256FinalInto(HashContext& ctx, const void* data, size_t length) {
  ShaFinalInto(ctx, data, length, Sha256Blocks, kSha256Words);
}

void Sha256Final(HashContext& ctx) { Sha256FinalInto(ctx, nullptr, 0); }

void Sha256Buffer(const void* data, size_t length, uint8_t out[kSha256DigestSize]) {
  HashContext ctx;
  Sha256Init(ctx);
  Sha256FinalInto(ctx, data, length);
  std::memcpy(out, HashDigest(ctx), kSha256DigestSize);
}

}  // namespace zova
