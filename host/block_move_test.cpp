#include "host/block_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zova {
namespace {

using MoveFn = void (*)(void*, const void*, size_t);

// Every relative alignment, sizes around the piece size and a cache line,
// and ranges that overlap either way must give what memmove gives, whether
// the stores stay in the cache or pass it.
void ExpectMovesLikeMemmove(MoveFn move) {
  const size_t sizes[] = {0, 1, 63, 64, 65, 127, 2047, 2048, 2049, 4096, 70001};
  const ptrdiff_t shifts[] = {0, 1, 16, 64, 100, 4096, -16, -3};
  std::vector<uint8_t> source(80000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 13 + (i >> 8));
  for (size_t n : sizes) {
    for (ptrdiff_t shift : shifts) {
      for (bool overlapping : {false, true}) {
        std::vector<uint8_t> a(source.size() * 2 + 8192), b;
        const size_t from = 4096 + 7;
        std::memcpy(a.data() + from, source.data(), n);
        b = a;
        const size_t to = overlapping ? from + shift : from + source.size() + 100 + shift;
        move(a.data() + to, a.data() + from, n);
        std::memmove(b.data() + to, b.data() + from, n);
        EXPECT_EQ(a, b) << "n " << n << " shift " << shift << " overlapping " << overlapping;
      }
    }
  }
}

TEST(BlockMoveTest, MovesWhatMemmoveMovesAtEveryAlignmentAndOverlap) { ExpectMovesLikeMemmove(BlockMove); }

TEST(BlockMoveTest, StreamMoveMovesWhatMemmoveMoves) { ExpectMovesLikeMemmove(StreamMove); }

}  // namespace
}  // namespace zova
