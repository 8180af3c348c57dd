#include "fs/ext/ext_group.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/bits.h"
#include "base/crc.h"
#include "base/endian.h"

namespace zova {
namespace {

constexpr size_t kChecksumOffset = 30;
constexpr uint32_t kMaxDescriptorBytes = 1024;
constexpr uint32_t kDefaultBlocksPerGroup = 32768;
// A blocks-per-group guess this small cannot place a group by its bitmap
// without a checksum to confirm it.
constexpr uint32_t kUnconfirmedBlocksPerGroup = 8;

// The low words of the three positions, as the check compares them.
struct Positions {
  uint32_t blockBitmap;
  uint32_t inodeBitmap;
  uint32_t inodeTable;
};

class DescriptorTable {
 public:
  DescriptorTable(std::span<const uint8_t> block, uint32_t size) : block_(block), size_(size) {}
  size_t Available() const { return block_.size() / size_; }
  const uint8_t* At(size_t index) const { return block_.data() + index * size_; }
  Positions PositionsAt(size_t index) const {
    const uint8_t* p = At(index);
    return {LoadLe32(p), LoadLe32(p + 4), LoadLe32(p + 8)};
  }
  uint32_t size() const { return size_; }

 private:
  std::span<const uint8_t> block_;
  uint32_t size_;
};

uint32_t InferGroupsPerFlex(const Positions& d) {
  const bool stepped = d.blockBitmap < d.inodeBitmap && d.inodeBitmap < d.inodeTable &&
                       d.inodeBitmap - d.blockBitmap == d.inodeTable - d.inodeBitmap;
  return stepped && IsPowerOfTwo(d.inodeBitmap - d.blockBitmap) ? d.inodeBitmap - d.blockBitmap : 1;
}

// From the block bitmap of the group one flex group further (or two groups
// further without flex groups).
uint32_t InferBlocksPerGroup(const DescriptorTable& table, size_t index, uint32_t flex, const Positions& d) {
  if (index + uint64_t(flex) + 2 > table.Available()) return kDefaultBlocksPerGroup;
  const uint32_t further = table.PositionsAt(index + flex).blockBitmap;
  uint32_t guess = further > d.blockBitmap ? (further - d.blockBitmap) / flex : 0;
  if (!IsPowerOfTwo(guess) && d.blockBitmap < guess) guess = further / flex;
  if (!IsPowerOfTwo(guess) && flex == 1 && index + 3 <= table.Available()) {
    const uint32_t second = table.PositionsAt(index + 2).blockBitmap;
    guess = second > d.blockBitmap ? (second - d.blockBitmap) / 2 : 0;
  }
  return IsPowerOfTwo(guess) ? guess : kDefaultBlocksPerGroup;
}

// The group of descriptor index from the flex group its bitmaps lie in. A
// table block holds whole flex groups when its descriptor count is a
// multiple of the flex size: the place in the flex group is then the
// index's. Otherwise the block bitmaps of a flex group follow each other from
// the start of its first group; -1 when that does not hold.
int64_t InferGroupNumber(const Positions& d, size_t index, uint32_t blocksPerGroup, uint32_t flex, size_t count) {
  const int64_t g0 = int64_t(flex) * ((d.inodeBitmap / blocksPerGroup) / flex);
  if (flex < 2) return g0;
  if (g0 == 0) return int64_t(index);
  if (count % flex == 0) return g0 + int64_t(index % flex);
  const int64_t slot = int64_t(d.blockBitmap) - g0 * blocksPerGroup;
  return slot >= 0 && slot < int64_t(flex) ? g0 + slot : -1;
}

bool SkipDescriptor(const DescriptorTable& table, size_t index, const Positions& d) {
  if (d.blockBitmap == d.inodeBitmap || d.blockBitmap == d.inodeTable || d.inodeBitmap == d.inodeTable) return true;
  if (index + 2 > table.Available()) return false;
  const Positions next = table.PositionsAt(index + 1);
  return next.blockBitmap == d.blockBitmap || next.inodeBitmap == d.inodeBitmap || next.inodeTable == d.inodeTable;
}

bool InOwnFlexGroup(const Positions& d, int64_t group, uint32_t blocksPerGroup, uint32_t flex) {
  const int64_t flexGroup = group / flex;
  const uint64_t flexBlocks = uint64_t(blocksPerGroup) * flex;
  return int64_t(d.blockBitmap / flexBlocks) == flexGroup && int64_t(d.inodeBitmap / flexBlocks) == flexGroup &&
         int64_t(d.inodeTable / flexBlocks) == flexGroup;
}

// Checksums folded with the group number so that every sound descriptor of
// one volume gives the same value, whatever the volume's UUID: the CRC-16 of
// the descriptor as stored, and the CRC-32C kind XORed with the stored value.
struct Fingerprints {
  uint16_t crc16 = 0;
  uint32_t crc32c = 0;
};

Fingerprints FingerprintsOf(const uint8_t* desc, uint32_t size, int64_t group) {
  Fingerprints f;
  const uint16_t stored = LoadLe16(desc + kChecksumOffset);
  if (stored == 0) return f;
  uint8_t number[4];
  StoreLe32(number, uint32_t(group));
  f.crc16 = Crc16Update(Crc16(number, sizeof number), desc, size);
  std::array<uint8_t, kMaxDescriptorBytes> zeroed;
  std::memcpy(zeroed.data(), desc, size);
  StoreLe16(zeroed.data() + kChecksumOffset, 0);
  f.crc32c = stored ^ (Crc32cUpdate(Crc32c(number, sizeof number), zeroed.data(), size) & 0xFFFF);
  return f;
}

// A run of descriptors whose fingerprints agree.
struct Tally {
  uint32_t count = 0;
  uint32_t reference = 0;
  bool Matches(uint32_t fingerprint) const { return count > 0 && fingerprint == reference; }
  bool IsRun() const { return (count > 1 && reference != 0) || count > 2; }
};

}  // namespace

ExtGroupDescriptor ExtParseGroupDescriptor(std::span<const uint8_t> desc, bool wide) {
  ExtGroupDescriptor d;
  if (desc.size() < kExtNarrowDescriptorBytes) return d;
  const uint8_t* p = desc.data();
  const bool high = wide && desc.size() >= kExtWideDescriptorBytes;
  d.blockBitmap = MakeQword(high ? LoadLe32(p + 32) : 0, LoadLe32(p + 0));
  d.inodeBitmap = MakeQword(high ? LoadLe32(p + 36) : 0, LoadLe32(p + 4));
  d.inodeTable = MakeQword(high ? LoadLe32(p + 40) : 0, LoadLe32(p + 8));
  d.checksum = LoadLe16(p + kChecksumOffset);
  return d;
}

ExtDescriptorPlace ExtGroupDescriptorPosition(uint32_t group, const ExtParams& params) {
  const uint64_t size = params.descriptorSize;
  const uint64_t blockSize = params.blockSize;
  ExtDescriptorPlace place;
  if (size == 0 || blockSize < size) return place;
  const uint64_t perBlock = blockSize / size;
  const uint64_t metaGroup = group / perBlock;
  if ((params.incompatFeatures & kExtIncompatMetaGroups) && metaGroup >= params.firstMetaGroup) {
    // Each meta group's descriptors lie in its first group, after the
    // superblock copy when that group has one (only group 0 of the first).
    place.offset = uint32_t((group % perBlock) * size);
    const int64_t base = metaGroup == 0 ? params.descriptorTableBlock : ExtFirstDataBlock(params);
    place.block = int64_t(perBlock * metaGroup * params.blocksPerGroup) + base;
    return place;
  }
  const uint64_t bytes = uint64_t(group) * size;
  place.offset = uint32_t(bytes % blockSize);
  place.block = params.descriptorTableBlock + int64_t(bytes / blockSize);
  return place;
}

bool ExtInodeLocation(const ExtParams& params, uint64_t n, ExtInodePlace& out) {
  if (n == 0 || params.inodesPerGroup == 0 || params.inodeCount <= 0 || n > uint64_t(params.inodeCount)) return false;
  out.group = uint32_t((n - 1) / params.inodesPerGroup);
  out.offsetInTable = (n - 1) % params.inodesPerGroup * params.inodeSize;
  return true;
}

CopyState ExtCheckGroupDescriptors(std::span<const uint8_t> block, size_t length, uint32_t descriptorSize,
                                   ExtDescriptorHints& hints) {
  if (descriptorSize < kExtNarrowDescriptorBytes || descriptorSize > kMaxDescriptorBytes) return kCopyInvalid;
  const DescriptorTable table(block, descriptorSize);
  const ExtDescriptorHints entry = hints;
  const bool countGiven = hints.count != 0;
  if (!countGiven) hints.count = uint32_t(std::min(length, block.size()) / descriptorSize);
  hints.count = uint32_t(std::min<size_t>(hints.count, table.Available()));
  Tally t16, t32;
  size_t index = 0;
  for (; index < hints.count; ++index) {
    const Positions d = table.PositionsAt(index);
    const bool known = hints.groupNumber >= 0;
    if (d.inodeBitmap == 0 && !countGiven) {
      hints.count = uint32_t(index);
      break;
    }
    if (d.inodeBitmap == 0 || SkipDescriptor(table, index, d)) {
      if (known) ++hints.groupNumber;
      continue;
    }
    if (hints.groupsPerFlex == 0) hints.groupsPerFlex = InferGroupsPerFlex(d);
    if (hints.blocksPerGroup == 0) hints.blocksPerGroup = InferBlocksPerGroup(table, index, hints.groupsPerFlex, d);
    if (!known) {
      hints.groupNumber = InferGroupNumber(d, index, hints.blocksPerGroup, hints.groupsPerFlex, hints.count);
      const bool unconfirmed = t16.reference == 0 && t32.reference == 0 &&
                               hints.blocksPerGroup <= kUnconfirmedBlocksPerGroup;
      if (hints.groupNumber < int64_t(index) || unconfirmed) {
        hints.groupNumber = -1;
        continue;
      }
    }
    const Fingerprints fp = FingerprintsOf(table.At(index), descriptorSize, hints.groupNumber);
    const bool m16 = t16.Matches(fp.crc16);
    const bool m32 = t32.Matches(fp.crc32c);
    const uint32_t left = uint32_t(hints.count - index);
    if (m16 || m32) {
      const bool placed = InOwnFlexGroup(d, hints.groupNumber, hints.blocksPerGroup, hints.groupsPerFlex);
      if (m16 && (t16.reference != 0 || placed)) ++t16.count;
      if (m32 && (t32.reference != 0 || placed)) ++t32.count;
    } else if ((t16.count > 0 || t32.count > 0) && t16.count < left && t32.count < left &&
               t16.count < hints.count / 3 && t32.count < hints.count / 3) {
      // A descriptor that ends a short run: what that run's start implied
      // about the volume is inferred afresh.
      hints.blocksPerGroup = entry.blocksPerGroup;
      hints.groupsPerFlex = entry.groupsPerFlex;
      hints.groupNumber = entry.groupNumber;
    }
    if (!m16 && left > t16.count) t16 = {1, fp.crc16};
    if (!m32 && left > t32.count) t32 = {1, fp.crc32c};
    if (hints.groupNumber >= 0) ++hints.groupNumber;
  }
  const uint32_t walked = uint32_t(index);
  if (t16.count == 0 && t32.count == 0) return kCopyInvalid;
  if (hints.groupNumber >= 0 && hints.groupNumber < int64_t(walked)) return kCopyInvalid;
  const bool reaches = t16.count >= walked || t32.count >= walked;
  if (!t16.IsRun() && !t32.IsRun()) return reaches ? kCopyAbsent : kCopyInvalid;
  if (hints.groupNumber >= 0) hints.groupNumber -= walked;
  if (reaches) return kCopyValid;
  return t16.count >= walked / 2 || t32.count >= walked / 2 ? kCopyCorrected : kCopyInvalid;
}

}  // namespace zova
