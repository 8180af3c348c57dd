/*
 * Checks the BigNum operations against the compiler's own 128-bit integers. Operands are drawn as
 * native values, converted with FromU128, run through the operation and brought back with ToU128,
 * which also checks the form of the result. Separate tests cover aliasing, refusals and byte
 * order.
 */
#include "base/bignum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace zova {
namespace {

// __extension__ keeps pedantic builds from warning about the non-standard type.
__extension__ typedef unsigned __int128 U128;

// Leading zero words are dropped, so 0 has count 0 and 2^32 has count 2 with words 0 and 1.
BigNum FromU128(U128 v) {
  BigNum n;
  for (int i = 0; i < 4; ++i) n.words[i] = uint32_t(v >> (32 * i));
  n.count = 4;
  while (n.count > 0 && n.words[n.count - 1] == 0) --n.count;
  return n;
}

U128 ToU128(const BigNum& n) {
  EXPECT_LE(n.count, 4);
  EXPECT_TRUE(n.count == 0 || n.words[n.count - 1] != 0) << "leading zero word";
  U128 v = 0;
  for (int i = n.count - 1; i >= 0; --i) v = (v << 32) | n.words[i];
  return v;
}

// Random values of up to `words` words, rich in 0 and FFFFFFFFh words, where
// carries, borrows and window edges go wrong.
class Operands {
 public:
  // The first word drawn ends up most significant, so a zero there gives a shorter number; n = 0
  // gives 0.
  U128 Next(int words) {
    U128 v = 0;
    const int n = int(rng_() % uint32_t(words + 1));
    for (int i = 0; i < n; ++i) {
      const uint32_t kind = rng_() % 4;
      const uint32_t w = kind == 0 ? 0 : kind == 1 ? UINT32_MAX : uint32_t(rng_());
      v = (v << 32) | w;
    }
    return v;
  }

 private:
  // A fixed seed, so a failure comes back on the next run.
  std::mt19937 rng_{12345};
};

TEST(BigNum, ArithmeticAgreesWithNativeWords) {
  Operands r;
  for (int i = 0; i < 20000; ++i) {
    // Two words each keep the sum and the product within 128 bits.
    const U128 a = r.Next(2), b = r.Next(2);
    BigNum x = FromU128(a);
    ASSERT_GE(BigAdd(x, FromU128(b)), 0);
    ASSERT_EQ(ToU128(x), a + b);

    // The greater goes first because BigSub refuses a negative result.
    x = FromU128(a > b ? a : b);
    ASSERT_GE(BigSub(x, FromU128(a > b ? b : a)), 0);
    ASSERT_EQ(ToU128(x), a > b ? a - b : b - a);

    BigNum p;
    ASSERT_GE(BigMul(FromU128(a), FromU128(b), p), 0);
    ASSERT_EQ(ToU128(p), a * b);
    const uint32_t w = uint32_t(r.Next(1));
    ASSERT_GE(BigMulWord(FromU128(a), w, p), 0);
    ASSERT_EQ(ToU128(p), a * w);
  }
}

TEST(BigNum, MulMayWriteOverAnOperand) {
  BigNum s = FromU128(0xFFFFFFFFFFFFFFFFull);
  // The square is 2^128 - 2^65 + 1, which fills four words.
  ASSERT_EQ(BigMul(s, s, s), 4);
  EXPECT_EQ(ToU128(s), U128(0xFFFFFFFFFFFFFFFFull) * 0xFFFFFFFFFFFFFFFFull);
}

TEST(BigNum, SubOfEqualNumbersIsZeroAndOfAGreaterIsRefused) {
  BigNum x = FromU128(U128(1) << 100);
  EXPECT_EQ(BigSub(x, FromU128(U128(1) << 100)), 0);
  x = FromU128(5);
  EXPECT_EQ(BigSub(x, FromU128(6)), -1);
  EXPECT_EQ(ToU128(x), 5u);
}

TEST(BigNum, ReduceAgreesWithNativeRemainder) {
  Operands r;
  for (int i = 0; i < 20000; ++i) {
    // A modulus of up to two words under a value of up to four makes the reduction window move
    // down through several positions.
    const U128 m = r.Next(2);
    if (m == 0) continue;
    const U128 x = r.Next(4);
    BigModTable table;
    table.entries[0] = FromU128(m);
    BigModTableBuild(table);
    ASSERT_EQ(table.count, kBigModTableEntries);
    BigNum n = FromU128(x);
    ASSERT_GE(BigModReduce(n, table), 0);
    ASSERT_EQ(ToU128(n), x % m) << uint64_t(x >> 64) << ":" << uint64_t(x) << " mod " << uint64_t(m);
  }
}

TEST(BigNum, RefusesWhatCannotFit) {
  BigNum full;
  full.count = kBigNumWords;
  // The top word is set so that the number really uses all 128 words; the refusals depend on the
  // counts, as 128 + 1 words exceed the room for a product.
  full.words[kBigNumWords - 1] = 1;
  BigNum one = FromU128(1);
  BigNum out;
  EXPECT_EQ(BigAdd(full, one), -1);
  EXPECT_EQ(BigMulWord(full, 2, out), -1);
  EXPECT_EQ(BigMul(full, one, out), -1);
  BigNum bad;
  bad.count = kBigNumWords + 1;
  EXPECT_EQ(BigSub(bad, one), -1);

  BigModTable table;
  table.entries[0] = FromU128(0);
  BigModTableBuild(table);
  EXPECT_EQ(table.count, 0);  // zero modulus
  // 65 words, one over the limit, with the top word set so that trimming cannot bring it back
  // under.
  table.entries[0].count = kBigNumWords / 2 + 1;
  table.entries[0].words[table.entries[0].count - 1] = 1;
  BigModTableBuild(table);
  EXPECT_EQ(table.count, 0);  // past 2048 bits
  BigNum x = FromU128(77);
  EXPECT_EQ(BigModReduce(x, table), -1);
  EXPECT_EQ(ToU128(x), 77u);
}

TEST(BigNum, BytesRoundTrip) {
  // Seven bytes span two words, 04030201h and 5; the last two are leading zeros, so the byte
  // length is 5.
  const uint8_t le[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00};
  BigNum n;
  EXPECT_EQ(BigFromBytesLe(le, sizeof le, n), 2);
  EXPECT_EQ(BigByteLength(n), 5);
  uint8_t be[5];
  BigToBytesBe(n, be);
  const uint8_t want[] = {0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(be, want, sizeof want));
  // 513 bytes are refused for their length, even though all are zero.
  uint8_t big[kBigNumWords * 4 + 1] = {};
  EXPECT_EQ(BigFromBytesLe(big, sizeof big, n), -1);
}

}  // namespace
}  // namespace zova
