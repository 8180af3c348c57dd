#pragma once
// Where the engine's bytes come from: byte positions of the device that
// holds the volume. The device wrapper reads through the I/O engine; a
// memory source serves tests and fuzzing.
#include <cstdint>
#include <memory>

#include "volume/byte_source.h"
#include "volume/fs_status.h"

namespace zova {

struct BtrfsNode;

class BtrfsBlockSource {
 public:
  virtual ~BtrfsBlockSource() = default;
  // Fills count bytes from the byte position; what cannot be read is
  // zero-filled and reported by the status (as FsStatusFromIo gives it).
  virtual FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) = 0;
  // A source that keeps blocks may remember that a block's checksum held
  // over its first size bytes, so that a kept copy is not checked again.
  virtual bool ChecksumKnownGood(int64_t /*position*/, uint32_t /*size*/) const { return false; }
  virtual void NoteChecksumGood(int64_t /*position*/, uint32_t /*size*/) {}
  // It may also keep a block parsed, so that every lookup through a tree's
  // upper levels shares one node instead of copying it: the node read at the
  // position from size bytes, every check of it held; null when not kept.
  virtual std::shared_ptr<const BtrfsNode> KeptNode(int64_t /*position*/, uint32_t /*size*/) { return nullptr; }
  // A node read whole from its device position, every check held.
  virtual void KeepNode(std::shared_ptr<const BtrfsNode> /*node*/) {}
};

using BtrfsMemorySource = FsMemorySourceOf<BtrfsBlockSource>;

}  // namespace zova
