// MD5 (RFC 1321).
#include <bit>

#include "base/digest.h"
#include "base/digest_blocks.h"
#include "base/digest_feed.h"
#include "base/endian.h"

namespace zova {

namespace {

constexpr size_t kMd5Words = 4;
// Stored low byte first, as Md5Buffer writes the state, these words are the bytes 01 23 45 67 89
// AB CD EF and then FE DC BA 98 76 54 32 10.
constexpr uint32_t kMd5Initial[kMd5Words] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// The round functions, written so that the newest word (b) enters last.
inline uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t H(uint32_t b, uint32_t c, uint32_t d) { return b ^ (c ^ d); }
// The complement of d is OR-ed in, not AND-ed: where d has a 0 bit the result is the inverse of c,
// whatever b holds.
inline uint32_t I(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

// One step changes only a; b, c and d are read. The sums wrap modulo 2^32, which the algorithm
// relies on, and b is added after the rotation. S is a template argument, so each rotation count
// is a compile-time constant.
template <int S>
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  a = std::rotl(a + x + t + F(b, c, d), S) + b;
}
// G = (b AND d) OR (c AND NOT d); the two halves never share a bit, so they
// can be added one by one, the half without b first.
template <int S>
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  // Both halves must be in the sum before the rotation, since rotating them separately would lose
  // the carries between them.
  a += x + t + (c & ~d);
  a = std::rotl(a + (b & d), S) + b;
}
template <int S>
inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  a = std::rotl(a + x + t + H(b, c, d), S) + b;
}
template <int S>
inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
  a = std::rotl(a + x + t + I(b, c, d), S) + b;
}

// Mixes one 64-byte block into the four state words. It works on copies, because the starting
// values are needed again at the end.
void Md5Block(uint32_t* state, const uint8_t* p) {
  uint32_t x[16];
  // Words are read low byte first: the bytes 01 02 03 04 become 0x04030201.
  for (int i = 0; i < 16; ++i) x[i] = LoadLe32(p + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // The roles of the four words shift by one place from step to step, so after four calls each
  // word has been renewed once and the pattern starts again. This round takes the message words in
  // their order, 0 to 15.
  StepF<7>(a, b, c, d, x[0], 0xD76AA478);
  StepF<12>(d, a, b, c, x[1], 0xE8C7B756);
  StepF<17>(c, d, a, b, x[2], 0x242070DB);
  StepF<22>(b, c, d, a, x[3], 0xC1BDCEEE);
  StepF<7>(a, b, c, d, x[4], 0xF57C0FAF);
  StepF<12>(d, a, b, c, x[5], 0x4787C62A);
  StepF<17>(c, d, a, b, x[6], 0xA8304613);
  StepF<22>(b, c, d, a, x[7], 0xFD469501);
  StepF<7>(a, b, c, d, x[8], 0x698098D8);
  StepF<12>(d, a, b, c, x[9], 0x8B44F7AF);
  StepF<17>(c, d, a, b, x[10], 0xFFFF5BB1);
  StepF<22>(b, c, d, a, x[11], 0x895CD7BE);
  StepF<7>(a, b, c, d, x[12], 0x6B901122);
  StepF<12>(d, a, b, c, x[13], 0xFD987193);
  StepF<17>(c, d, a, b, x[14], 0xA679438E);
  StepF<22>(b, c, d, a, x[15], 0x49B40821);

  // Second round: step i takes word (5i + 1) mod 16, so 1, 6, 11, then 16 mod 16 = 0.
  StepG<5>(a, b, c, d, x[1], 0xF61E2562);
  StepG<9>(d, a, b, c, x[6], 0xC040B340);
  StepG<14>(c, d, a, b, x[11], 0x265E5A51);
  StepG<20>(b, c, d, a, x[0], 0xE9B6C7AA);
  StepG<5>(a, b, c, d, x[5], 0xD62F105D);
  StepG<9>(d, a, b, c, x[10], 0x02441453);
  StepG<14>(c, d, a, b, x[15], 0xD8A1E681);
  StepG<20>(b, c, d, a, x[4], 0xE7D3FBC8);
  StepG<5>(a, b, c, d, x[9], 0x21E1CDE6);
  StepG<9>(d, a, b, c, x[14], 0xC33707D6);
  StepG<14>(c, d, a, b, x[3], 0xF4D50D87);
  StepG<20>(b, c, d, a, x[8], 0x455A14ED);
  StepG<5>(a, b, c, d, x[13], 0xA9E3E905);
  StepG<9>(d, a, b, c, x[2], 0xFCEFA3F8);
  StepG<14>(c, d, a, b, x[7], 0x676F02D9);
  StepG<20>(b, c, d, a, x[12], 0x8D2A4C8A);

  // Third round: step i takes word (3i + 5) mod 16, so 5, 8, 11, 14, then 17 mod 16 = 1.
  StepH<4>(a, b, c, d, x[5], 0xFFFA3942);
  StepH<11>(d, a, b, c, x[8], 0x8771F681);
  StepH<16>(c, d, a, b, x[11], 0x6D9D6122);
  StepH<23>(b, c, d, a, x[14], 0xFDE5380C);
  StepH<4>(a, b, c, d, x[1], 0xA4BEEA44);
  StepH<11>(d, a, b, c, x[4], 0x4BDECFA9);
  StepH<16>(c, d, a, b, x[7], 0xF6BB4B60);
  StepH<23>(b, c, d, a, x[10], 0xBEBFBC70);
  StepH<4>(a, b, c, d, x[13], 0x289B7EC6);
  StepH<11>(d, a, b, c, x[0], 0xEAA127FA);
  StepH<16>(c, d, a, b, x[3], 0xD4EF3085);
  StepH<23>(b, c, d, a, x[6], 0x04881D05);
  StepH<4>(a, b, c, d, x[9], 0xD9D4D039);
  StepH<11>(d, a, b, c, x[12], 0xE6DB99E5);
  StepH<16>(c, d, a, b, x[15], 0x1FA27CF8);
  StepH<23>(b, c, d, a, x[2], 0xC4AC5665);

  // Fourth round: step i takes word 7i mod 16, so 0, 7, 14, then 21 mod 16 = 5.
  StepI<6>(a, b, c, d, x[0], 0xF4292244);
  StepI<10>(d, a, b, c, x[7], 0x432AFF97);
  StepI<15>(c, d, a, b, x[14], 0xAB9423A7);
  StepI<21>(b, c, d, a, x[5], 0xFC93A039);
  StepI<6>(a, b, c, d, x[12], 0x655B59C3);
  StepI<10>(d, a, b, c, x[3], 0x8F0CCC92);
  StepI<15>(c, d, a, b, x[10], 0xFFEFF47D);
  StepI<21>(b, c, d, a, x[1], 0x85845DD1);
  StepI<6>(a, b, c, d, x[8], 0x6FA87E4F);
  StepI<10>(d, a, b, c, x[15], 0xFE2CE6E0);
  StepI<15>(c, d, a, b, x[6], 0xA3014314);
  StepI<21>(b, c, d, a, x[13], 0x4E0811A1);
  StepI<6>(a, b, c, d, x[4], 0xF7537E82);
  StepI<10>(d, a, b, c, x[11], 0xBD3AF235);
  StepI<15>(c, d, a, b, x[2], 0x2AD7D2BB);
  StepI<21>(b, c, d, a, x[9], 0xEB86D391);

  // Adding the old state keeps the block function from being run backwards from its result, and
  // chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

// The block function handed to the shared feed and padding code. It takes whole blocks only, and a
// count of 0 leaves the state as it was.
void Md5BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count) {
  for (; count; --count, blocks += kHashBlockSize) Md5Block(state, blocks);
}

void Md5Init(HashContext& ctx, const uint32_t* initialState) {
  HashReset(ctx, kHashTagMd5, false, initialState, kMd5Initial, kMd5Words);
}

void Md5Update(HashContext& ctx, const void* data, size_t length) {
  HashFeed(ctx, data, length, Md5BlocksPlain);
}

// MD5's words are its digest as they stand: no byte swap.
void Md5Final(HashContext& ctx) {
  HashPadToEnd(ctx, Md5BlocksPlain);
  // The mark moves on only from kHashPadded; whatever else HashPadToEnd leaves there is kept.
  if (ctx.finished == kHashPadded) ctx.finished = kHashDigestReady;
}

// The whole digest in one call. Low byte first matters here too: for empty input state[0] ends as
// 0xD98C1DD4 and the digest begins D4 1D 8C D9.
void Md5Buffer(const void* data, size_t length, uint8_t out[kMd5DigestSize]) {
  HashContext ctx;
  Md5Init(ctx);
  Md5Update(ctx, data, length);
  Md5Final(ctx);
  for (size_t i = 0; i < kMd5Words; ++i) StoreLe32(out + 4 * i, ctx.state[i]);
}

}  // namespace zova
