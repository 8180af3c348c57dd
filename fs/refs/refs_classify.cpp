/*
 * Recognises a metadata block by its signature, header fields and a sample of its rows, and
 * reports its kind, flags and child clusters. RefsClassifyMetadataPage checks the size and runs a
 * Classifier, whose Run settles superblocks and checkpoints early and sends other blocks through
 * Filter, Node, ClusterList (version 3) and Walk. Walk hands rows to Row, which counts them as
 * good, bad or other, and those counts decide whether the page is accepted and as what. Results go
 * straight into the caller's info and children, so after a false return they may be partly filled.
 */
#include "fs/refs/refs_classify.h"

#include <algorithm>

#include "base/endian.h"
#include "fs/refs/refs_format.h"
#include "fs/refs/refs_page.h"
#include "fs/refs/refs_rows.h"
#include "fs/refs/refs_tree.h"

namespace zova {
namespace {

constexpr uint32_t kFormatTwo = 2;
constexpr uint32_t kSbRefOffset = 0x70;
constexpr uint32_t kSbRefCount = 0x74;
constexpr uint32_t kSbRefOffsetValue = 0xC0;
constexpr uint32_t kSbRefCountValue = 2;
constexpr uint32_t kSelfCopy = 0xD0;
constexpr uint32_t kCpRefCount = 0x90;
constexpr uint32_t kCpRefFirst = 0x94;
constexpr uint32_t kGapUnit = 4096;
constexpr uint32_t kWideLimit = 16384;
constexpr uint32_t kSizeWalkStart = 40;

bool Hidden(uint64_t id) { return id == 0x500 || id == 0x501 || id == 0x530 || id == 0x540 || id == 0x541; }

enum class TableClass { Ordinary, Objects, Containers };

// Serves for one Run, which does not reset the counters. The block must hold at least
// kRefsClassifyMinBytes, because Run and Header load from fixed offsets without a bounds check.
class Classifier {
 public:
  Classifier(const uint8_t* b, uint32_t n, RefsPageInfo& info, uint32_t& count, std::span<uint64_t> children)
      : b_(b), n_(n), info_(info), count_(count), children_(children) {}

  bool Run() {
    const uint32_t sig = LoadLe32(b_);
    bool superblock = false;
    bool checkpoint = false;
    if (sig == kRefsSigSuperblock)
      superblock = LoadLe32(b_ + kRefsV3Format) == kFormatTwo && LoadLe32(b_ + kSbRefOffset) == kSbRefOffsetValue &&
                   LoadLe32(b_ + kSbRefCount) == kSbRefCountValue && SelfMatches();
    if (sig == kRefsSigCheckpoint) checkpoint = LoadLe32(b_ + kRefsV3Format) == kFormatTwo && SelfMatches();
    // A superblock or checkpoint signature whose checks fail leaves v3_ false, so the block is
    // then read with the version 1 offsets. Header comes next because it chooses offsets by v3_,
    // and before the checkpoint test because it assigns the flags to which that test may add.
    v3_ = superblock || checkpoint || sig == kRefsSigTable;
    Header();
    if (superblock) return Report(RefsPageKind::Superblock);
    if (checkpoint) return RefsCheckpointBodyValid({b_, n_}, info_.flags) && Report(RefsPageKind::Checkpoint);
    if (!Filter()) return false;
    // Node must precede ClusterList, which tests the wide flag that Node sets.
    if (!Node()) return false;
    if (v3_ && !ClusterList()) return false;
    return Walk();
  }

 private:
  bool SelfMatches() const { return LoadLe64(b_ + kSelfCopy) == LoadLe64(b_ + kRefsV3Clusters); }

  void Header() {
    info_.flags = v3_ ? kRefsInfoV3 : 0;
    info_.tableId = RefsHeaderTableId(b_, n_, v3_);
    info_.sequence = LoadLe64(b_ + (v3_ ? kRefsV3Sequence : kRefsV1Sequence));
    info_.pageCluster = LoadLe64(b_ + (v3_ ? kRefsV3Clusters : kRefsV1Cluster));
    info_.volumeSignature = v3_ ? LoadLe32(b_ + kRefsV3VolumeSig) : 0;
    info_.schema = 0;
  }

  bool Report(RefsPageKind kind) {
    info_.kind = kind;
    return true;
  }

  bool Filter() {
    const uint64_t id = info_.tableId;
    if (Hidden(id)) return false;
    if (id >= kRefsFirstObjectId) {
      class_ = TableClass::Ordinary;
    } else if (id == kRefsTableObjects || id == kRefsTableObjectsCopy) {
      class_ = TableClass::Objects;
    } else if (id == kRefsTableContainers || id == kRefsTableContainersCopy || id == kRefsTableSmallAllocator) {
      class_ = TableClass::Containers;
    } else {
      return false;
    }
    return true;
  }

  bool Node() {
    const uint32_t hl = v3_ ? kRefsV3HeaderBytes : kRefsV1HeaderBytes;
    uint16_t fixed = 0;
    if (!RefsParseNode(b_, hl, n_, fixed, d_, v3_) || d_.rowCount <= 0) return false;
    // The version 1 key index must end exactly after its last entry.
    if (!v3_ && (d_.damaged || uint32_t(d_.rowCount) * kRefsKeyEntryBytes + d_.keyIndex !=
                                   LoadLe32(b_ + d_.indexHeader + kRefsIxKeyIndexEndV1)))
      return false;
    info_.schema = d_.schema;
    info_.level = d_.level;
    if (d_.flags & kRefsNodeRoot) info_.flags |= kRefsInfoRoot;
    if (uint32_t(d_.indexHeader) + d_.keyIndex + kRefsKeyEntryBytes * uint32_t(d_.rowCount) > kWideLimit)
      info_.flags |= kRefsInfoWide;
    return true;
  }

  bool ClusterList() {
    const bool wide = info_.flags & kRefsInfoWide;
    uint64_t prev = LoadLe64(b_ + kRefsV3Clusters);
    // A zero slot is accepted only on a wide page, and a wide page may name no second cluster. The
    // first break in the run ends the check and tells how many bytes belong together: 100, 101,
    // 200, 201 breaks at i = 2, so gap_ becomes 8192.
    for (uint32_t i = 1; i < uint32_t(kRefsPageClusterSlots); ++i) {
      const uint64_t c = LoadLe64(b_ + kRefsV3Clusters + 8 * i);
      if (c == 0) return wide;
      if (wide) return false;
      if (c != prev + 1) {
        info_.flags |= kRefsInfoGapped;
        gap_ = i * kGapUnit;
        return true;
      }
      prev = c;
    }
    return true;
  }

  bool Gapped() const { return info_.flags & kRefsInfoGapped; }

  // The offset of row i from the index header, or false when the walk ends.
  bool RowOffset(int32_t i, uint32_t& at) {
    // The key index lies behind the rows and may be past the gap, so a gapped page is walked by
    // row sizes instead, and only as far as a smallest row still fits before gap_.
    if (!Gapped()) {
      at = LoadLe16(b_ + d_.indexHeader + d_.keyIndex + kRefsKeyEntryBytes * uint32_t(i));
      return true;
    }
    at = i == 0 ? kSizeWalkStart : sizeWalkNext_;
    return uint64_t(d_.indexHeader) + at + kRefsRowMinBytes <= gap_;
  }

  // Whether the size walk stops after a counted row.
  bool SizeWalkDone() const {
    return (good_ + bad_ > 0) && (class_ != TableClass::Ordinary || compact_ || dirRows_ ||
                                  d_.schema == kRefsSchemaPlain130);
  }

  bool Walk() {
    const bool inner = d_.level > 0;
    compact_ = !inner && class_ == TableClass::Ordinary && (d_.flags & kRefsNodeFlag4);
    const bool container = class_ == TableClass::Containers;
    for (int32_t i = 0; i < d_.rowCount; ++i) {
      // A version 3 leaf is decided by its first good or other row, a version 3 container leaf by
      // row 0 alone. A version 1 leaf is read on until two rows are good, and inner pages are read
      // on for their children.
      if (!inner && i > 0 && (good_ || other_ || container) && (v3_ || good_ >= 2)) break;
      if (Gapped() && i > 0 && SizeWalkDone()) break;
      uint32_t at = 0;
      if (!RowOffset(i, at)) break;
      if (at < d_.dataStart || at + kRefsRowMinBytes > d_.keyIndex) {
        if (++bad_ > 1) break;
        // Without a usable row there is no size to step by.
        if (Gapped()) break;
        continue;
      }
      const uint8_t* row = b_ + d_.indexHeader + at;
      const uint32_t space = d_.keyIndex - at;
      // The size is rounded up to a multiple of 8: after a row of 85 bytes at 40 the next is
      // looked for at 40 + 88 = 128.
      if (Gapped()) sizeWalkNext_ = at + (RefsRowSize(row) + 7) / 8 * 8;
      const Step s = Row(i, row, space, inner, container);
      if (s == Step::Report) return true;
      if (s == Step::Stop) break;
    }
    // A container page passes this test even without a good row. A version 1 page with a bad row
    // needs two good ones to outweigh it.
    if (good_ == 0 && other_ == 0 && !container) return false;
    if (!v3_ && bad_ > 0 && good_ < 2) return false;
    if (class_ != TableClass::Ordinary) return Report(RefsPageKind::SystemTable);
    if (compact_) return Report(RefsPageKind::CompactExtents);
    if (dirRows_ || (d_.schema == kRefsSchemaPlain130 && other_ == 0)) return Report(RefsPageKind::Directory);
    return Report(RefsPageKind::Other);
  }

  enum class Step { Next, Stop, Report };

  Step Bad() { return ++bad_ > 1 && !v3_ ? Step::Stop : Step::Next; }

  Step Row(int32_t i, const uint8_t* row, uint32_t space, bool inner, bool container) {
    uint16_t flags = 0;
    if (!inner && class_ == TableClass::Ordinary) {
      // On version 3 the first row can mark the page as compact extents without the node flag;
      // from then on its rows are judged by this test alone.
      if (v3_ && i == 0 && RefsRowIsCompactExtent(row, space, flags)) compact_ = true;
      if (compact_) {
        if (RefsRowIsCompactExtent(row, space, flags))
          ++good_;
        else
          ++bad_;
        return Step::Next;
      }
    }
    if (!RefsRowValid(row, space)) return Bad();
    bool crossing = false;
    if (Gapped()) {
      const uint64_t base = uint64_t(row - b_);
      const uint64_t keyEnd = base + LoadLe16(row + kRefsRowKeyOffset) + RefsRowKeyLength(row);
      const uint64_t valueEnd = base + LoadLe16(row + kRefsRowValueOffset) + RefsRowValueLength(row);
      // Bytes from gap_ on do not belong to the page, so a key running past it cannot be judged.
      // The row counts as other, which keeps the page from being refused. If only the value runs
      // past, the checks below go by the key.
      if (keyEnd > gap_) {
        ++other_;
        return Step::Stop;
      }
      crossing = valueEnd > gap_;
    }
    if (inner) {
      // Tested before the store, so count_ is a valid index into children_.
      if (count_ >= children_.size() || count_ >= kRefsMaxChildren) return Step::Stop;
      if (!crossing) {
        const uint64_t child = RefsRowChildLcn(row);
        children_[count_] = child;
        if (child == 0 && Bad() == Step::Stop) return Step::Stop;
        // count_ stays 0 on a gapped page, which therefore reports no children.
        if (!Gapped()) ++count_;
      }
      // The last row of an inner page may have an empty key; it has to be accepted here, before
      // the key length test calls it bad.
      if (RefsRowKeyLength(row) == 0 && i == d_.rowCount - 1 && (RefsRowFlags(row) & kRefsRowFlag2)) {
        ++good_;
        return Step::Stop;
      }
      // An inner row's value is a child reference, so the table's own value checks must be
      // skipped.
      crossing = true;
    }
    const uint32_t keyLength = RefsRowKeyLength(row);
    if (keyLength < 4) return Bad();
    if (container) {
      if (info_.tableId == kRefsTableSmallAllocator ||
          (keyLength >= 8 && (inner || RefsRowValueLength(row) >= kRefsContainerRowMin)))
        ++good_;
      else
        ++bad_;
      return Step::Next;
    }
    if (class_ == TableClass::Objects) {
      const uint8_t* k = RefsRowKey(row);
      // An object key is eight zero bytes followed by the id; other keys give id 0 and count as
      // bad.
      const uint64_t id = keyLength >= 16 && LoadLe64(k) == 0 ? LoadLe64(k + 8) : 0;
      if (id != 0 && (crossing || RefsObjectRowRootLcn(row) != 0))
        ++good_;
      else
        ++bad_;
      return Step::Next;
    }
    if (compact_) {
      ++good_;
      return Step::Next;
    }
    const int dir = DirectoryRow(row, keyLength, crossing);
    if (dir > 0) {
      ++good_;
      dirRows_ = true;
      if (!inner) info_.flags |= kRefsInfoDirRows;
      return Step::Next;
    }
    if (dir < 0) return Step::Next;
    if (inner) {
      ++good_;
      return Step::Next;
    }
    if (crossing) {
      ++other_;
      return Step::Stop;
    }
    uint32_t length = 0;
    bool isCompact = false;
    if (const uint8_t* rec = RefsRowNameRecord(v3_, row, length, isCompact)) {
      uint64_t id = 0;
      RefsNameRecordName(v3_, isCompact, nullptr, id, length, rec);
      if (id == info_.tableId) info_.flags |= kRefsInfoOwnName;
      // One name record settles the page: Walk returns at once, without its closing tests of the
      // counts.
      info_.kind = RefsPageKind::NameRecord;
      return Step::Report;
    }
    ++other_;
    return Step::Next;
  }

  // 1 a directory row, -1 a bad one (counted), 0 neither.
  int DirectoryRow(const uint8_t* row, uint32_t keyLength, bool crossing) {
    RefsDirRow info;
    const uint8_t* fixed = nullptr;
    uint32_t length = 0;
    switch (RefsRowKeyWord(row)) {
      case kRefsKeyDirDescriptor:
        if ((v3_ || keyLength == 4) && (crossing || RefsRowDirectoryTable(row, fixed, length))) return 1;
        break;
      case kRefsKeySelfLink:
        if (RefsRowIsSelfLink(row)) return 1;
        break;
      case kRefsKeyFile:
        if (crossing || RefsFileEntryInfo(v3_, row, info)) return 1;
        break;
      case kRefsKeySubdir:
        if (crossing || RefsDirEntryInfo(v3_, row, info)) return 1;
        break;
      case kRefsKeyLink:
        // A link row that fails is not counted as bad; Row goes on to try it as a name record.
        return crossing || RefsLinkEntryInfo(v3_, row, info) ? 1 : 0;
      default:
        return 0;
    }
    ++bad_;
    return -1;
  }

  const uint8_t* b_;
  uint32_t n_;
  RefsPageInfo& info_;
  uint32_t& count_;
  std::span<uint64_t> children_;
  bool v3_ = false;
  TableClass class_ = TableClass::Ordinary;
  RefsNodeDesc d_;
  uint64_t gap_ = 0;
  uint32_t sizeWalkNext_ = 0;
  uint32_t good_ = 0;
  uint32_t bad_ = 0;
  uint32_t other_ = 0;
  bool compact_ = false;
  bool dirRows_ = false;
};

}  // namespace

bool RefsClassifyMetadataPage(std::span<const uint8_t> block, RefsPageInfo& info, uint32_t& childCount,
                              std::span<uint64_t> children) {
  childCount = 0;
  info.flags = 0;
  info.level = 0;
  if (block.size() < kRefsClassifyMinBytes) return false;
  const uint32_t n = uint32_t(std::min<size_t>(block.size(), kRefsClassifyMaxBytes));
  return Classifier(block.data(), n, info, childCount, children).Run();
}

bool RefsCheckpointBodyValid(std::span<const uint8_t> block, uint8_t& flags) {
  const uint64_t n = block.size();
  if (n < kCpRefFirst + 4) return false;
  const uint8_t* b = block.data();
  // The count is cut to the 32-bit words the block has room for, which bounds the sum in the test
  // of first.
  const uint64_t count = std::min<uint64_t>(LoadLe32(b + kCpRefCount), (n - kCpRefCount) / 4);
  if (count == 0) return false;
  const uint64_t first = LoadLe32(b + kCpRefFirst);
  if (first < kCpRefCount + 4 * count || first > n - 8 || first + kRefsReferenceBytes > n) return false;
  const uint8_t* ref = b + first;
  if (LoadLe64(ref) == 0) return false;
  int nonZero = 0;
  // With four slots, one cluster and three zeros is the wide form and four clusters the usual one;
  // two or three clusters are refused. flags is only added to, so the caller must set it
  // beforehand.
  for (int i = 1; i < kRefsPageClusterSlots; ++i) nonZero += LoadLe64(ref + 8 * i) != 0;
  if (nonZero == 0) {
    flags |= kRefsInfoWide;
    return true;
  }
  return nonZero == kRefsPageClusterSlots - 1;
}

}  // namespace zova
