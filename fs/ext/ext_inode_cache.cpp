#include "fs/ext/ext_inode_cache.h"

#include <algorithm>
#include <cstring>

#include "fs/ext/ext_group.h"
#include "volume/run_source.h"
#include "volume/transfer.h"

namespace zova {
namespace {

// The piece of a table read at once.
constexpr uint64_t kPieceBytes = 64 * 1024;
// 128 Ki inodes of 256 bytes.
constexpr size_t kBudgetBytes = size_t(32) << 20;

}  // namespace

ExtInodeCache::ExtInodeCache(ExtReader& reader) : reader_(reader), pieces_(kBudgetBytes) {}

void ExtInodeCache::Clear() {
  tables_.clear();
  pieces_.Clear();
}

const ExtInodeCache::Table& ExtInodeCache::TableOf(uint32_t group) {
  if (tables_.size() <= group) tables_.resize(size_t(group) + 1);
  Table& t = tables_[group];
  if (!t.known) {
    t.block = ExtInodeTableBlock(reader_, group, ExtIo{}, t.status);
    t.known = t.status != kFsAborted;
  }
  return t;
}

ExtInodeRead ExtInodeCache::Read(int64_t n, std::span<uint8_t> buffer) {
  const ExtParams& p = reader_.params();
  ExtInodePlace place;
  if (n <= 0 || p.blockSize == 0 || p.inodeSize == 0 || !ExtInodeLocation(p, uint64_t(n), place) ||
      place.group >= ExtGroupCount(p))
    return ExtReadInode(reader_, n, buffer, ExtIo{});
  const Table& table = TableOf(place.group);
  const __int128 tableStart = __int128(table.block) * p.blockSize;
  const __int128 relative = tableStart + place.offsetInTable;
  const uint64_t tableBytes = uint64_t(p.inodesPerGroup) * p.inodeSize;
  if (table.block < 0 || table.status != kFsOk || relative + tableBytes > INT64_MAX - p.volumeStart)
    return ExtReadInode(reader_, n, buffer, ExtIo{});
  // The piece never reaches past the group's table.
  const uint64_t pieceOffset = place.offsetInTable / kPieceBytes * kPieceBytes;
  const int64_t start = int64_t(tableStart + pieceOffset);
  const size_t size = size_t(std::min<uint64_t>(kPieceBytes, tableBytes - pieceOffset));
  const PieceCache::Piece* piece = pieces_.Find(start, size);
  if (!piece) {
    std::vector<uint8_t> bytes(size, 0);
    TransferCursor cursor{bytes.data(), int32_t(size), ReadOptions{}, 0, TransferMode::Read};
    // A piece that cannot be read whole is read inode by inode, with its own status.
    if (ExtentReadRun(reader_.runSource, cursor, start) != kFsOk) return ExtReadInode(reader_, n, buffer, ExtIo{});
    piece = pieces_.Insert(start, bytes.data(), size);
    if (!piece) return ExtReadInode(reader_, n, buffer, ExtIo{});
  }
  ExtInodeRead read;
  std::fill(buffer.begin(), buffer.end(), 0);
  const size_t count = std::min<size_t>(buffer.size(), p.inodeSize);
  std::memcpy(buffer.data(), piece->bytes.data() + (place.offsetInTable - pieceOffset), count);
  read.position = p.volumeStart + int64_t(relative);
  read.ok = true;
  return read;
}

}  // namespace zova
