#pragma once
// The inodes the panels and the tree ask for, read from pieces of the
// inode tables kept in memory, each group's table looked up once: listing a
// folder of many files reads a few hundred inodes per device read, in
// whatever order its entries name them.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/common/piece_cache.h"
#include "fs/ext/ext_reader.h"

namespace zova {

class ExtInodeCache {
 public:
  explicit ExtInodeCache(ExtReader& reader);
  // As ExtReadInode.
  ExtInodeRead Read(int64_t n, std::span<uint8_t> buffer);
  // What was kept no longer stands (the volume is read anew).
  void Clear();

 private:
  struct Table {
    bool known = false;
    int64_t block = -1;
    FsStatus status = kFsOk;
  };
  const Table& TableOf(uint32_t group);

  ExtReader& reader_;
  std::vector<Table> tables_;  // by group
  PieceCache pieces_;          // by volume-relative byte position
};

}  // namespace zova
