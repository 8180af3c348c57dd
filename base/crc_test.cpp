/*
 * Checks the three CRCs against published values and against a slow bitwise reference. Update and
 * Whole route a Kind to the matching function, so one loop can cover the three. The remaining
 * tests cut a message into pieces and expect the result of the uncut message. Input comes from
 * Noise, which is repeatable, so a failing length or cut can be run again.
 */
#include "base/crc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/digest_kernels.h"
#include "base/kernel_choice_test_support.h"

namespace zova {
namespace {

enum class Kind { kCrc16, kCrc32, kCrc32c };

// Results travel as 32 bits for each kind; the CRC-16 case narrows the previous value back to its
// own width.
uint32_t Update(Kind k, uint32_t previous, const void* p, size_t n) {
  switch (k) {
    case Kind::kCrc16: return Crc16Update(uint16_t(previous), p, n);
    case Kind::kCrc32: return Crc32Update(previous, p, n);
    case Kind::kCrc32c: return Crc32cUpdate(previous, p, n);
  }
  return 0;
}

uint32_t Whole(Kind k, const void* p, size_t n) {
  switch (k) {
    case Kind::kCrc16: return Crc16(p, n);
    case Kind::kCrc32: return Crc32(p, n);
    case Kind::kCrc32c: return Crc32c(p, n);
  }
  return 0;
}

// Bit by bit from the definition, sharing nothing with the code under test.
uint32_t Reference(Kind k, const uint8_t* p, size_t n) {
  const uint32_t poly = k == Kind::kCrc16 ? 0xA001 : k == Kind::kCrc32 ? 0xEDB88320 : 0x82F63B78;
  // One 32-bit loop serves the 16-bit CRC too: it starts at 0xFFFF and only shifts right, so the
  // upper half stays clear until the final inversion, which the mask trims.
  const uint32_t mask = k == Kind::kCrc16 ? 0xFFFF : 0xFFFFFFFF;
  uint32_t crc = mask;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ poly : crc >> 1;
  }
  return ~crc & mask;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // The seed wraps modulo 2^32 by design. Bits 23 to 30 are taken because the low bits of such a
  // generator repeat after short periods.
  for (uint8_t& b : v) b = uint8_t((seed = seed * 1103515245 + 12345) >> 23);
  return v;
}

constexpr Kind kKinds[] = {Kind::kCrc16, Kind::kCrc32, Kind::kCrc32c};

// Every test runs on the folding kernel (where the CPU has it) and on the
// table code alone.
class CrcTest : public KernelChoiceTest<UsePlainDigestKernels> {};

INSTANTIATE_TEST_SUITE_P(Kernels, CrcTest, testing::Values(false, true), KernelChoiceName);

TEST_P(CrcTest, PublishedCheckValues) {
  std::vector<uint8_t> zeros(32, 0), ones(32, 0xFF), up(32), down(32);
  // The rising and falling patterns would expose bytes taken in the wrong order, which the
  // constant fills cannot.
  for (int i = 0; i < 32; ++i) up[i] = uint8_t(i), down[i] = uint8_t(31 - i);
  const struct {
    Kind kind;
    std::vector<uint8_t> data;
    uint32_t expected;
  } cases[] = {
      {Kind::kCrc16, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xB4C8},
      {Kind::kCrc32, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xCBF43926},
      {Kind::kCrc32c, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xE3069283},
      // The iSCSI examples.
      {Kind::kCrc32c, zeros, 0x8A9136AA},
      {Kind::kCrc32c, ones, 0x62A8AB43},
      {Kind::kCrc32c, up, 0x46DD794E},
      {Kind::kCrc32c, down, 0x113FDB5C},
      {Kind::kCrc16, {}, 0},
      {Kind::kCrc32, {}, 0},
      {Kind::kCrc32c, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " size " << c.data.size());
    // An empty vector may hand over a null pointer with size 0, and the CRC of nothing is 0.
    EXPECT_EQ(Whole(c.kind, c.data.data(), c.data.size()), c.expected);
  }
}

// Every length up to a few folding rounds, and odd starting addresses, so
// that each tail the folding leaves to the table is met.
TEST_P(CrcTest, AgreesWithTheBitwiseDefinition) {
  const std::vector<uint8_t> data = Noise(1200, 7);
  for (Kind k : kKinds) {
    // 400 bytes make six 64-byte rounds and one 16-byte lane, so lengths on both sides of the
    // 64-byte folding threshold are met.
    for (size_t n = 0; n <= 400; ++n) {
      ASSERT_EQ(Whole(k, data.data() + 1, n), Reference(k, data.data() + 1, n)) << int(k) << " length " << n;
    }
    // The length shrinks as the start moves, from 1200 down to 1185, so the bytes left after whole
    // 16-byte lanes also take each count from 0 to 15.
    for (size_t start = 0; start < 16; ++start) {
      const size_t n = data.size() - start;
      EXPECT_EQ(Whole(k, data.data() + start, n), Reference(k, data.data() + start, n)) << int(k) << " at " << start;
    }
  }
}

TEST_P(CrcTest, ChainingAtEverySplitEqualsTheWhole) {
  const std::vector<uint8_t> data = Noise(300, 99);
  for (Kind k : kKinds) {
    const uint32_t whole = Whole(k, data.data(), data.size());
    // The cuts at 0 and at the full size feed an empty piece, which must hand the previous result
    // through unchanged.
    for (size_t cut = 0; cut <= data.size(); ++cut) {
      const uint32_t first = Update(k, 0, data.data(), cut);
      ASSERT_EQ(Update(k, first, data.data() + cut, data.size() - cut), whole) << int(k) << " cut " << cut;
    }
  }
}

TEST_P(CrcTest, BeginStepEndEqualsCrc32OfTheConcatenation) {
  const std::vector<uint8_t> data = Noise(5000, 3);
  // 63 and 64 lie on either side of the folding threshold. 4983 plus the 17 bytes of the middle
  // step is 5000, which leaves the last step empty.
  for (size_t cut : {0, 1, 63, 64, 1000, 4983}) {
    uint32_t state = 0;
    Crc32Begin(state);
    EXPECT_EQ(state, 0xFFFFFFFFu);
    Crc32Step(state, data.data(), cut);
    Crc32Step(state, data.data() + cut, 17);
    Crc32Step(state, data.data() + cut + 17, data.size() - cut - 17);
    EXPECT_EQ(Crc32End(state), Crc32(data.data(), data.size())) << "cut " << cut;
  }
}

TEST_P(CrcTest, LargeBufferMatchesTheDefinition) {
  // 1 << 20 is a multiple of 64, so the folding loop runs for thousands of rounds and leaves no
  // tail for the table.
  const std::vector<uint8_t> data = Noise(1 << 20, 42);
  for (Kind k : kKinds) EXPECT_EQ(Whole(k, data.data(), data.size()), Reference(k, data.data(), data.size()));
}

}  // namespace
}  // namespace zova
