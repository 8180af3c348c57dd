#pragma once
// The names of a tree's nodes and entries, packed into blocks of 65,532
// 16-bit units and addressed by 32-bit references (block << 16 | offset; the
// offset is at least 2, so 0 is never a reference). A block is reused whole
// once its last name is freed; blocks are released only with the store.
#include <cstdint>
#include <memory>
#include <vector>

#include "volume/vfs_types.h"

namespace zova {

constexpr uint8_t kVfsNameSpaceDos = 2;  // a short DOS-style alias name
constexpr int kVfsNameMaxLength = 255;

// The form in which volumes hand names to the tree: up to 255 UTF-16 units,
// not terminated, with the file system's name-space code.
struct VfsName {
  const char16_t* chars = nullptr;
  uint8_t length = 0;
  uint8_t nameSpace = 0;
};

class VfsNameStore {
 public:
  static constexpr int32_t kBlockUnits = 0xFFFC;
  static constexpr int32_t kHeaderUnits = 2;  // units in use, live names
  // References hold the block index in 16 bits.
  static constexpr int32_t kMaxBlocks = 0x10000;

  VfsNameRef VfsNameAdd(const VfsName& name) { return Store(name, false, 0); }
  // The name followed by a node index: the next name of a multi-named object.
  VfsNameRef VfsNameAddLinked(const VfsName& name, int32_t node) { return Store(name, true, node); }
  // The stored name; an empty name for 0 or a reference the store never gave.
  VfsName VfsNameAt(VfsNameRef ref) const;
  // The node stored behind a linked name; -1 when the reference is bad.
  int32_t VfsNameLink(VfsNameRef ref) const;
  // Releases the name when ref is not 0 and sets ref to 0.
  void VfsNameFree(VfsNameRef& ref);

  int32_t BlockCount() const { return int32_t(blocks_.size()); }
  int32_t FirstBlockWithRoom() const { return firstWithRoom_; }
  int32_t BlockUsedUnits(int32_t block) const { return blocks_[size_t(block)][0]; }
  int32_t BlockLiveNames(int32_t block) const { return blocks_[size_t(block)][1]; }

 private:
  VfsNameRef Store(const VfsName& name, bool linked, int32_t node);
  // The units of a stored record from its offset, 0 when the reference is bad.
  int32_t RecordUnits(VfsNameRef ref) const;

  std::vector<std::unique_ptr<char16_t[]>> blocks_;  // unit 0: in use, unit 1: live names
  int32_t firstWithRoom_ = 0;
};

}  // namespace zova
