/*
 * Opens an inode as a handle: finds its INODE_ITEM, gathers its extents and reads its name.
 * BtrfsHandleOpen resets the handle from the request and settles the inode number, then a Loader
 * takes items first from the leaf holding the INODE_ITEM and then, where the handle allows it,
 * from a search of the tree. Each extent goes both into a sorted list in bytes and into a run list
 * in units. The handle keeps references to the leaves it took items from, so names can be read
 * again later, and extents left out at opening can be loaded by BtrfsHandleLoadExtents.
 */
#include "fs/btrfs/btrfs_handle.h"

#include <algorithm>

#include "base/format.h"
#include "fs/btrfs/btrfs_decompress.h"
#include "fs/btrfs/btrfs_extent.h"
#include "fs/btrfs/btrfs_items.h"
#include "fs/btrfs/btrfs_path.h"

namespace zova {
namespace {

constexpr char kLostName[] = "$F_%IX";

// Inline data decodes to at most a sector; a larger size in the item is
// damage, and is held at the largest leaf rather than allocated.
constexpr uint64_t kMaxInlineBytes = 65536;

// Tests a + b <= limit without forming the sum, which could wrap: with a limit of 100, a = 60 and
// b = 50 fail because 50 > 40.
bool AddsUp(uint64_t a, uint64_t b, uint64_t limit) { return a <= limit && b <= limit - a; }

// Reads the items of one inode, from the leaves the handle holds and from
// the tree, into the handle.
class Loader {
 public:
  Loader(BtrfsHandle& h, const BtrfsHandleContext& c, char16_t* name, int32_t maxUnits)
      : h_(h), c_(c), name_(name), maxUnits_(maxUnits) {}

  // Returns the length of the name read, or 0. Work the handle already has is skipped, so a second
  // run on a complete handle adds no extents. The leaf is scanned before the tree, which is
  // searched only for what is still wanted.
  int32_t Run(bool wantExtents, bool wantName) {
    wantExtents_ = wantExtents && !h_.extentsComplete;
    wantName_ = wantName && !h_.referenceLeaf;
    // Without its INODE_ITEM an inode's extents may still be found.
    if (!h_.inodeLeaf) FindInodeItem();
    if (status_ == kFsAborted) return Finish();
    if (h_.inodeLeaf && (wantExtents_ || wantName_)) ScanInodeLeaf();
    if (h_.searchTree && (wantExtents_ || wantName_)) SearchTree();
    if (wantExtents && status_ != kFsAborted) BoundSize();
    return Finish();
  }

  FsStatus status() const { return status_; }

 private:
  // Only an abort is kept in status_, and once set it stays; other failures leave the load running
  // with whatever can still be found.
  bool Abort(FsStatus s) {
    if (s == kFsAborted) status_ = kFsAborted;
    return status_ == kFsAborted;
  }

  BtrfsTreePath NewPath() { return BtrfsTreePath(c_.source, c_.params, c_.mapper); }

  void FindInodeItem() {
    if (!h_.treeRoot || !h_.searchTree) return;
    BtrfsTreePath path = NewPath();
    BtrfsSearchKey key;
    key.objectid = h_.inode;
    key.type = kBtrfsInodeItem;
    key.exact = true;
    const bool found = path.Init(h_.treeRoot) && path.Search(key, true) && path.AtLeaf();
    if (Abort(path.status()) || !found) return;
    const BtrfsItem& it = path.item();
    if (!BtrfsInodeItemSizes(it.data, it.size, &h_.size, &h_.allocated)) return;
    // The leaf is set only after the sizes parse, so a non-null inodeLeaf means that the sizes are
    // filled in.
    h_.inodeLeaf = path.node();
    h_.inodeSlot = path.index();
    h_.inodeDataOffset = int32_t(it.offset);
  }

  // One item met after the INODE_ITEM; false when the items looked for end.
  bool Take(const BtrfsNodeRef& leaf, int32_t slot, const BtrfsItem& it) {
    // Items are sorted by object id, then type, so another inode or a type above EXTENT_DATA
    // proves that no extent of this inode follows.
    if (it.key.objectid != h_.inode || it.key.type > kBtrfsExtentData) {
      sawEnd_ = true;
      return false;
    }
    if (it.key.type == kBtrfsInodeRef) {
      if (wantName_) TakeReference(leaf, slot, it);
      // With the name taken and no extents wanted, the scan stops here without setting sawEnd_, as
      // nothing was learned about the extents.
      return wantExtents_ || wantName_;
    }
    if (it.key.type == kBtrfsExtentData) {
      if (wantExtents_) AddExtent(leaf, it);
      return true;
    }
    // A scan for the name alone passes over types below INODE_REF and stops at those between it
    // and EXTENT_DATA; a scan for extents goes on through both.
    return wantExtents_ || it.key.type < kBtrfsInodeRef;
  }

  void TakeReference(const BtrfsNodeRef& leaf, int32_t slot, const BtrfsItem& it) {
    const BtrfsInodeRef ref = BtrfsInodeRefParse(it.data, it.size, name_, maxUnits_);
    // A reference that does not fit leaves wantName_ set, so a later one can still give the name.
    if (!ref.fits) return;
    h_.referenceLeaf = leaf;
    h_.referenceSlot = slot;
    h_.entryIndex = 0;
    nameUnits_ = ref.nameUnits;
    wantName_ = false;
  }

  void ScanInodeLeaf() {
    const BtrfsNode& leaf = *h_.inodeLeaf;
    BtrfsItem it;
    for (uint32_t i = uint32_t(h_.inodeSlot) + 1; i < leaf.ItemLimit(); ++i)
      if (BtrfsNodeItem(leaf, i, it) && !Take(h_.inodeLeaf, int32_t(i), it)) break;
    // The extents are complete only if an item beyond them was seen. When the leaf simply runs
    // out, more may lie in the next leaf, and the tree search has to go on.
    if (sawEnd_ && wantExtents_) h_.extentsComplete = true;
    wantExtents_ = wantExtents_ && !h_.extentsComplete;
  }

  void SearchTree() {
    if (!h_.treeRoot) return;
    BtrfsTreePath path = NewPath();
    BtrfsSearchKey key;
    key.objectid = h_.inode;
    // INODE_REF sorts before EXTENT_DATA, so starting there collects the name and the extents in
    // one pass. Extents already taken from the inode's leaf are met again and dropped by Insert as
    // overlaps.
    key.type = wantName_ ? kBtrfsInodeRef : kBtrfsExtentData;
    key.atOrAfter = true;
    bool more = path.Init(h_.treeRoot) && path.Search(key, true);
    if (!more && path.status() == kFsOk) sawEnd_ = true;  // nothing at or after: the tree ends
    while (more) {
      if (path.AtLeaf() && !Take(path.node(), path.index(), path.item())) break;
      more = path.Step(true);
      // A step that fails other than by an abort also ends the list; its status is kept in
      // loadStatus below.
      if (!more && path.status() != kFsAborted) sawEnd_ = true;
    }
    // After an abort the extents gathered so far stay, but extentsComplete is not set, so a later
    // load searches again.
    if (Abort(path.status())) return;
    if (path.status() != kFsOk) h_.loadStatus = path.status();
    if (sawEnd_ && wantExtents_) h_.extentsComplete = true;
  }

  void AddExtent(const BtrfsNodeRef& leaf, const BtrfsItem& it) {
    BtrfsFileExtent fe;
    if (!BtrfsFileExtentParse(it.data, it.size, fe)) return;
    if (fe.type == kBtrfsExtentInline) {
      AddInline(leaf, it, fe);
      return;
    }
    BtrfsDataExtent d;
    if (!ToExtent(it.key.offset, fe, d)) return;
    // Damage to the leaf is passed on to the extent, unless mapping already gave it a status of
    // its own.
    if (d.status == kFsOk) d.status = BtrfsNodeDataStatus(*leaf);
    Insert(d);
  }

  void AddInline(const BtrfsNodeRef& leaf, const BtrfsItem& it, const BtrfsFileExtent& fe) {
    // Inline data is taken once and only at file offset 0. The check also drops the same item when
    // the tree search meets it again.
    if (h_.inlineLeaf || it.key.offset != 0) return;
    h_.inlineLeaf = leaf;
    // The data follows the fixed head of the extent item; the offset is kept relative to the leaf,
    // which inlineLeaf holds on to.
    h_.inlineOffset = int32_t(it.offset + kBtrfsExtentHeadBytes);
    h_.inlineBytes = fe.inlineBytes;
    h_.inlineRamBytes = uint32_t(std::min(fe.ramBytes, kMaxInlineBytes));
    h_.inlineCompression = fe.compression;
    h_.inlineEncoded = fe.encryption != 0 || fe.otherEncoding != 0;
    h_.highestEnd = std::max<int64_t>(h_.highestEnd, h_.inlineRamBytes);
  }

  // A regular or preallocated item as the reader reads it; false for one
  // that cannot be placed in the file (misaligned, or past int64).
  bool ToExtent(uint64_t fileOffset, const BtrfsFileExtent& fe, BtrfsDataExtent& d) {
    // Runs count whole units, so an offset or length that is not a multiple could not be
    // expressed; the test for 0 comes first because the remainders divide by the unit.
    if (c_.unit == 0 || fileOffset % c_.unit || fe.numBytes % c_.unit || fe.numBytes == 0) return false;
    if (!AddsUp(fileOffset, fe.numBytes, uint64_t(INT64_MAX))) return false;
    d.fileOffset = int64_t(fileOffset);
    d.length = int64_t(fe.numBytes);
    // Encodings that cannot be read are sorted out first, so that their bytes are never mapped as
    // plain data. A disk address of 0 marks a hole, which reads as zeros like a preallocated
    // extent.
    if (fe.encryption != 0 || fe.otherEncoding != 0 || fe.compression > kBtrfsCompressZstd) {
      d.kind = BtrfsExtentKind::kUnsupported;
      d.status = kFsNotSupported;
    } else if (fe.type == kBtrfsExtentPrealloc || fe.diskBytenr == 0) {
      d.kind = BtrfsExtentKind::kZero;
    } else if (fe.compression != kBtrfsCompressNone) {
      MapCompressed(fe, d);
    } else {
      MapPlain(fe, d);
    }
    return true;
  }

  void Unmapped(BtrfsDataExtent& d, FsStatus s) {
    d.kind = BtrfsExtentKind::kUnmapped;
    // An unmapped extent must not carry kFsOk, or it would pass for readable.
    d.status = s != kFsOk ? s : kBtrfsBad;
  }

  // The data lies at the extent's disk address plus the item's offset.
  void MapPlain(const BtrfsFileExtent& fe, BtrfsDataExtent& d) {
    if (!AddsUp(fe.diskBytenr, fe.offset, UINT64_MAX)) return Unmapped(d, kBtrfsBad);
    const BtrfsChunkMapping m = BtrfsMapLogicalEx(c_.params, c_.mapper, 0, fe.diskBytenr + fe.offset);
    if (m.physical == 0 || m.physical % c_.unit || m.physical > uint64_t(INT64_MAX)) return Unmapped(d, m.status);
    // The whole range must lie in what is left of the chunk, since beyond its end the next logical
    // byte may be elsewhere on the device.
    if (m.bytesLeft < fe.numBytes) return Unmapped(d, kBtrfsNoPosition);
    d.kind = BtrfsExtentKind::kPlain;
    d.physical = int64_t(m.physical);
    d.status = m.status;
  }

  // The whole extent is read and decoded; the item uses a part of it.
  void MapCompressed(const BtrfsFileExtent& fe, BtrfsDataExtent& d) {
    // The part used must lie inside the decoded extent: with ramBytes 32768 and offset 8192,
    // numBytes may be at most 24576.
    if (fe.diskNumBytes == 0 || fe.diskNumBytes > kBtrfsMaxCompressedExtent || fe.ramBytes == 0 ||
        fe.ramBytes > kBtrfsMaxCompressedExtent || !AddsUp(fe.offset, fe.numBytes, fe.ramBytes))
      return Unmapped(d, kBtrfsBad);
    // Maps the start of the extent without the item's offset, because that offset counts decoded
    // bytes and is applied after decoding.
    const BtrfsChunkMapping m = BtrfsMapLogicalEx(c_.params, c_.mapper, 0, fe.diskBytenr);
    if (m.physical == 0 || m.physical > uint64_t(INT64_MAX)) return Unmapped(d, m.status);
    if (m.bytesLeft < fe.diskNumBytes) return Unmapped(d, kBtrfsNoPosition);
    d.kind = BtrfsExtentKind::kCompressed;
    d.compression = fe.compression;
    d.physical = int64_t(m.physical);
    d.diskBytes = uint32_t(fe.diskNumBytes);
    d.ramBytes = uint32_t(fe.ramBytes);
    d.extentOffset = uint32_t(fe.offset);
    d.status = m.status;
  }

  // In file order; an extent overlapping one already held adds nothing.
  void Insert(const BtrfsDataExtent& d) {
    auto& v = h_.extents;
    // Finds the first extent starting after the new one, so only the two neighbours need checking.
    // With [0, 4096) and [8192, 12288) held, [4096, 8192) fits, while 8192 bytes from 4096 would
    // run into the second.
    const auto at = std::upper_bound(v.begin(), v.end(), d.fileOffset,
                                     [](int64_t pos, const BtrfsDataExtent& e) { return pos < e.fileOffset; });
    if (at != v.begin() && std::prev(at)->End() > d.fileOffset) return;
    if (at != v.end() && d.End() > at->fileOffset) return;
    // The run goes in first, so an extent whose run cannot be added is missing from both lists.
    if (!AddRun(d)) return;
    // A start beyond the highest end so far leaves a gap: with data up to 4096, an extent at 8192
    // sets extentsShort. The test must precede the update of highestEnd.
    if (d.fileOffset > h_.highestEnd) h_.extentsShort = true;
    h_.highestEnd = std::max(h_.highestEnd, d.End());
    v.insert(at, d);
  }

  // Turns bytes into units: with a unit of 4096, file offset 8192, device 1048576 and length 16384
  // give 2, 256 and 4. A compressed extent appears as a hole with status kFsOk, because its device
  // bytes are not the file's bytes; unsupported and unmapped ones are holes with their failure
  // status.
  bool AddRun(const BtrfsDataExtent& d) {
    const int64_t unit = c_.unit;
    int64_t device = kRunHole;
    FsStatus status = kFsOk;
    if (d.kind == BtrfsExtentKind::kPlain) {
      device = d.physical / unit;
      status = d.status;
    } else if (d.kind == BtrfsExtentKind::kZero) {
      device = kRunUnallocated;
    } else if (d.kind != BtrfsExtentKind::kCompressed) {
      status = d.status;
    }
    return ExtentListAppend(h_.runs, false, status, d.fileOffset / unit, device, d.length / unit);
  }

  // Holes may lie past the last extent, but not more of them than the
  // volume holds: a larger size is damage, and reads end with the data.
  void BoundSize() {
    // With a volume of 1 GiB and data up to 1 MiB, a size of 2 GiB would need 2047 MiB of hole and
    // is cut to 1 MiB. This has to run after the extents are gathered, as highestEnd is their
    // result.
    const uint64_t volume = uint64_t(std::max<int64_t>(c_.params.totalBytes, 0));
    if (h_.size <= h_.highestEnd || uint64_t(h_.size - h_.highestEnd) <= volume) return;
    h_.sizeDamaged = true;
    h_.size = h_.highestEnd;
  }

  int32_t Finish() {
    // More bytes allocated than the extents reach also means that some are lacking, but this can
    // be said only once the list is complete.
    if (h_.extentsComplete && h_.highestEnd < h_.allocated) h_.extentsShort = true;
    if (wantName_) nameUnits_ = BtrfsHandleName(h_, name_, maxUnits_, false);
    return nameUnits_;
  }

  BtrfsHandle& h_;
  const BtrfsHandleContext& c_;
  char16_t* name_;
  int32_t maxUnits_;
  int32_t nameUnits_ = 0;
  bool wantExtents_ = false;
  bool wantName_ = false;
  bool sawEnd_ = false;  // an item past the inode's extents, or the tree's end
  FsStatus status_ = kFsOk;
};

// Fills the sizes from a leaf the caller already has. An inode number given in the request is
// kept, and one of 0 is taken from the item's key.
void TakeInodeItem(BtrfsHandle& h) {
  BtrfsItem it;
  if (!h.inodeLeaf || !BtrfsNodeItem(*h.inodeLeaf, uint32_t(h.inodeSlot), it)) return;
  if (it.key.type != kBtrfsInodeItem || !BtrfsInodeItemSizes(it.data, it.size, &h.size, &h.allocated)) return;
  if (h.inode == 0) h.inode = it.key.objectid;
  h.inodeDataOffset = int32_t(it.offset);
}

void Init(BtrfsHandle& h, const BtrfsHandleContext& c, const BtrfsOpenRequest& r) {
  // The run list and leaves of an earlier use are given up before the assignment overwrites the
  // handle.
  BtrfsHandleRelease(h);
  h = BtrfsHandle{};
  h.foundNodeIndex = r.foundNodeIndex;
  h.searchTree = r.searchTree;
  h.inode = r.inode;
  h.treeRoot = r.treeRoot;
  h.inodeLeaf = r.inodeLeaf;
  h.inodeSlot = r.inodeSlot;
  h.referenceLeaf = r.referenceLeaf;
  h.referenceSlot = r.referenceSlot;
  h.entryIndex = r.entryIndex;
  h.blockSize = int32_t(c.blockSize);
  TakeInodeItem(h);
}

// Besides the name, this fills the handle's inode number and file type where they are still 0.
// Without a buffer it returns the length in bytes instead of units.
int32_t NameFromEntry(BtrfsHandle& h, const BtrfsItem& it, char16_t* buffer, int32_t maxUnits) {
  if (h.entryIndex < 0) return 0;
  int32_t index = h.entryIndex;
  uint32_t left = it.size;
  const uint8_t* entry = BtrfsDirEntryFind(it.data, index, left, h.inode);
  if (!entry) return 0;
  const BtrfsDirEntry e = BtrfsDirEntryParse(entry, left, buffer, maxUnits);
  if (e.length == 0) return 0;
  if (h.inode == 0) h.inode = e.location.objectid;
  if (h.fileType == 0) h.fileType = e.fileType;
  return buffer ? e.nameUnits : e.nameBytes;
}

}  // namespace

// Gives null for a null handle or one of another file system, so callers must test the result.
BtrfsHandle* AsBtrfsHandle(FsHandle* handle) { return dynamic_cast<BtrfsHandle*>(handle); }

int32_t BtrfsHandleOpen(BtrfsHandle& h, const BtrfsHandleContext& c, const BtrfsOpenRequest& r, char16_t* name,
                        int32_t maxUnits, FsStatus& status) {
  Init(h, c, r);
  status = kFsOk;
  if (name && maxUnits >= 0) name[0] = 0;
  // Called for its side effect: a directory entry in the reference leaf supplies the inode number.
  // An INODE_REF does not, and the open then fails below.
  if (h.inode == 0) BtrfsHandleName(h, nullptr, 0, false);
  if (h.inode == 0) {
    status = kBtrfsBad;
    return 0;
  }
  Loader loader(h, c, name, maxUnits);
  int32_t units = 0;
  if (r.wantExtents) {
    units = loader.Run(true, r.wantName && !h.referenceLeaf);
  } else if (r.wantName && (!h.inodeLeaf || !h.referenceLeaf)) {
    // Runs even when the name's leaf is known, because the INODE_ITEM may still have to be found.
    units = loader.Run(false, true);
  }
  // A reference leaf from the request, or an empty result of the loader, is read here; the handle
  // holds the leaf, so no search is needed.
  if (r.wantName && h.referenceLeaf && units == 0) units = BtrfsHandleName(h, name, maxUnits, false);
  status = loader.status();
  // A missing INODE_ITEM is reported as damage, yet the extents and name found without it remain
  // in the handle.
  if (status == kFsOk && !h.inodeLeaf) status = kBtrfsBad;
  return units;
}

// Searches the tree even for a handle opened without that permission, then restores the flag. No
// status is returned: extentsComplete and loadStatus in the handle tell how the load went.
void BtrfsHandleLoadExtents(BtrfsHandle& h, const BtrfsHandleContext& c) {
  const bool search = h.searchTree;
  h.searchTree = true;
  Loader(h, c, nullptr, 0).Run(true, false);
  h.searchTree = search;
}

// Reads the name from the held reference leaf, which may contain a directory entry or an
// INODE_REF. A null buffer asks for the length in bytes. The made-up name is used only on request,
// with room in a buffer, and when no name was read.
int32_t BtrfsHandleName(BtrfsHandle& h, char16_t* buffer, int32_t maxUnits, bool fallback) {
  int32_t units = 0;
  BtrfsItem it;
  if (h.referenceLeaf && BtrfsNodeItem(*h.referenceLeaf, uint32_t(h.referenceSlot), it)) {
    if (it.key.type == kBtrfsDirItem || it.key.type == kBtrfsDirIndex) {
      units = NameFromEntry(h, it, buffer, maxUnits);
    } else if (it.key.type == kBtrfsInodeRef) {
      const BtrfsInodeRef ref = BtrfsInodeRefParse(it.data, it.size, buffer, maxUnits);
      if (ref.fits) units = buffer ? ref.nameUnits : ref.nameBytes;
    }
  }
  if (units > 0 || !fallback || !buffer || maxUnits <= 0) return units;
  return BtrfsLostName(h.inode, buffer, maxUnits);
}

int32_t BtrfsLostName(uint64_t inode, char16_t* buffer, int32_t maxUnits) {
  ArgRecord args;
  args.u64(inode);
  return FormatWide(buffer, kLostName, args, maxUnits);
}

void BtrfsHandleRelease(BtrfsHandle& h) {
  BlockFree(h.runs);
  h.inodeLeaf.reset();
  h.referenceLeaf.reset();
  h.inlineLeaf.reset();
  h.extents.clear();
  h.decoded.clear();
  // Reset together with the decoded bytes, so the emptied buffer is not taken for the content of
  // an extent.
  h.decodedFor = -1;
}

}  // namespace zova
