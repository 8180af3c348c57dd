#pragma once
// The block sources of the module and the reader: the partition code's view
// of a device (the superblock check), and a reader's run source (files).
#include <cstdint>
#include <span>

#include "fs/ext/ext_block_source.h"
#include "volume/run_source.h"

namespace zova {

class PartDevice;

// Blocks of the volume at byte start of a device, read under a change set.
class ExtPartDeviceSource : public ExtBlockSource {
 public:
  ExtPartDeviceSource(PartDevice& device, int64_t start, int64_t volumeBytes, int32_t changeSetId)
      : device_(device), start_(start), volumeBytes_(volumeBytes), changeSetId_(changeSetId) {}
  FsStatus ReadBlock(uint64_t block, std::span<uint8_t> out) override;
  uint64_t ReachableBytes() const override;

 private:
  PartDevice& device_;
  int64_t start_;
  int64_t volumeBytes_;
  int32_t changeSetId_;
};

// Blocks of a reader's region, read with the flags and change set of a
// request.
class ExtRunSourceBlocks : public ExtBlockSource {
 public:
  ExtRunSourceBlocks(const RunSource& source, ReadOptions flags, int32_t setId)
      : source_(source), flags_(flags), setId_(setId) {}
  FsStatus ReadBlock(uint64_t block, std::span<uint8_t> out) override;
  uint64_t ReachableBytes() const override;

 private:
  const RunSource& source_;
  ReadOptions flags_;
  int32_t setId_;
};

}  // namespace zova
