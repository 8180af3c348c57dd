#pragma once
// Where the engine's bytes come from: byte positions of the device that
// holds the volume. The device wrapper reads through the I/O engine; a
// memory source serves tests and fuzzing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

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

// Bytes held by the caller; past their end an I/O error.
class BtrfsMemorySource : public BtrfsBlockSource {
 public:
  explicit BtrfsMemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    std::memset(buffer, 0, count);
    if (position < 0 || uint64_t(position) >= bytes_.size()) return kFsIoError;
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - uint64_t(position));
    std::memcpy(buffer, bytes_.data() + position, n);
    return n == count ? kFsOk : kFsIoError;
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace zova
