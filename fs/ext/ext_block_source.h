#pragma once
// Where the block-list walks read indirect blocks and extent-tree nodes: whole
// blocks of one volume by number.
#include <cstdint>
#include <span>

#include "volume/fs_status.h"

namespace zova {

class ExtBlockSource {
 public:
  virtual ~ExtBlockSource() = default;
  // Reads block number block (out.size() bytes each) into out, which holds
  // whatever could be read (zeros elsewhere); the status of the read.
  virtual FsStatus ReadBlock(uint64_t block, std::span<uint8_t> out) = 0;
  // The bytes block pointers may reach: the volume's size, or the device's
  // when that is larger or the volume's is not known.
  virtual uint64_t ReachableBytes() const = 0;
};

}  // namespace zova
