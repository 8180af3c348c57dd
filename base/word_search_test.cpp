#include "base/word_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/endian.h"

namespace zova {
namespace {

constexpr uint32_t kA = 0x454C4946;  // "FILE"
constexpr uint32_t kB = 0x44414142;  // "BAAD"

// Runs the checks with the wide kernel (where the processor has one) and
// without it: both must answer alike.
template <class Checks>
void BothKernels(Checks checks) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "wide");
    UsePlainWordSearch(plain);
    checks();
  }
  UsePlainWordSearch(false);
}

size_t Slow(const std::vector<uint8_t>& d, size_t from, size_t end, uint32_t a, uint32_t b) {
  for (size_t p = from; p + 4 <= end; p += 4)
    if (LoadLe32(d.data() + p) == a || LoadLe32(d.data() + p) == b) return p;
  return end;
}

TEST(WordSearch, FindsTheFirstWordOnTheGridOfFrom) {
  std::vector<uint8_t> d(300, 0);
  StoreLe32(d.data() + 130, kA);  // off the grid of 0, on the grid of 2
  StoreLe32(d.data() + 200, kB);
  StoreLe32(d.data() + 296, kA);  // the last whole word
  struct Case {
    size_t from, end, want;
  } cases[] = {
      {0, 300, 200}, {2, 300, 130}, {131, 300, 300}, {201, 300, 300}, {204, 300, 296},
      {204, 299, 299}, {0, 3, 3},   {300, 300, 300},          {0, 0, 0},       {130, 134, 130},
  };
  BothKernels([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(FindLe32Either(d.data(), c.from, c.end, kA, kB), c.want) << c.from << ".." << c.end;
      EXPECT_EQ(Slow(d, c.from, c.end, kA, kB), c.want) << c.from << ".." << c.end;
    }
  });
}

TEST(WordSearch, AgreesWithAWordByWordSearchOnRandomBytes) {
  std::mt19937 rng(48);
  std::vector<uint8_t> d(1 << 16);
  for (uint8_t& x : d) x = uint8_t(rng());
  for (int i = 0; i < 40; ++i) StoreLe32(d.data() + rng() % (d.size() - 4), i % 2 ? kA : kB);
  BothKernels([&] {
    std::mt19937 steps(7);
    for (size_t from = 0; from < d.size(); from += 1 + steps() % 3000) {
      const size_t end = d.size() - steps() % 7;
      const size_t got = FindLe32Either(d.data(), from, end, kA, kB);
      ASSERT_EQ(got, Slow(d, from, end, kA, kB)) << from;
      if (got + 4 <= end) from = got;
    }
  });
}

// A lone word at each place of the first strides, up to the last whole
// word, on the grid of 0 and of 2: found there, and nothing behind it.
TEST(WordSearch, FindsALoneWordAtEveryPlace) {
  constexpr size_t kBytes = 520;
  BothKernels([&] {
    for (const size_t grid : {0, 2}) {
      for (size_t at = grid; at + 4 <= kBytes; at += 4) {
        std::vector<uint8_t> d(kBytes, 0);
        StoreLe32(d.data() + at, at % 8 ? kA : kB);
        EXPECT_EQ(FindLe32Either(d.data(), grid, kBytes, kA, kB), at) << at;
        EXPECT_EQ(FindLe32Either(d.data(), at + 4, kBytes, kA, kB), kBytes) << at;
        EXPECT_EQ(FindLe32Either(d.data(), grid, at + 3, kA, kB), at + 3) << at;
      }
    }
  });
}

// Words that share every bit the two have in common but are neither one
// do not end the search.
TEST(WordSearch, StepsOverWordsThatAreNearlyEither) {
  std::vector<uint8_t> d(4096, 0);
  const uint32_t differ = kA ^ kB;
  for (size_t p = 0; p < 2048; p += 20) StoreLe32(d.data() + p, kA ^ (differ & (p % 3 ? 0x4 : 0x00010000)));
  StoreLe32(d.data() + 3000, kB);
  BothKernels([&] {
    EXPECT_EQ(FindLe32Either(d.data(), 0, d.size(), kA, kB), 3000u);
    EXPECT_EQ(FindLe32Either(d.data(), 0, 2048, kA, kB), 2048u);
  });
}

}  // namespace
}  // namespace zova
