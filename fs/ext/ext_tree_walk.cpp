#include "fs/ext/ext_tree_walk.h"

namespace zova {

void ExtTreeWalk::Fail(FsStatus s) {
  if (status == kFsOk) status = s;
  damaged = true;
}

bool ExtTreeWalk::ReadTreeBlock(uint64_t block, std::vector<uint8_t>& buffer) {
  if (treeBlocksLeft == 0) {
    MarkDamaged();
    return false;
  }
  --treeBlocksLeft;
  buffer.assign(blockSize, 0);
  const FsStatus s = source.ReadBlock(block, buffer);
  if (s != kFsOk) Fail(s);
  return true;
}

}  // namespace zova
