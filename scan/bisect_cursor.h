#pragma once
// The visit order of the searches that read a range of a device block by
// block: first one block at the start of the range, then the blocks of ever
// finer grids (half way, then the quarters, ...), so that a coarse picture
// of the whole range exists early and becomes finer the longer the search
// runs. Sectors throughout; the range end is inclusive.
#include <cstdint>

namespace zova {

struct BisectCursor {
  int64_t rangeStart = 0, rangeEnd = 0;
  int64_t block = 0;  // sectors a visit covers, a power of two
  int64_t inc = 0;    // distance between the blocks of the pass
  int64_t first = 0;  // first block of the pass not before the range start
  int64_t shift = 0;  // the pass's grid offset: 0 in the first pass, else inc / 2
  int64_t sec = 0;    // where the next visit begins
  int64_t scanned = 0;  // estimate of the sectors visited
};

// The smallest power of two of sectors that holds the bytes.
int64_t BisectBlockSectors(int64_t bytes, uint32_t sectorBytes);

// The cursor at the first block of the first pass over the range.
void BisectReset(BisectCursor& c);
// Every sector of the range has been visited.
bool BisectDone(const BisectCursor& c);
// Moves to the next pass while the cursor lies past the range end; false
// when no pass is left.
bool BisectNextPass(BisectCursor& c);
// The start of the grid block that holds sec (shift set for it).
int64_t BisectBlockBase(BisectCursor& c);
// To the block after the one at base on this pass (past the range end when
// the pass has none left).
void BisectAdvance(BisectCursor& c, int64_t base);
// Recomputes the scanned estimate.
void BisectProgress(BisectCursor& c);

}  // namespace zova
