#include "fs/ext/ext_inode.h"

#include <cstring>

#include "base/bits.h"
#include "fs/ext/ext_extent.h"

namespace zova {
namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr size_t kModeAt = 0;
constexpr size_t kFlagsAt = 32;
constexpr size_t kInlineBytes = kExtBlockArrayBytes;
constexpr uint32_t kSecondsPerYear = 31536000;
// Flags no sound inode of the kind carries.
constexpr uint32_t kForeignDirectoryFlags = 0x10000334;
constexpr uint32_t kForeignFileFlags = 0x33000;
constexpr uint16_t kRootMaxEntriesLimit = 18;
constexpr uint16_t kRootDepthLimit = 1024;
constexpr uint32_t kBlocksPerPointerMax = 256;  // i_blocks of one block of up to 128 KiB
// The blocks a map reaches with 1 KiB blocks before its double and its
// triple indirect pointer: a map using them holds more.
constexpr uint32_t kDoubleIndirectBlocks = 268;
constexpr uint32_t kTripleIndirectBlocks = 65804;
constexpr uint32_t kMinMapBlockBytes = 1024;
constexpr uint32_t kSizeHighForbidden = 0xC0000000;
constexpr int kUnknownBlockSizeSteps = 8;  // 1 KiB .. 128 KiB
// Word pairs of the core that count up by one in a run of ascending numbers
// (a table, not an inode). A zero first word does not start a run: no flags
// and version 1 are the words of many a sound inode.
constexpr size_t kAscendingPairs[][2] = {{36, 40}, {32, 36}, {28, 32}, {96, 100}, {100, 104}, {104, 108}};

bool IsSpecialType(uint16_t type) {
  return type == kExtModeFifo || type == kExtModeCharDevice || type == kExtModeBlockDevice ||
         type == kExtModeSymlink || type == kExtModeSocket;
}

uint32_t ForeignFlags(const ExtInodeVerdict& v) {
  return v.isDirectory ? kForeignDirectoryFlags : v.isFile ? kForeignFileFlags : 0;
}

bool WithinYear(uint32_t a, uint32_t b) {
  if (a < kSecondsPerYear || b < kSecondsPerYear) return false;
  return (a > b ? a - b : b - a) <= kSecondsPerYear;
}

bool ExtentRootPlausible(std::span<const uint8_t> blockArray) {
  ExtExtentHeader h;
  return ExtParseExtentHeader(blockArray, h) && h.entries <= h.maxEntries && h.maxEntries <= kRootMaxEntriesLimit &&
         h.depth <= kRootDepthLimit;
}

bool AscendingWords(std::span<const uint8_t> bytes) {
  for (const auto& pair : kAscendingPairs) {
    const uint32_t first = LoadLe32(bytes.data() + pair[0]);
    const uint32_t second = LoadLe32(bytes.data() + pair[1]);
    if (first != 0 && second != 0 && second == first + 1) return true;
  }
  return false;
}

// The indirect blocks a block map of n data blocks without holes takes.
uint64_t IndirectBlocksFor(uint64_t n, uint32_t blockSize) {
  const uint64_t per = blockSize / 4;
  if (n <= uint64_t(kExtDirectPointers)) return 0;
  n -= kExtDirectPointers;
  uint64_t blocks = 1;
  if (n <= per) return blocks;
  n -= per;
  const uint64_t doubleSpan = per * per;
  const uint64_t inDouble = n < doubleSpan ? n : doubleSpan;
  blocks += 1 + (inDouble + per - 1) / per;
  if (n <= doubleSpan) return blocks;
  n -= doubleSpan;
  return blocks + 1 + (n + doubleSpan - 1) / doubleSpan + (n + per - 1) / per;
}

// i_blocks against the size for one block size: the data blocks, their
// indirect blocks and the extended-attribute block.
bool BlockUnitsMatchSize(const ExtInode& inode, uint64_t size, uint32_t blockSize) {
  const uint64_t data = (size + blockSize - 1) / blockSize;
  const uint64_t blocks = data + IndirectBlocksFor(data, blockSize);
  const bool huge = inode.flags & kExtFlagHugeFile;
  const uint64_t aclUnits = (inode.fileAclLow | inode.fileAclHigh) ? (huge ? 1 : blockSize / kSectorBytes) : 0;
  const uint64_t expected = (huge ? blocks : blocks * (blockSize / kSectorBytes)) + aclUnits;
  return ExtInodeBlockUnits(inode) == expected;
}

struct PointerScan {
  int count = 0;  // index of the last non-zero pointer + 1
  bool contiguous = false;
  bool implausible = false;
};

bool InReference(const ExtInode* reference, uint32_t p) {
  if (!reference || (reference->flags & kExtFlagExtents)) return false;
  for (int k = 0; k < kExtBlockPointers; ++k)
    if (reference->Pointer(k) == p) return true;
  return false;
}

PointerScan ScanPointers(const ExtInode& inode, const ExtInode* reference, bool sparse, bool directory) {
  PointerScan scan;
  bool seenZero = false;
  for (int k = 0; k < kExtBlockPointers; ++k) {
    const uint32_t p = inode.Pointer(k);
    if (p == 0) {
      if (!sparse) break;
      seenZero = true;
      continue;
    }
    if (directory && seenZero) scan.implausible = true;
    if (k >= 1 && k < kExtDirectPointers && p == inode.Pointer(k - 1) + 1) scan.contiguous = true;
    for (int j = 0; j < k; ++j)
      if (inode.Pointer(j) == p) scan.implausible = true;
    if (InReference(reference, p)) scan.implausible = true;
    scan.count = k + 1;
  }
  return scan;
}

// The whole blocks a map of count pointers holds at least before its last,
// which the size may fill only in part.
uint64_t WholeBlocksBefore(int count) {
  if (count == kExtBlockPointers) return kTripleIndirectBlocks;
  if (count == kExtBlockPointers - 1) return kDoubleIndirectBlocks;
  return uint64_t(count - 1);
}

bool BlockMapPlausible(uint32_t blockSize, const ExtInode& inode, std::span<const uint8_t> bytes,
                       const ExtInode* reference, bool sparse, ExtInodeVerdict& v) {
  const uint32_t foreign = ForeignFlags(v);
  const PointerScan scan = ScanPointers(inode, reference, sparse, v.isDirectory);
  if (scan.implausible) {
    v.implausible = true;
    return false;
  }
  if (sparse && (inode.flags & foreign)) return false;
  const uint64_t units = ExtInodeBlockUnits(inode);
  const bool unitsInRange = scan.count > kExtDirectPointers ||
                            (units >= uint64_t(scan.count) && units <= uint64_t(scan.count) * kBlocksPerPointerMax);
  if ((units == 0) != (scan.count == 0) || !unitsInRange) {
    v.implausible = true;
    return false;
  }
  if (scan.contiguous && AscendingWords(bytes)) return false;
  const uint64_t size = ExtInodeFileSize(inode);
  if (scan.count > 1 && size <= WholeBlocksBefore(scan.count) * kMinMapBlockBytes) return false;
  if (v.isDirectory && inode.sizeHigh != 0) return false;
  if (scan.contiguous) return true;
  if (!(inode.mode & kExtModeOwnerRead)) return false;
  if (units == 0) return size <= kInlineBytes;
  if (size == 0 || (inode.sizeHigh & kSizeHighForbidden)) return false;
  if (blockSize != 0) return BlockUnitsMatchSize(inode, size, blockSize);
  for (int j = 0; j < kUnknownBlockSizeSteps; ++j)
    if (BlockUnitsMatchSize(inode, size, kMinMapBlockBytes << j)) return true;
  return false;
}

}  // namespace

bool ExtParseInode(std::span<const uint8_t> bytes, ExtInode& out) {
  if (bytes.size() < kExtInodeCoreBytes) return false;
  const uint8_t* p = bytes.data();
  out.mode = LoadLe16(p + kModeAt);
  out.sizeLow = LoadLe32(p + 4);
  out.mtime = LoadLe32(p + 16);
  out.dtime = LoadLe32(p + 20);
  out.linksCount = LoadLe16(p + 26);
  out.blocksLow = LoadLe32(p + 28);
  out.flags = LoadLe32(p + kFlagsAt);
  std::memcpy(out.blockArray, p + kExtBlockArrayOffset, kExtBlockArrayBytes);
  out.fileAclLow = LoadLe32(p + 104);
  out.sizeHigh = LoadLe32(p + 108);
  out.blocksHigh = LoadLe16(p + 116);
  out.fileAclHigh = LoadLe16(p + 118);
  out.checksumLow = LoadLe16(p + 124);
  return true;
}

bool ExtInodeIsFreed(const ExtInode& inode) { return inode.dtime != 0 || inode.linksCount == 0; }

uint64_t ExtInodeFileSize(const ExtInode& inode) { return MakeQword(inode.sizeHigh, inode.sizeLow); }

uint64_t ExtInodeBlockUnits(const ExtInode& inode) { return MakeQword(inode.blocksHigh, inode.blocksLow); }

uint64_t ExtInodeDataSectors(const ExtInode& inode, uint32_t blockSize) {
  const uint64_t perBlock = blockSize / kSectorBytes;
  const uint64_t units = ExtInodeBlockUnits(inode);
  const uint64_t sectors = (inode.flags & kExtFlagHugeFile) ? units * perBlock : units;
  const uint64_t acl = (inode.fileAclLow | inode.fileAclHigh) ? perBlock : 0;
  return sectors > acl ? sectors - acl : 0;
}

bool ExtInodeIsInline(const ExtInode& inode, uint32_t blockSize) {
  if (inode.flags & kExtFlagExtents) return false;
  if (inode.flags & kExtFlagInlineData) return true;
  const uint16_t type = inode.Type();
  if (type == kExtModeDirectory || type == kExtModeRegular) return false;
  return inode.sizeLow <= kInlineBytes && ExtInodeDataSectors(inode, blockSize) == 0;
}

ExtInodeVerdict ExtCheckInode(uint32_t blockSize, std::span<const uint8_t> bytes,
                              std::span<const uint8_t> reference, bool sparse) {
  ExtInodeVerdict v;
  if (bytes.size() < kExtInodeCoreBytes) {
    v.implausible = true;
    return v;
  }
  // What most slots of other data fail is read from the bytes before the
  // inodes are parsed.
  const uint16_t type = LoadLe16(bytes.data() + kModeAt) & kExtModeTypeMask;
  v.isDirectory = type == kExtModeDirectory;
  v.isFile = type == kExtModeRegular;
  const uint32_t flags = LoadLe32(bytes.data() + kFlagsAt);
  if ((v.isDirectory || v.isFile) && (flags & kExtFlagExtents)) {
    v.plausible = ExtentRootPlausible(bytes.subspan(kExtBlockArrayOffset, kExtBlockArrayBytes));
    v.implausible = !v.plausible;
    return v;
  }
  if (!sparse && (flags & ForeignFlags(v))) return v;
  ExtInode inode, ref;
  ExtParseInode(bytes, inode);
  const ExtInode* refInode = ExtParseInode(reference, ref) ? &ref : nullptr;
  if (!v.isDirectory && !v.isFile) {
    if (type == 0) {
      v.plausible = refInode && WithinYear(inode.mtime, refInode->mtime);
    } else {
      v.plausible = IsSpecialType(type);
      v.implausible = !v.plausible;
    }
    return v;
  }
  v.plausible = BlockMapPlausible(blockSize, inode, bytes, refInode, sparse, v);
  return v;
}

}  // namespace zova
