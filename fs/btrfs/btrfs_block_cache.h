#pragma once
// Tree blocks kept in memory: every inode and directory lookup descends
// from a tree's root, so the upper levels of the trees are read again and
// again. Only whole blocks of the volume's node and leaf sizes that read
// without an error are kept, the least recently used dropped first; other
// reads pass straight through. A kept block's checksum is checked once, and
// a block found sound is kept as its parsed node, shared by every reader.
#include <cstdint>

#include "fs/btrfs/btrfs_block_source.h"
#include "fs/common/piece_cache.h"

namespace zova {

class BtrfsCachedSource : public BtrfsBlockSource {
 public:
  // The blocks held take at most budgetBytes.
  BtrfsCachedSource(BtrfsBlockSource& inner, uint32_t nodeSize, uint32_t leafSize, size_t budgetBytes);
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override;
  bool ChecksumKnownGood(int64_t position, uint32_t size) const override;
  void NoteChecksumGood(int64_t position, uint32_t size) override;
  std::shared_ptr<const BtrfsNode> KeptNode(int64_t position, uint32_t size) override;
  void KeepNode(std::shared_ptr<const BtrfsNode> node) override;

 private:
  BtrfsBlockSource& inner_;
  uint32_t nodeSize_;
  uint32_t leafSize_;
  // A piece's tag: the bytes its checksum held over; 0 not checked. Its
  // made: the parsed node, which then holds the bytes.
  mutable PieceCache blocks_;
};

}  // namespace zova
