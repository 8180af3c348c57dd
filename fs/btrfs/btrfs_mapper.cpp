#include "fs/btrfs/btrfs_mapper.h"

#include <cstdint>

#include "base/endian.h"
#include "fs/btrfs/btrfs_path.h"

namespace zova {
namespace {

BtrfsChunkMapping Unmapped(FsStatus status) {
  BtrfsChunkMapping m;
  m.status = status != kFsOk ? status : kBtrfsBad;
  return m;
}

BtrfsChunkMapping FromChunkMap(const BtrfsChunkMap& map, uint32_t copy, uint64_t logical) {
  if (logical > uint64_t(INT64_MAX)) return Unmapped(kBtrfsBad);
  const BtrfsChunkLookup l = map.Lookup(copy, int64_t(logical));
  BtrfsChunkMapping m;
  m.copies = l.copies;
  m.status = l.status;
  if (l.deviceOffset > 0) {
    m.physical = uint64_t(l.deviceOffset) + uint64_t(l.offsetInChunk);
    m.bytesLeft = uint64_t(l.chunkLength - l.offsetInChunk);
  }
  return m;
}

}  // namespace

BtrfsChunkMapper::BtrfsChunkMapper(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsNodeRef chunkRoot,
                                   const BtrfsChunkMap* chunkMap)
    : source_(source), params_(params), chunkRoot_(std::move(chunkRoot)), chunkMap_(chunkMap) {
  if (!chunkRoot_) status_ = kBtrfsBad;
}

BtrfsChunkMapper::~BtrfsChunkMapper() = default;

BtrfsChunkMapping BtrfsChunkMapper::Map(uint32_t copy, uint64_t logical) {
  if (chunkMap_ && chunkMap_->complete) return FromChunkMap(*chunkMap_, copy, logical);
  return MapByTree(copy, logical);
}

bool BtrfsChunkMapper::EnsurePath() {
  if (path_) return true;
  if (failed_ || !chunkRoot_) {
    failed_ = true;
    return false;
  }
  // The chunk tree's own blocks map through the system chunk array.
  path_ = std::make_unique<BtrfsTreePath>(source_, params_, nullptr);
  if (path_->Init(chunkRoot_)) return true;
  status_ = path_->status() != kFsOk ? path_->status() : kBtrfsBad;
  failed_ = true;
  path_.reset();
  return false;
}

BtrfsChunkMapping BtrfsChunkMapper::MapByTree(uint32_t copy, uint64_t logical) {
  if (!EnsurePath()) return Unmapped(status_);
  BtrfsSearchKey key;
  key.objectid = kBtrfsFirstChunkTree;
  key.type = kBtrfsChunkItem;
  key.offset = logical;
  key.atOrBefore = true;
  if (!path_->Search(key, true)) return Unmapped(path_->status());
  const BtrfsItem& it = path_->item();
  if (!path_->AtLeaf() || it.key.objectid != kBtrfsFirstChunkTree || it.key.type != kBtrfsChunkItem ||
      it.key.offset > logical || it.size < kBtrfsChunkMinBytes)
    return Unmapped(kBtrfsBad);
  // An address between two chunks lies in neither.
  const uint64_t offset = logical - it.key.offset;
  if (offset >= LoadLe64(it.data + btrfs_chunk::kLength)) return Unmapped(kBtrfsBad);
  return BtrfsChunkMapCopy(it.data, it.size, params_.deviceId, copy, offset);
}

std::unique_ptr<BtrfsChunkMapper> BtrfsChunkMapperCreateFor(const BtrfsVolumeAccess& a) {
  return std::make_unique<BtrfsChunkMapper>(*a.source, *a.params, a.chunkRoot, a.chunkMap);
}

BtrfsChunkMapping BtrfsMapLogicalEx(const BtrfsParams& params, BtrfsChunkMapper* mapper, uint32_t copy,
                                    uint64_t logical) {
  BtrfsChunkMapping m;
  if (mapper) {
    m = mapper->Map(copy, logical);
  } else {
    m = BtrfsMapLogicalSys(params.sysChunkArray, params.sysChunkArraySize, params.deviceId, copy, logical);
    if (m.status == kFsOk) m.status = params.status;
  }
  if (m.physical != 0 && params.totalBytes > 0 && m.physical >= uint64_t(params.totalBytes) && m.status == kFsOk)
    m.status = kFsPastRegion;
  return m;
}

int64_t BtrfsDevicePosition(const BtrfsParams& params, uint64_t physical) {
  int64_t position = 0;
  if (physical > uint64_t(INT64_MAX) || __builtin_add_overflow(params.volumeStart, int64_t(physical), &position))
    return -1;
  return position;
}

int64_t BtrfsLogicalToDevicePos(const BtrfsParams& params, BtrfsChunkMapper* mapper, uint64_t logical) {
  const BtrfsChunkMapping m = BtrfsMapLogicalEx(params, mapper, 0, logical);
  return m.physical != 0 ? BtrfsDevicePosition(params, m.physical) : -1;
}

}  // namespace zova
