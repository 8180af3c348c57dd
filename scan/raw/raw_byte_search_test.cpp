// The sector byte searches against the plain byte-by-byte answer: every
// range of a buffer with patterns planted at the edges of the sixteen-byte
// groups, near misses that share the first and last byte, and zero tails of
// every length.
#include "scan/raw/raw_byte_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/kernel_choice_test_support.h"

namespace zova {
namespace {

constexpr std::array<uint8_t, 4> kEocd = {'P', 'K', 5, 6};

int32_t FindPlain(const std::vector<uint8_t>& data, int32_t from, int32_t end) {
  for (int32_t i = from; i + 4 <= end; ++i)
    if (std::memcmp(data.data() + i, kEocd.data(), 4) == 0) return i;
  return -1;
}

int32_t NonZeroPlain(const std::vector<uint8_t>& data, int32_t length) {
  int32_t n = length;
  while (n > 0 && data[size_t(n - 1)] == 0) --n;
  return n;
}

// Both pattern searches: sixteen bytes at a time and, where the processor
// has it, thirty-two.
class RawByteSearchKernels : public KernelChoiceTest<UsePlainRawByteSearch> {};

INSTANTIATE_TEST_SUITE_P(Kernels, RawByteSearchKernels, testing::Values(false, true), KernelChoiceName);

TEST_P(RawByteSearchKernels, FindsTheFirstPatternInEveryRange) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(300);
  for (uint8_t& b : data) b = uint8_t(random());
  // Whole patterns at group edges and at the end, near misses in between.
  for (int32_t at : {0, 15, 16, 31, 32, 60, 63, 64, 67, 127, 130, 199, 255, 296})
    std::memcpy(&data[size_t(at)], kEocd.data(), 4);
  for (int32_t at : {30, 90, 140}) std::memcpy(&data[size_t(at)], "PKx\x06", 4);
  for (int32_t from = 0; from <= int32_t(data.size()); ++from)
    for (int32_t end = from; end <= int32_t(data.size()); ++end)
      ASSERT_EQ(RawFindBytes4(data.data(), from, end, kEocd), FindPlain(data, from, end)) << from << ".." << end;
}

TEST_P(RawByteSearchKernels, WalksEveryHitOfASector) {
  std::mt19937 random(11);
  std::vector<uint8_t> sector(512);
  for (int32_t round = 0; round < 200; ++round) {
    for (uint8_t& b : sector) b = uint8_t(random() % 8 == 0 ? 'P' : random());
    for (int32_t k = 0; k < 4; ++k) std::memcpy(&sector[random() % 509], kEocd.data(), 4);
    std::vector<int32_t> fast, plain;
    for (int32_t i = RawFindBytes4(sector.data(), 0, 512, kEocd); i >= 0;
         i = RawFindBytes4(sector.data(), i + 1, 512, kEocd))
      fast.push_back(i);
    for (int32_t i = FindPlain(sector, 0, 512); i >= 0; i = FindPlain(sector, i + 1, 512)) plain.push_back(i);
    ASSERT_EQ(fast, plain) << round;
  }
}

TEST_P(RawByteSearchKernels, NonZeroLengthEndsAtTheLastNonZeroByte) {
  std::vector<uint8_t> data(512, 0);
  EXPECT_EQ(RawNonZeroLength(data.data(), 512), 0);
  EXPECT_EQ(RawNonZeroLength(data.data(), 0), 0);
  for (int32_t last = 0; last < 512; ++last) {
    std::fill(data.begin(), data.end(), 0);
    data[0] = 1;
    data[size_t(last)] = 0x80;
    for (int32_t length : {1, 17, 63, 64, 65, 127, 128, 129, 200, 257, 511, 512})
      ASSERT_EQ(RawNonZeroLength(data.data(), length), NonZeroPlain(data, length)) << last << " in " << length;
  }
}

}  // namespace
}  // namespace zova
