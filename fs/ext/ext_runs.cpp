#include "fs/ext/ext_runs.h"

namespace zova {
namespace {

constexpr int64_t kInitialisedLengthMax = 32768;
constexpr int64_t kLowestDataBlock = 3;  // blocks 0..2 hold the boot block, superblock and descriptors

}  // namespace

bool ExtAddBlockRun(ExtentList& list, FsStatus status, bool noGapFill, int64_t fileBlock, int64_t startBlock,
                    int64_t length) {
  if (length == 0) return false;
  if (startBlock >= 0 && length > kInitialisedLengthMax) {
    length -= kInitialisedLengthMax;
    startBlock = startBlock < kLowestDataBlock ? kRunHole : -startBlock;
  }
  const int64_t end = ExtentListEnd(list);
  if (!noGapFill && fileBlock > end) ExtentListAppend(list, true, kFsOk, end, kRunUnallocated, fileBlock - end);
  return ExtentListAppend(list, false, status, fileBlock, startBlock, length);
}

}  // namespace zova
