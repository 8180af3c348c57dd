/*
 * Answers repeated reads of tree blocks from memory. A successful read stores plain bytes;
 * KeepNode may later swap them for the parsed node, and from then on reads copy out of that node.
 */
#include "fs/btrfs/btrfs_block_cache.h"

#include <cstring>

#include "fs/btrfs/btrfs_node.h"

namespace zova {
namespace {

// The cast holds because KeepNode alone fills made here, and with a BtrfsNode.
const BtrfsNode* NodeOf(const PieceCache::Piece& p) { return static_cast<const BtrfsNode*>(p.made.get()); }

const uint8_t* BytesOf(const PieceCache::Piece& p) {
  const BtrfsNode* node = NodeOf(p);
  return node ? node->raw.data() : p.bytes.data();
}

}  // namespace

BtrfsCachedSource::BtrfsCachedSource(BtrfsBlockSource& inner, uint32_t nodeSize, uint32_t leafSize,
                                     size_t budgetBytes)
    : inner_(inner), nodeSize_(nodeSize), leafSize_(leafSize), blocks_(budgetBytes) {}

FsStatus BtrfsCachedSource::Read(int64_t position, uint8_t* buffer, uint32_t count) {
  // Past this test the count is a node or leaf size that fits the budget. A zero count is ruled
  // out first, as it would match a zero size in the parameters.
  if (count == 0 || (count != nodeSize_ && count != leafSize_) || count > blocks_.budget())
    return inner_.Read(position, buffer, count);
  if (const PieceCache::Piece* kept = blocks_.Find(position, count)) {
    std::memcpy(buffer, BytesOf(*kept), count);
    return kFsOk;
  }
  const FsStatus status = inner_.Read(position, buffer, count);
  // What was kept under the position no longer stands for what was read.
  if (status != kFsOk)
    blocks_.Erase(position);
  else
    blocks_.Insert(position, buffer, count);
  return status;
}

bool BtrfsCachedSource::ChecksumKnownGood(int64_t position, uint32_t size) const {
  // A size of 0 would equal the tag of an unchecked piece, so it is refused outright.
  for (uint32_t count : {nodeSize_, leafSize_})
    if (const PieceCache::Piece* kept = blocks_.Find(position, count)) return size != 0 && kept->tag == size;
  return false;
}

void BtrfsCachedSource::NoteChecksumGood(int64_t position, uint32_t size) {
  for (uint32_t count : {nodeSize_, leafSize_})
    if (PieceCache::Piece* kept = blocks_.Find(position, count)) {
      // A checksum over more bytes than the piece holds says nothing about the piece and is not
      // noted.
      if (size <= kept->size) kept->tag = size;
      return;
    }
}

std::shared_ptr<const BtrfsNode> BtrfsCachedSource::KeptNode(int64_t position, uint32_t size) {
  const PieceCache::Piece* kept = blocks_.Find(position, size);
  if (!kept || !kept->made) return nullptr;
  return std::static_pointer_cast<const BtrfsNode>(kept->made);
}

void BtrfsCachedSource::KeepNode(std::shared_ptr<const BtrfsNode> node) {
  if (!node || node->devicePosition < 0) return;
  PieceCache::Piece* kept = blocks_.Find(node->devicePosition, node->raw.size());
  // Only a node of the very bytes kept may stand for them.
  if (!kept || kept->made || kept->bytes != node->raw) return;
  // The node's raw bytes equal the piece's, so the piece's own are dropped and the block is not
  // held twice. BytesOf relies on made being set whenever bytes is emptied.
  kept->made = std::move(node);
  kept->bytes = {};
}

}  // namespace zova
