#include "fs/ntfs/ntfs_index.h"

#include <algorithm>
#include <optional>

#include "base/bits.h"
#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_index_node.h"

namespace zova {
namespace {

constexpr ReadOptions kReadStopAtError = kTransferStopAtError;    // linear reads: stop at the first error
constexpr ReadOptions kReadPastDataSize = kTransferNegativeRuns;  // block reads are not cut at the data size
static_assert(TransferDeviceFlags(kReadStopAtError).Bits() == 0x80);
static_assert(TransferDeviceFlags(kReadPastDataSize).Bits() == 0x1000000);
constexpr int64_t kMaxIndexSpace = 0x7FFFF000;     // positions in a directory's index space stay below
constexpr uint32_t kRootHeaderBytes = 32;
constexpr size_t kSubNodeEntryMin = 24;  // the entry header and the sub-node VCN
constexpr uint32_t kNoParent = 0xFFFFFFFF;
// A B+ tree of fan-out two this deep would hold 2^32 names; deeper chains
// are damage, and each level holds a block in memory.
constexpr size_t kMaxIndexDepth = 32;
// The linear walk's read buffer: what the device transfers in one go, but
// never more than this.
constexpr uint32_t kMaxReadBuffer = 4u << 20;

bool IsBlockSize(uint32_t size) { return size >= kNtfsStride && size <= kNtfsMaxRecordSize && IsPowerOfTwo(size); }

// A node's first entry, or the next one, must have its header and its whole
// length inside the used part of the node.
bool EntryFits(const NtfsIndexCursor& c) {
  if (c.offset > c.end || c.end - c.offset < kNtfsEntryMinBytes) return false;
  const uint16_t length = LoadLe16(c.node.data() + c.offset + kNtfsEntryLengthAt);
  return length >= kNtfsEntryMinBytes && length <= c.end - c.offset;
}

void TakeEntry(NtfsIndexCursor& c) {
  c.entry = c.node.subspan(c.offset, LoadLe16(c.node.data() + c.offset + kNtfsEntryLengthAt));
  c.notLast = NtfsIndexEntryNotLast(c.entry);
  const int64_t blockNumber = c.vcn < 0 ? 0 : c.vcn / c.vcnsPerBlock;
  c.position = c.vcn < 0 ? int64_t(c.offset) : c.rootShare + blockNumber * c.blockSize + int64_t(c.offset);
}

// Where the entries of a checked block start and end.
void BlockBounds(std::span<const uint8_t> block, size_t& first, size_t& end) {
  const uint8_t* h = block.data() + kNtfsIndxHeader;
  first = kNtfsIndxHeader + LoadLe16(h + kNtfsIndexFirstEntryAt);
  end = std::min<size_t>(kNtfsIndxHeader + LoadLe16(h + kNtfsIndexLengthAt), block.size());
}

bool BlockUsable(std::span<uint8_t> block, int64_t vcn) {
  uint32_t parent = kNoParent;
  return NtfsApplyFixups(block, kNtfsSigIndx, uint32_t(block.size())) && NtfsIndexNodeCheck(block, vcn, parent);
}

// Makes the checked block the current node; false when its first entry
// does not fit.
bool EnterBlock(NtfsIndexCursor& c, std::span<uint8_t> block, int64_t vcn) {
  c.node = block;
  c.vcn = vcn;
  c.entryIndex = 0;
  BlockBounds(block, c.offset, c.end);
  if (!EntryFits(c)) return false;
  TakeEntry(c);
  return true;
}

// The block of this number, or why it cannot be had: inside the allocation
// and the index space.
FsStatus BlockPlace(const NtfsIndexCursor& c, int64_t blockNumber, bool& past) {
  past = blockNumber >= c.allocationSize / c.blockSize;
  if (past) return kFsOk;
  if (blockNumber >= (kMaxIndexSpace - c.rootShare) / c.blockSize) return kFsNotMapped;
  return kFsOk;
}

// Reads blocks from blockNumber on into dst, one block per transfer; a
// block that fails to read is left zeroed (so it fails its check). The
// status of a failed read of the first block, or a user abort.
FsStatus ReadBlocks(NtfsIndexCursor& c, int64_t blockNumber, std::span<uint8_t> dst, ReadOptions flags) {
  FsStatus first = kFsOk;
  for (size_t at = 0; at < dst.size(); at += c.blockSize) {
    const std::span<uint8_t> piece = dst.subspan(at, c.blockSize);
    size_t done = 0;
    const int64_t pos = (blockNumber + int64_t(at / c.blockSize)) * c.blockSize;
    const FsStatus s = c.source->ReadAllocation(pos, piece, flags | kReadPastDataSize, done);
    if (s == kFsAborted) return s;
    if (s == kFsOk && done == piece.size()) continue;
    std::fill(piece.begin() + ptrdiff_t(std::min(done, piece.size())), piece.end(), uint8_t(0));
    if (at == 0) first = s != kFsOk ? s : kFsNotMapped;
  }
  return first;
}

bool OnPath(const NtfsIndexCursor& c, int64_t vcn) {
  if (vcn == c.vcn) return true;
  return std::any_of(c.levels.begin(), c.levels.end(), [&](const NtfsIndexLevel& l) { return l.vcn == vcn; });
}

// Tree mode: into the current entry's sub-node.
bool Descend(NtfsIndexCursor& c, FsStatus& status) {
  status = kFsNotMapped;
  if (!NtfsIndexEntryHasChild(c.entry) || c.entry.size() < kSubNodeEntryMin) return false;
  const int64_t vcn = NtfsIndexEntrySubNode(c.entry);
  if (vcn < 0 || OnPath(c, vcn) || c.levels.size() >= kMaxIndexDepth) return false;
  const int64_t blockNumber = vcn / c.vcnsPerBlock;
  bool past = false;
  if (BlockPlace(c, blockNumber, past) != kFsOk || past) return false;
  std::vector<uint8_t> block(c.blockSize);
  if ((status = ReadBlocks(c, blockNumber, block, c.readFlags)) != kFsOk) return false;
  status = kFsNotMapped;
  if (!BlockUsable(block, vcn)) return false;
  c.levels.push_back({c.vcn, c.offset, c.end, c.entryIndex, std::move(c.block)});
  c.block = std::move(block);
  if (!EnterBlock(c, c.block, vcn)) return false;
  status = kFsOk;
  return true;
}

void Pop(NtfsIndexCursor& c) {
  NtfsIndexLevel& l = c.levels.back();
  c.block = std::move(l.node);
  c.vcn = l.vcn;
  c.offset = l.offset;
  c.end = l.end;
  c.entryIndex = l.entryIndex;
  c.levels.pop_back();
  c.node = c.vcn < 0 ? std::span<uint8_t>(c.readBuffer) : std::span<uint8_t>(c.block);
  c.bytesWalked += c.blockSize;
  TakeEntry(c);
}

// Enumeration: the last entry of a node holds no name; the walk goes on with
// the parent entry that led down to it.
bool Surface(NtfsIndexCursor& c) {
  while (!c.notLast) {
    if (c.vcn < 0) return false;
    Pop(c);
  }
  return true;
}

// Linear mode: the next block that reads and checks, loaded through the
// read buffer; false at the end of the allocation (status 0) or on an error.
bool NextBlock(NtfsIndexCursor& c, FsStatus& status) {
  int64_t vcn = c.vcn < 0 ? 0 : c.vcn + c.vcnsPerBlock;
  for (;; vcn += c.vcnsPerBlock) {
    const int64_t blockNumber = vcn / c.vcnsPerBlock;
    bool past = false;
    status = BlockPlace(c, blockNumber, past);
    if (status != kFsOk || past) return false;
    c.bytesWalked += c.blockSize;
    if (blockNumber < c.bufferFirstBlock || blockNumber >= c.bufferFirstBlock + c.bufferBlocks) {
      const int64_t left = c.allocationSize / c.blockSize - blockNumber;
      const int64_t blocks = std::min<int64_t>(int64_t(c.readBuffer.size() / c.blockSize), left);
      const std::span<uint8_t> window(c.readBuffer.data(), size_t(blocks) * c.blockSize);
      c.bufferFirstBlock = blockNumber;
      c.bufferBlocks = blocks;
      if ((status = ReadBlocks(c, blockNumber, window, c.readFlags | kReadStopAtError)) == kFsAborted) return false;
      status = kFsOk;
    }
    const size_t at = size_t(blockNumber - c.bufferFirstBlock) * c.blockSize;
    const std::span<uint8_t> block(c.readBuffer.data() + at, c.blockSize);
    if (BlockUsable(block, vcn) && EnterBlock(c, block, vcn)) return true;
    c.vcn = vcn;
  }
}

bool Exhausted(const NtfsIndexCursor& c) { return !EntryFits(c) || !NtfsIndexEntryNotLast(c.node.subspan(c.offset)); }

bool SettleSearch(NtfsIndexCursor& c, FsStatus& status) {
  for (;;) {
    if (!c.notLast) {
      c.comparison = -1;
    } else {
      const std::optional<std::u16string> name = NtfsIndexEntryName(c.entry);
      if (!name) {
        status = kFsNotMapped;
        return false;
      }
      c.comparison = NtfsNameCompareUpcase(c.source->Upcase(), c.searchName, *name);
    }
    if (c.comparison >= 0 || !NtfsIndexEntryHasChild(c.entry)) return true;
    if (!Descend(c, status)) return false;
  }
}

bool Settle(NtfsIndexCursor& c, FsStatus& status) {
  status = kFsOk;
  if (c.linear) {
    while (Exhausted(c))
      if (!NextBlock(c, status)) return false;
    TakeEntry(c);
    return true;
  }
  if (!c.searchName.empty()) return SettleSearch(c, status);
  while (NtfsIndexEntryHasChild(c.entry))
    if (!Descend(c, status)) return false;
  return Surface(c);
}

uint32_t ReadBufferSize(const NtfsIndexCursor& c) {
  if (!c.linear) return c.rootShare;
  uint32_t size = std::max(c.rootShare, c.blockSize);
  if (c.allocationSize > size) {
    const int64_t wanted = std::min<int64_t>({c.source->TransferChunkBytes(), c.allocationSize, kMaxReadBuffer});
    size = std::max<uint32_t>(size, uint32_t(wanted) / c.blockSize * c.blockSize);
  }
  return size;
}

// The root value into the read buffer, checked; false when it is unusable.
bool LoadRoot(NtfsIndexCursor& c) {
  size_t done = 0;
  if (c.source->ReadRoot(std::span<uint8_t>(c.readBuffer.data(), c.rootShare), done) != kFsOk) return false;
  if (done < kRootHeaderBytes) return false;
  const uint8_t* h = c.readBuffer.data() + kNtfsRootHeader;
  const uint32_t length = LoadLe16(h + kNtfsIndexLengthAt);
  if (length != LoadLe16(h + kNtfsIndexAllocatedAt) || kNtfsRootHeader + length > done) return false;
  uint32_t parent = kNoParent;
  if (!NtfsIndexNodeCheck(std::span<const uint8_t>(c.readBuffer.data(), done), -1, parent)) return false;
  c.node = std::span<uint8_t>(c.readBuffer.data(), done);
  c.rootFirst = kNtfsRootHeader + LoadLe16(h + kNtfsIndexFirstEntryAt);
  c.rootEnd = kNtfsRootHeader + length;
  c.offset = c.rootFirst;
  c.end = c.rootEnd;
  if (!EntryFits(c)) return false;
  TakeEntry(c);
  return true;
}

// Block size and VCN step from the root's first bytes, or the volume's
// when there is no root to ask.
bool TakeGeometry(NtfsIndexCursor& c, bool haveRoot, const uint8_t* head) {
  const NtfsIndexSource& s = *c.source;
  c.blockSize = haveRoot ? LoadLe32(head + kNtfsRootBlockSizeAt) : s.IndexBlockSize();
  c.vcnsPerBlock = haveRoot ? LoadLe32(head + kNtfsRootVcnsPerBlockAt) : s.VcnsPerIndexBlock();
  if (!IsBlockSize(c.blockSize) || c.blockSize != s.IndexBlockSize()) return false;
  return c.vcnsPerBlock != 0 && c.blockSize % c.vcnsPerBlock == 0;
}

}  // namespace

bool NtfsIndexOpen(NtfsIndexCursor& c, NtfsIndexSource& source, ReadOptions flags, FsStatus& status,
                   std::u16string_view searchName, bool linear) {
  c = NtfsIndexCursor();
  c.source = &source;
  c.readFlags = flags;
  c.linear = linear;
  c.searchName = linear ? std::u16string() : std::u16string(searchName);
  c.rootShare = source.RecordSize();
  status = kFsNotMapped;
  if (!IsBlockSize(c.rootShare)) return false;

  uint8_t head[kRootHeaderBytes] = {};
  size_t done = 0;
  const bool haveRoot = source.ReadRoot(head, done) == kFsOk && done == sizeof head;
  if (!haveRoot && !linear) return false;
  if (!TakeGeometry(c, haveRoot, head)) return false;
  c.allocationSize = std::max<int64_t>(source.AllocationSize(), 0);
  c.readBuffer.assign(ReadBufferSize(c), 0);

  if (!(haveRoot && LoadRoot(c))) {
    if (!linear) return false;
    c.node = std::span<uint8_t>(c.readBuffer);
    c.offset = c.end = 0;
  }
  if (Settle(c, status)) return true;
  NtfsIndexClose(c);
  return false;
}

bool NtfsIndexOpenDir(NtfsIndexCursor& c, NtfsIndexSource& source, ReadOptions flags, FsStatus& status,
                      std::u16string_view searchName) {
  return NtfsIndexOpen(c, source, flags, status, searchName, false);
}

bool NtfsIndexNext(NtfsIndexCursor& c, FsStatus& status) {
  status = kFsOk;
  if (!c.source) return false;
  if (!c.linear && !c.notLast) {
    if (c.vcn < 0 || !c.searchName.empty()) return false;
    Pop(c);
    return Surface(c);
  }
  c.offset += c.entry.size();
  ++c.entryIndex;
  if (!EntryFits(c)) {
    if (!c.linear) {
      status = kFsNotMapped;
      return false;
    }
    c.offset = c.end;
  } else {
    TakeEntry(c);
  }
  return Settle(c, status);
}

void NtfsIndexRewind(NtfsIndexCursor& c) {
  if (c.linear || !c.source) return;
  while (!c.levels.empty()) Pop(c);
  c.bytesWalked = 0;
  c.offset = c.rootFirst;
  c.end = c.rootEnd;
  c.entryIndex = 0;
  c.comparison = 1;
  TakeEntry(c);
}

bool NtfsIndexClose(NtfsIndexCursor& c) {
  c = NtfsIndexCursor();
  return true;
}

}  // namespace zova
