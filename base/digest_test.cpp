#include "base/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/digest_blocks.h"
#include "base/digest_kernels.h"
#include "base/kernel_choice_test_support.h"
#include "host/cpu_features.h"

namespace zova {
namespace {

enum class Algo { kMd5, kSha1, kSha256 };

std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

size_t DigestSize(Algo a) {
  return a == Algo::kMd5 ? kMd5DigestSize : a == Algo::kSha1 ? kSha1DigestSize : kSha256DigestSize;
}

void Init(Algo a, HashContext& ctx, const uint32_t* initial = nullptr) {
  if (a == Algo::kMd5) Md5Init(ctx, initial);
  if (a == Algo::kSha1) Sha1Init(ctx, initial);
  if (a == Algo::kSha256) Sha256Init(ctx, initial);
}

void Update(Algo a, HashContext& ctx, const void* p, size_t n) {
  if (a == Algo::kMd5) Md5Update(ctx, p, n);
  if (a == Algo::kSha1) Sha1Update(ctx, p, n);
  if (a == Algo::kSha256) Sha256Update(ctx, p, n);
}

void Final(Algo a, HashContext& ctx) {
  if (a == Algo::kMd5) Md5Final(ctx);
  if (a == Algo::kSha1) Sha1Final(ctx);
  if (a == Algo::kSha256) Sha256Final(ctx);
}

std::string DigestHex(Algo a, const HashContext& ctx) { return Hex(HashDigest(ctx), DigestSize(a)); }

// Feeds the message in pieces of `piece` bytes (0: one call).
std::string Pieces(Algo a, const std::string& m, size_t piece) {
  HashContext ctx;
  Init(a, ctx);
  if (piece == 0) piece = m.size() + 1;
  for (size_t at = 0; at < m.size(); at += piece) Update(a, ctx, m.data() + at, std::min(piece, m.size() - at));
  Final(a, ctx);
  return DigestHex(a, ctx);
}

std::string OneCall(Algo a, const std::string& m) {
  uint8_t out[kSha256DigestSize];
  if (a == Algo::kMd5) Md5Buffer(m.data(), m.size(), out);
  if (a == Algo::kSha1) Sha1Buffer(m.data(), m.size(), out);
  if (a == Algo::kSha256) Sha256Buffer(m.data(), m.size(), out);
  return Hex(out, DigestSize(a));
}

struct Vector {
  const char* name;
  std::string message;
  const char* md5;
  const char* sha1;
  const char* sha256;
  const char* Expected(Algo a) const { return a == Algo::kMd5 ? md5 : a == Algo::kSha1 ? sha1 : sha256; }
};

// RFC 1321's suite and the FIPS 180-4 examples (the 448- and 896-bit messages
// and a million "a"), each with all three digests.
const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> v = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"a", "a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8",
       "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0",
       "c12252ceda8be8994d5fa0290a47231c1d16aae3",
       "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650"},
      {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
       "32d10c7b8cf96570ca04ce37f2a19d84240d3a89",
       "71c480df93d6ae2f1efad1447c66c9525e316218cf51fc8d9ed832f2daf18b73"},
      {"letters and digits", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f", "761c457bf73b14d27e9e9265c46f4b4dda11f940",
       "db4bfcbd4da0cd85a60c3c37d3fbd8805c77f15fc6b1fdfe614ee0a7c8fdb4c0"},
      {"eight times 1234567890",
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732",
       "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
       "rstu",
       "03dd8807a93175fb062dfb55dc7d359c", "a49b2446a02c645bf419f995b67091253a04a259",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"a million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return v;
}

constexpr Algo kAlgos[] = {Algo::kMd5, Algo::kSha1, Algo::kSha256};

// Every test runs on the fastest kernels this CPU has and on the plain code.
class DigestTest : public KernelChoiceTest<UsePlainDigestKernels> {};

INSTANTIATE_TEST_SUITE_P(Kernels, DigestTest, testing::Values(false, true), KernelChoiceName);

TEST_P(DigestTest, PublishedVectorsInOneCallAndInPieces) {
  for (const Vector& v : Vectors()) {
    for (Algo a : kAlgos) {
      SCOPED_TRACE(std::string(v.name) + " algo " + std::to_string(int(a)));
      EXPECT_EQ(OneCall(a, v.message), v.Expected(a));
      EXPECT_EQ(Pieces(a, v.message, 0), v.Expected(a));
      // Odd pieces keep the buffer partly full across block edges.
      EXPECT_EQ(Pieces(a, v.message, v.message.size() > 1000 ? 997 : 1), v.Expected(a));
    }
  }
}

TEST_P(DigestTest, SplitAtEveryOffsetGivesTheSameDigest) {
  const std::string& m = Vectors()[8].message;  // 112 bytes: two blocks and a tail
  for (Algo a : kAlgos) {
    for (size_t cut = 0; cut <= m.size(); ++cut) {
      SCOPED_TRACE(cut);
      HashContext ctx;
      Init(a, ctx);
      Update(a, ctx, m.data(), cut);
      Update(a, ctx, m.data() + cut, m.size() - cut);
      Final(a, ctx);
      EXPECT_EQ(DigestHex(a, ctx), Vectors()[8].Expected(a));
    }
  }
}

// Digests of every length from 0 to 200 bytes, themselves digested: any slip
// in the padding at one length (55, 56, 63, 64 ... bytes) changes the result.
TEST_P(DigestTest, EveryLengthAroundTheBlockEdges) {
  const struct {
    Algo algo;
    const char* expected;
  } cases[] = {
      {Algo::kMd5, "3c2e2f5ba85a139b95d47a02f96f81c1"},
      {Algo::kSha1, "02d79069dc73ad0af03448abfaffbb710334f1e9"},
      {Algo::kSha256, "3275febb4612d86d586eb9f11cd21e648a9fc7d95e0f6b8d362786e28c9c5b79"},
  };
  for (const auto& c : cases) {
    HashContext all;
    Init(c.algo, all);
    for (size_t n = 0; n <= 200; ++n) {
      std::string m(n, '\0');
      for (size_t i = 0; i < n; ++i) m[i] = char((i * 7 + 3) & 0xFF);
      HashContext one;
      Init(c.algo, one);
      Update(c.algo, one, m.data(), m.size());
      Final(c.algo, one);
      Update(c.algo, all, HashDigest(one), DigestSize(c.algo));
    }
    Final(c.algo, all);
    EXPECT_EQ(DigestHex(c.algo, all), c.expected);
  }
}

TEST_P(DigestTest, ShaLastDataAndFinalForms) {
  const Vector& v = Vectors()[2];  // "abc"
  HashContext ctx;
  Sha1Init(ctx);
  Sha1Update(ctx, "a", 1);
  Sha1FinalInto(ctx, "bc", 2);
  EXPECT_EQ(Hex(HashDigest(ctx), kSha1DigestSize), v.sha1);

  // After UpdateLast the message is complete: later data is ignored and the
  // final call only puts the words into byte order.
  Sha256Init(ctx);
  Sha256UpdateLast(ctx, "abc", 3);
  EXPECT_EQ(ctx.finished, kHashPadded);
  Sha256Update(ctx, "x", 1);
  Sha256FinalInto(ctx, "y", 1);
  EXPECT_EQ(Hex(HashDigest(ctx), kSha256DigestSize), v.sha256);

  Sha1Init(ctx);
  Sha1UpdateLast(ctx, "abc", 3);
  Sha1Final(ctx);
  EXPECT_EQ(Hex(HashDigest(ctx), kSha1DigestSize), v.sha1);
}

TEST_P(DigestTest, FinishedContextStaysFinished) {
  for (Algo a : kAlgos) {
    HashContext ctx;
    Init(a, ctx);
    Update(a, ctx, "abc", 3);
    Final(a, ctx);
    Update(a, ctx, "more", 4);
    Final(a, ctx);  // a second finish must not swap the words back
    EXPECT_EQ(DigestHex(a, ctx), Vectors()[2].Expected(a));
    EXPECT_EQ(ctx.finished, kHashDigestReady);
  }
}

TEST_P(DigestTest, ContextFieldsFollowTheLayout) {
  HashContext ctx;
  Md5Init(ctx);
  EXPECT_EQ(ctx.algorithm, kHashTagMd5);
  EXPECT_EQ(ctx.blockSize, 64u);
  EXPECT_EQ(ctx.bigEndian, 0);
  Md5Update(ctx, "0123456789", 10);
  Md5Update(ctx, std::string(60, 'x').data(), 60);
  EXPECT_EQ(ctx.bitLength, 70u * 8);
  EXPECT_EQ(ctx.buffered, 6u);
  EXPECT_EQ(ctx.paddingWritten, 0);
  for (Algo a : {Algo::kSha1, Algo::kSha256}) {
    Init(a, ctx);
    EXPECT_EQ(ctx.algorithm, kHashTagSha);
    EXPECT_EQ(ctx.bigEndian, 1);
    // 56 bytes leave no room for the length behind the 80h byte.
    Update(a, ctx, Vectors()[7].message.data(), 56);
    Final(a, ctx);
    EXPECT_EQ(ctx.paddingWritten, 1);
    EXPECT_EQ(ctx.finished, kHashDigestReady);
    EXPECT_EQ(ctx.buffered, 0u);
  }
  Sha1Init(ctx);
  Sha1Final(ctx);
  EXPECT_EQ(ctx.state[0], 0xEEA339DAu);  // da39a3ee as the first word in byte order
}

// An explicit initial state continues from a saved one: two blocks fed to a
// fresh context give the same words as the second block fed to a context
// started from the words after the first.
TEST_P(DigestTest, InitialStateContinuesFromSavedWords) {
  const std::string first(64, 'p'), second(64, 'q');
  for (Algo a : kAlgos) {
    HashContext whole, half, rest;
    Init(a, whole);
    Update(a, whole, first.data(), 64);
    Update(a, whole, second.data(), 64);
    Init(a, half);
    Update(a, half, first.data(), 64);
    Init(a, rest, half.state);
    Update(a, rest, second.data(), 64);
    EXPECT_EQ(std::memcmp(whole.state, rest.state, sizeof whole.state), 0);
  }
}

// The CPU kernels against the plain ones on many blocks of one call, so that
// the state carried from block to block inside a kernel is checked as well.
TEST(DigestKernels, ShaExtensionsMatchThePlainCode) {
  if (!CpuHasShaExtensions()) GTEST_SKIP() << "no SHA instructions on this CPU";
  std::vector<uint8_t> data(64 * 37);
  uint32_t seed = 12345;
  for (uint8_t& b : data) b = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
  for (size_t blocks : {1, 2, 37}) {
    uint32_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8}, fast[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Sha1BlocksPlain(plain, data.data(), blocks);
    Sha1BlocksShaNi(fast, data.data(), blocks);
    EXPECT_EQ(std::memcmp(plain, fast, sizeof plain), 0) << "SHA-1, blocks " << blocks;
    std::memcpy(fast, plain, sizeof plain);
    Sha256BlocksPlain(plain, data.data(), blocks);
    Sha256BlocksShaNi(fast, data.data(), blocks);
    EXPECT_EQ(std::memcmp(plain, fast, sizeof plain), 0) << "SHA-256, blocks " << blocks;
  }
}

TEST(DigestSelfTest, Passes) {
  EXPECT_EQ(DigestSelfTestFailure(), nullptr);
  EXPECT_TRUE(DigestUnitInit());
}

}  // namespace
}  // namespace zova
