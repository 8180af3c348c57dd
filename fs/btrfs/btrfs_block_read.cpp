/*
 * Reads a tree block by logical address and judges it against what the caller expects. Each copy
 * is mapped to a device position and goes through ReadAt, which shares the source's kept node or
 * reads anew. A copy without flaws is returned at once, the first flawed one is held as a
 * fallback, and a wrong one leaves only its status.
 */
#include "fs/btrfs/btrfs_block_read.h"

#include <algorithm>

#include "base/bits.h"
#include "fs/btrfs/btrfs_mapper.h"

namespace zova {
namespace {

constexpr uint32_t kMinBlock = 1024;
constexpr uint32_t kMaxBlock = 65536;

uint32_t BlockSize(const BtrfsParams& p, uint8_t level) {
  // With the level unknown the larger size is read, so that either kind of block fits: 16384 for
  // nodes of 16384 and leaves of 4096.
  if (level == kBtrfsAnyLevel) return std::max(p.nodeSize, p.leafSize);
  return level == 0 ? p.leafSize : p.nodeSize;
}

// Sizes from a saved or edited record are checked before they are allocated.
bool SizeUsable(uint32_t size) { return IsPowerOfTwo(size) && size >= kMinBlock && size <= kMaxBlock; }

// The first failure sticks. One that arrives with an OK status is recorded as kBtrfsBad, so first
// is never OK afterwards.
void Note(FsStatus& first, FsStatus s) {
  if (first == kFsOk) first = s != kFsOk ? s : kBtrfsBad;
}

// A node the source keeps is shared when it meets the expectation as it
// stands; any doubt reads the block again, to be judged afresh.
BtrfsNodeRef ReadAt(BtrfsBlockSource& source, const BtrfsParams& params, int64_t position, const BtrfsBlockExpect& e,
                    uint32_t size, BtrfsBlockVerdict& verdict) {
  if (BtrfsNodeRef kept = source.KeptNode(position, size);
      kept && BtrfsNodeMeets(*kept, e, params.leafSize, params.nodeSize)) {
    verdict = BtrfsBlockVerdict::kGood;
    return kept;
  }
  auto n = std::make_shared<BtrfsNode>();
  n->raw.resize(size);
  verdict = BtrfsNodeReadVerify(*n, source, position, e, params.leafSize, params.nodeSize);
  return n;
}

// A shared node is never changed: a status of its mapping goes on a copy.
BtrfsNodeRef Flagged(BtrfsNodeRef n, FsStatus s) {
  // The node's own failure outranks that of its mapping.
  if (n->status != kFsOk || s == kFsOk) return n;
  auto copy = std::make_shared<BtrfsNode>(*n);
  copy->status = s;
  return copy;
}

BtrfsNodeRef ReadAtPosition(BtrfsBlockSource& source, const BtrfsParams& params, const BtrfsBlockExpect& e,
                            uint32_t size, int64_t position, FsStatus& status) {
  BtrfsBlockVerdict verdict;
  BtrfsNodeRef n = ReadAt(source, params, position, e, size, verdict);
  status = n->status;
  if (verdict == BtrfsBlockVerdict::kWrong) return nullptr;
  return n;
}

}  // namespace

BtrfsNodeRef BtrfsReadTreeBlock(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsChunkMapper* mapper,
                                const BtrfsBlockExpect& e, FsStatus& status, BtrfsBlockWhere where) {
  status = kFsOk;
  const uint32_t size = BlockSize(params, e.level);
  if (!SizeUsable(size) || where.devicePosition < -1) {
    status = kBtrfsBad;
    return nullptr;
  }
  // A given position is read once: no other copy is tried, and the node is not offered to the
  // source.
  if (where.devicePosition >= 0) return ReadAtPosition(source, params, e, size, where.devicePosition, status);

  const bool everyCopy = where.copy < 0;
  uint32_t copy = everyCopy ? 0 : uint32_t(where.copy);
  BtrfsNodeRef fallback;
  FsStatus firstFailure = kFsOk;
  for (;;) {
    const BtrfsChunkMapping m = BtrfsMapLogicalEx(params, mapper, copy, e.bytenr);
    const int64_t position = m.physical != 0 ? BtrfsDevicePosition(params, m.physical) : -1;
    // A copy that cannot be mapped ends the search, but a fallback from an earlier copy is still
    // returned.
    if (position < 0) {
      Note(firstFailure, m.status);
      break;
    }
    BtrfsBlockVerdict verdict;
    BtrfsNodeRef n = ReadAt(source, params, position, e, size, verdict);
    // An abort gives up even a fallback already found.
    if (n->status == kFsAborted) {
      status = kFsAborted;
      return nullptr;
    }
    if (verdict == BtrfsBlockVerdict::kWrong) {
      Note(firstFailure, n->status);
    } else {
      // With 2048 bytes left in the chunk, a block of 4096 valid bytes gets kBtrfsNoPosition,
      // whatever the mapping's own status.
      const FsStatus mapped = m.bytesLeft < n->validBytes ? kBtrfsNoPosition : m.status;
      n = Flagged(std::move(n), mapped);
      if (n->status == kFsOk) {
        if (n->validBytes == size) source.KeepNode(n);
        return n;
      }
      if (!fallback) fallback = n;
    }
    // The number of copies is known only from the mapping just made. With two, copy runs 0, 1 and
    // stops on reaching 2.
    if (!everyCopy || ++copy >= m.copies) break;
  }
  if (fallback) {
    status = fallback->status;
    return fallback;
  }
  status = firstFailure != kFsOk ? firstFailure : kBtrfsBad;
  return nullptr;
}

}  // namespace zova
