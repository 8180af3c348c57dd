#pragma once
// Logical addresses of a volume to device positions: through the system
// chunk array of the parameters, through the chunk tree, or through the
// chunk map once the volume has built it.
#include <cstdint>
#include <memory>

#include "fs/btrfs/btrfs_block_source.h"
#include "fs/btrfs/btrfs_chunk.h"
#include "fs/btrfs/btrfs_chunk_map.h"
#include "fs/btrfs/btrfs_node.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova {

class BtrfsTreePath;

// What reading the trees of an opened volume needs: the bytes, the
// parameters, the chunk-tree root and the volume's chunk map. The owner
// keeps them alive while paths and mappers use them.
struct BtrfsVolumeAccess {
  BtrfsBlockSource* source = nullptr;
  const BtrfsParams* params = nullptr;
  BtrfsNodeRef chunkRoot;
  const BtrfsChunkMap* chunkMap = nullptr;
};

// Maps through the chunk map while it is complete, else through a search
// of the chunk tree (whose own blocks map through the system chunk array).
class BtrfsChunkMapper {
 public:
  BtrfsChunkMapper(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsNodeRef chunkRoot,
                   const BtrfsChunkMap* chunkMap);
  ~BtrfsChunkMapper();
  BtrfsChunkMapper(const BtrfsChunkMapper&) = delete;
  BtrfsChunkMapper& operator=(const BtrfsChunkMapper&) = delete;

  BtrfsChunkMapping Map(uint32_t copy, uint64_t logical);
  // 0x8005 without a chunk-tree root; a failed chunk tree's status.
  FsStatus status() const { return status_; }

 private:
  BtrfsChunkMapping MapByTree(uint32_t copy, uint64_t logical);
  bool EnsurePath();

  BtrfsBlockSource& source_;
  const BtrfsParams& params_;
  BtrfsNodeRef chunkRoot_;
  const BtrfsChunkMap* chunkMap_;
  std::unique_ptr<BtrfsTreePath> path_;
  bool failed_ = false;
  FsStatus status_ = kFsOk;
};

std::unique_ptr<BtrfsChunkMapper> BtrfsChunkMapperCreateFor(const BtrfsVolumeAccess& access);

// The copy of the logical address relative to the volume start (0 not
// mapped); without a mapper through the system chunk array. A position at
// or past the file system's total size is given with status 0x8016.
BtrfsChunkMapping BtrfsMapLogicalEx(const BtrfsParams& params, BtrfsChunkMapper* mapper, uint32_t copy,
                                    uint64_t logical);

// Volume start + physical offset of the first copy, or -1.
int64_t BtrfsLogicalToDevicePos(const BtrfsParams& params, BtrfsChunkMapper* mapper, uint64_t logical);
// Volume start + a physical offset, or -1 when it does not fit.
int64_t BtrfsDevicePosition(const BtrfsParams& params, uint64_t physical);

}  // namespace zova
