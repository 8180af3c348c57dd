/*
 * Reads files, B-trees and folders of an HFS+ volume through handles that map a fork's blocks to
 * runs on the device. The constructor sets up the run source and opens the extents overflow tree
 * and then the catalog; the attributes tree follows on first use. A handle is filled from a
 * catalog record or a raw fork, and runs beyond the eight in the fork are looked up in the
 * overflow tree. Tree nodes are read through the same handles as file data. The folder cursor
 * finds a folder's thread record in the catalog and steps through the records behind it.
 */
#include "fs/hfs/hfs_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/format.h"
#include "base/path_shorten.h"
#include "device/device.h"
#include "fs/hfs/hfs_facts.h"
#include "volume/editor_link.h"
#include "volume/run_source.h"

namespace zova {
namespace {

constexpr uint32_t kOldFormatNodeSize = 512;
constexpr uint32_t kPlusCatalogNodeSize = 4096;
constexpr uint32_t kHfsxCatalogNodeSize = 8192;
constexpr int32_t kFileNameUnits = 31;
constexpr char16_t kResourceSuffix[] = u":resfork";

// Caps the upper side only; the callers pass products of sizes and counts, which are not negative.
int64_t Saturate(__int128 v) { return v > INT64_MAX ? INT64_MAX : int64_t(v); }

// The device sector serves as the unit if both the volume start and the block size are multiples
// of it. Blocks of 512 bytes on a device with 4096-byte sectors fail that test, so the block size
// is used.
int32_t UnitSize(const DeviceObject* device, const HfsParams& p) {
  const int64_t sector = device ? device->blockSize : 0;
  if (sector <= 0 || p.volumeStart % sector != 0 || p.blockSize % sector != 0) return int32_t(p.blockSize);
  return int32_t(sector);
}

bool ValidTreeNodeSize(uint32_t size) {
  return HfsIsPowerOfTwo(size) && size >= kHfsMinNodeSize && size <= kHfsMaxNodeSize;
}

// Name units from a thread record's data; NUL units shown as "_".
int32_t ThreadName(std::span<const uint8_t> data, char16_t* out) {
  // The stated length is limited twice, to 255 units and to what the record really holds. The
  // caller has checked that the data reaches kHfsThreadRecordBytes, which keeps the subtraction
  // below from wrapping.
  uint32_t n = std::min<uint32_t>(LoadBe16(data.data() + kHfsThreadNameLength), 255);
  if (2 * n + kHfsThreadName > data.size()) n = uint32_t((data.size() - kHfsThreadName) / 2);
  for (uint32_t i = 0; i < n; ++i) {
    const char16_t c = char16_t(LoadBe16(data.data() + kHfsThreadName + 2 * i));
    out[i] = c ? c : u'_';
  }
  return int32_t(n);
}

void AppendName(HfsFileHandle& h, const char16_t* suffix) {
  // Stops one unit short of the array so the terminator fits; a long name gets a shortened suffix.
  for (const char16_t* c = suffix; *c && h.nameLength < kHfsHandleNameUnits - 1; ++c) h.name[h.nameLength++] = *c;
  h.name[h.nameLength] = 0;
}

// Runs of the fork past its first eight extents, from the overflow tree.
void LoadOverflowExtents(HfsFileHandle& h, HfsReader& reader, uint8_t forkType, ReadOptions flags, int64_t& sum) {
  const uint32_t nodeSize = reader.extentsNodeSize();
  if (nodeSize == 0 || h.cnid == 0) return;
  std::vector<uint8_t> buffer(nodeSize, 0);
  HfsExtentSearchKey key{forkType, h.cnid, uint32_t(sum)};
  const HfsNodeReader read = reader.NodeReader(reader.extentsHandle(), flags);
  HfsTreePos pos;
  FsStatus status = kFsOk;
  for (uint32_t off = HfsBtreeSearch(read, reader.extentsHeader(), buffer, 0, &key, pos, status); off != 0;
       off = HfsBtreeNextRecord(read, reader.extentsHeader(), buffer, 0, &key, pos, status)) {
    if (status == kFsAborted) return;
    const uint8_t* r = buffer.data() + off;
    const uint32_t start = LoadBe32(r + kHfsExtKeyStartBlock);
    // A node ends in a table of 2-byte record offsets filled from the back, so record 3 must end
    // before the last 8 bytes. Records that start below sum would map blocks a second time and are
    // skipped.
    if (off + kHfsExtentKeyBytes + kHfsExtentRecordBytes + 2 * uint32_t(pos.record + 1) > nodeSize ||
        start < sum)
      continue;
    if (start >= h.totalBlocks) return;
    // If 100 blocks are mapped and the next record starts at 120, blocks 100 to 119 remain a gap
    // and later runs keep their right place in the file.
    sum = start;  // blocks below a later start stay unmapped
    for (int i = 0; i < kHfsForkExtentCount && sum < h.totalBlocks; ++i) {
      const HfsExtentDescriptor d = HfsParseExtent(r + kHfsExtentKeyBytes + 8 * i);
      if (d.blockCount == 0) continue;
      ExtentListAppend(h.runs, false, status, sum, d.startBlock, d.blockCount);
      sum += d.blockCount;
    }
    if (sum >= h.totalBlocks) return;
    // Moves the search key along with the mapped blocks, since the next step of the loop is given
    // the same key.
    key.startBlock = uint32_t(sum);
  }
}

}  // namespace

// Gives null for a null handle and for one of another reader's type; the methods below rely on
// this test before they touch a handle.
HfsFileHandle* AsHfsHandle(FsHandle* handle) { return dynamic_cast<HfsFileHandle*>(handle); }

HfsReader::HfsReader(DeviceObject* dev, const HfsParams& params, ReadOptions flags)
    : FsReader(dev, kFsHfs), params_(params) {
  deviceSectorSize = UnitSize(dev, params);
  // The run source must be complete before the trees are opened, because OpenTree reads node 0
  // through it.
  runSource.regionStart = params.volumeStart;
  runSource.regionSize = HfsVolumeBytes(params);
  runSource.unitSize = params.blockSize;
  RunSourceUseExtentLists(runSource);
  catalogVerdict_ = params.catalogVerdict;
  oldFormat_ = params.version < kHfsVersionPlus;
  // The overflow tree comes first: opening the catalog may need it to find catalog runs beyond the
  // first eight.
  OpenTree(extents_, kHfsExtentsFileCnid, params_.extentsFork, flags, extentsHeader_, extentsNodeSize_);
  OpenTree(catalog_, kHfsCatalogFileCnid, params_.catalogFork, flags, catalogHeader_, catalogNodeSize_);
  if (catalogNodeSize_ != 0) catalogNodeCount_ = uint32_t(std::min<int64_t>(catalog_.logicalSize / catalogNodeSize_, UINT32_MAX));
}

HfsReader::~HfsReader() {
  BlockFree(extents_.runs);
  BlockFree(catalog_.runs);
  BlockFree(attributes_.runs);
}

HfsFileHandle& HfsReader::attributesHandle() {
  if (!attributesOpen_) {
    // Set before the attempt, so a tree that fails to open is not tried again on every call. The
    // node size is not kept apart, as the handle's unitSize holds it.
    attributesOpen_ = true;
    uint32_t nodeSize = 0;
    OpenTree(attributes_, kHfsAttributesFileCnid, params_.attributesFork, ReadOptions{}, attributesHeader_, nodeSize);
  }
  return attributes_;
}

void HfsReader::OpenTree(HfsFileHandle& h, uint32_t cnid, const HfsForkBytes& fork, ReadOptions flags,
                         HfsBtreeHeader& header, uint32_t& nodeSize) {
  HfsHandleSource source;
  source.cnid = cnid;
  source.flags = flags;
  source.runStatus = params_.headerStatus;
  // With an empty record the handle is filled from the raw fork bytes, as the special files have
  // no catalog record of their own.
  HfsHandleFromRecord(h, *this, source, false, fork.data(), {}, 0);
  nodeSize = 0;
  // HfsHandleFromRecord has set the block size here. At 0, ReadNode refuses the tree, which is the
  // state each early return below leaves behind.
  h.unitSize = 0;  // until the header gives a usable node size
  if (h.totalBlocks == 0) return;
  uint8_t node0[kHfsHeaderCopyBytes];
  // A header that cannot be read leaves the tree unusable.
  if (ReadForkBytes(h, 0, node0, flags) != kFsOk) return;
  header = HfsParseBtreeHeader(node0);
  // Kept aside because the next line blanks the header when node 0 is not a header node, while the
  // stated size may still be usable.
  const uint32_t stated = header.nodeSize;
  if (int8_t(node0[kHfsNdKind]) != kHfsKindHeader) header = HfsBtreeHeader{};
  // Outside the catalog a bad node size makes the tree unusable, because there is no default to
  // fall back on.
  if (cnid != kHfsCatalogFileCnid) {
    nodeSize = oldFormat_ ? kOldFormatNodeSize : ValidTreeNodeSize(stated) ? stated : 0;
  } else if (oldFormat_) {
    nodeSize = kOldFormatNodeSize;
  } else {
    // A catalog is worth reading with a guessed node size. A stated 512 is too small here and
    // becomes 4096 for version 4 and 8192 for version 5.
    const bool usable = ValidTreeNodeSize(stated) && stated >= kPlusCatalogNodeSize;
    nodeSize = usable ? stated : params_.version < kHfsVersionX ? kPlusCatalogNodeSize : kHfsxCatalogNodeSize;
  }
  h.unitSize = nodeSize;
  // Walks are bounded by the node count: never more nodes than the file holds.
  if (nodeSize != 0) header.totalNodes = uint32_t(std::min<int64_t>(header.totalNodes, h.logicalSize / nodeSize));
}

FsStatus HfsReader::ReadForkBytes(HfsFileHandle& h, int64_t offset, std::span<uint8_t> buffer, ReadOptions flags) {
  // Cleared first so that bytes the read does not reach are zeros, not leftovers of an earlier
  // node.
  std::fill(buffer.begin(), buffer.end(), 0);
  TransferCursor cursor{buffer.data(), int32_t(buffer.size()), flags, 0, TransferMode::Read};
  const FsStatus s = ExtentRead(runSource, &h.runs, cursor, offset);
  // A read that succeeds but comes up short is reported as an error, so callers may take kFsOk to
  // mean a full buffer.
  if (s == kFsOk && cursor.count < int32_t(buffer.size())) return kFsNotMapped;
  return s;
}

FsStatus HfsReader::ReadNode(HfsFileHandle& tree, uint32_t node, std::span<uint8_t> buffer, ReadOptions flags) {
  // The buffer must be exactly one node long. It is cleared on refusal, so nobody parses stale
  // records from it.
  if (tree.unitSize == 0 || buffer.size() != tree.unitSize) {
    std::fill(buffer.begin(), buffer.end(), 0);
    return kHfsBadStructure;
  }
  // Widened before multiplying: node 600000 of 8192 bytes starts at 4915200000, past 32 bits.
  return ReadForkBytes(tree, int64_t(node) * tree.unitSize, buffer, flags);
}

// The returned function refers to this reader and to the tree handle, so it must not outlive
// either.
HfsNodeReader HfsReader::NodeReader(HfsFileHandle& tree, ReadOptions flags) {
  return [this, &tree, flags](uint32_t node, std::span<uint8_t> buffer) { return ReadNode(tree, node, buffer, flags); };
}

void HfsReader::SetRunMapping(bool enabled) {
  // Without mapping the run source gets no device and its default functions in place of those for
  // extent lists.
  runSource.device = enabled ? device : nullptr;
  if (enabled)
    RunSourceUseExtentLists(runSource);
  else
    RunSourceSetDefaults(runSource);
}

void HfsReader::FreeHandle(FsHandle* handle) {
  HfsFileHandle* h = AsHfsHandle(handle);
  // The runs are released apart from the handle. A handle of another type is left alone, since h
  // is then null and the delete does nothing.
  if (h) BlockFree(h->runs);
  delete h;
}

uint8_t HfsReader::HandleTypeFlags(FsHandle* handle) {
  const HfsFileHandle* h = AsHfsHandle(handle);
  return h && h->hasFork ? 1 : 0;
}

// The buffer is terminated whenever it has room for one unit. A handle without a name, such as a
// tree's, gets one made from its file id.
int32_t HfsReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool, bool) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  const HfsFileHandle* h = AsHfsHandle(handle);
  if (!h || capacity < 2) return 0;
  if (h->nameLength > 0) return ShortenPathText(h->name, h->nameLength, buffer, h->hasFork, capacity - 1);
  return HfsSpecialFileName(h->cnid, buffer, capacity);
}

FsHandle* HfsReader::DuplicateHandle(FsHandle* handle) {
  const HfsFileHandle* h = AsHfsHandle(handle);
  if (!h) return nullptr;
  auto* copy = new (std::nothrow) HfsFileHandle;
  if (!copy) return nullptr;
  ExtentList runs;
  // Copied before the other fields, so a failure has nothing but the new handle to give back.
  if (!ExtentListCopy(runs, h->runs)) {
    delete copy;
    return nullptr;
  }
  *copy = *h;
  // The separately copied list replaces whatever the assignment put there, because FreeHandle
  // releases the runs of each handle on its own.
  copy->runs = std::move(runs);
  return copy;
}

int64_t HfsReader::GetFileSize(FsHandle* handle, bool allocated) {
  const HfsFileHandle* h = AsHfsHandle(handle);
  if (!h) return 0;
  if (h->expanded) return h->expandedSize;
  // The product is formed in 128 bits and capped. Expanded data reports its expanded size for
  // either question.
  return allocated ? Saturate(__int128(params_.blockSize) * h->totalBlocks) : h->logicalSize;
}

int64_t HfsReader::FsReaderBlockCount(FsHandle* handle) {
  const HfsFileHandle* h = AsHfsHandle(handle);
  if (!h) return 0;
  // Rounds up: 4097 expanded bytes in blocks of 4096 count as 2.
  if (h->expanded) return (h->expandedSize + params_.blockSize - 1) / params_.blockSize;
  // The last run is appended whole and may reach past the stated block count, so the larger of the
  // two is taken.
  const int64_t blocks = std::max(h->totalBlocks, ExtentListEnd(h->runs));
  if (h->unitSize == 0 || h->unitSize == params_.blockSize) return blocks;
  // Converts blocks to nodes for a tree: 100 blocks of 4096 bytes make 50 nodes of 8192.
  return Saturate(__int128(blocks) * params_.blockSize / h->unitSize);
}

// A B-tree file's blocks are its nodes.
int32_t HfsReader::GetBlockSize(FsHandle* handle) {
  const HfsFileHandle* h = AsHfsHandle(handle);
  if (!h) return 0;
  return int32_t(h->unitSize ? h->unitSize : params_.blockSize);
}

ExtentList* HfsReader::GetExtentList(FsHandle* handle) {
  HfsFileHandle* h = AsHfsHandle(handle);
  // Expanded data lives in memory and has no runs a caller could follow on the device.
  return h && !h->expanded ? &h->runs : nullptr;
}

FsStatus HfsReader::GetHandleStatus(FsHandle* handle) {
  const HfsFileHandle* h = AsHfsHandle(handle);
  if (!h) return kFsNotMapped;
  return h->expanded ? h->dataStatus : kFsOk;
}

FsRead HfsReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer,
                                   ReadOptions flags, int32_t setId) {
  HfsFileHandle* h = AsHfsHandle(handle);
  if (!h || !h->expanded) return FsReader::FsReaderReadData(handle, count, offset, buffer, flags, setId);
  // Data that could not be expanded is not served as zeros.
  if (h->dataStatus != kFsOk) return FsRead{h->dataStatus, 0, 0};
  const int64_t size = int64_t(h->data.size());
  // An offset equal to the size is allowed and gives a successful read of 0 bytes; anything beyond
  // is not mapped.
  if (offset < 0 || count < 0 || offset > size) return FsRead{kFsNotMapped, 0, 0};
  // With 10 bytes of data, a request for 4 at offset 8 returns 2.
  const int64_t n = std::min<int64_t>(count, size - offset);
  if (buffer && n > 0) std::memcpy(buffer, h->data.data() + offset, size_t(n));
  return FsRead{h->dataStatus, int32_t(n), 0};
}

// Fills a handle from a catalog record or, failing that, from raw fork bytes. Ids given by the
// caller win, and a cnid or parent of 0 is taken from the record where it has one. A folder, a
// thread or a short file record gives a handle without a fork.
void HfsHandleFromRecord(HfsFileHandle& h, HfsReader& reader, const HfsHandleSource& source, bool resource,
                         const uint8_t* forkData, std::span<const uint8_t> record, uint32_t parent) {
  h.unitSize = reader.blockSize();
  h.nameLength = 0;
  h.name[0] = 0;
  h.item = source.item;
  h.runStatus = source.runStatus;
  h.hasFork = false;
  h.resourceFork = false;
  uint32_t cnid = source.cnid;
  const uint8_t* fork = nullptr;
  std::memset(h.keyHead, 0, sizeof h.keyHead);
  const uint32_t keyLength = record.size() > 7 ? LoadBe16(record.data()) : 0;
  // The key's length field, the key and the 2-byte record type must all fit, so a key of 20 bytes
  // needs a record of at least 24.
  if (record.size() > 7 && keyLength >= kHfsMinCatalogKey && keyLength + 2 + 2 <= record.size()) {
    std::memcpy(h.keyHead, record.data(), kHfsKeyHeadBytes);
    const std::span<const uint8_t> data = record.subspan(2 + keyLength);
    const int16_t type = int16_t(LoadBe16(data.data()));
    if ((type == kHfsRecordFolderThread || type == kHfsRecordFileThread) && data.size() >= kHfsThreadRecordBytes) {
      // In a thread record the roles are swapped: the key's parent field holds the item's own id,
      // and the data holds its parent and name.
      if (cnid == 0) cnid = LoadBe32(record.data() + kHfsKeyParent);
      if (parent == 0) parent = LoadBe32(data.data() + kHfsThreadParent);
      h.nameLength = ThreadName(data, h.name);
    } else if (type == kHfsRecordFolder || type == kHfsRecordFile) {
      h.nameLength = HfsUnpackKeyName(record, h.name);
      if (type == kHfsRecordFile && data.size() >= kHfsFileRecordBytes) {
        if (parent == 0) parent = LoadBe32(record.data() + kHfsKeyParent);
        h.hasFork = true;
        // The fork is then parsed from this copy in the handle, which stays valid after the caller
        // reuses its node buffer.
        std::memcpy(h.fileRecord, data.data(), kHfsFileRecordBytes);
        if (cnid == 0) cnid = LoadBe32(data.data() + kHfsRecCnid);
        fork = h.fileRecord + (resource ? kHfsRecResourceFork : kHfsRecDataFork);
      }
    }
  } else if (forkData) {
    h.hasFork = true;
    // The raw fork is put at its usual place in an otherwise zero file record, so fileRecord has
    // the same layout for both sources.
    std::memset(h.fileRecord, 0, sizeof h.fileRecord);
    uint8_t* place = h.fileRecord + (resource ? kHfsRecResourceFork : kHfsRecDataFork);
    std::memcpy(place, forkData, kHfsForkDataBytes);
    fork = place;
  }
  // Name and cnid have to be set before the fork is loaded: a resource fork appends its suffix to
  // the name, and the overflow search goes by the cnid.
  h.name[h.nameLength] = 0;
  h.cnid = cnid;
  h.parentCnid = parent;
  HfsHandleLoadFork(h, reader, fork, source.flags, resource);
}

void HfsHandleLoadFork(HfsFileHandle& h, HfsReader& reader, const uint8_t* forkData, ReadOptions flags,
                       bool resource) {
  // Drops the runs and expanded data of any earlier fork, so a handle can be loaded again.
  BlockFree(h.runs);
  h.expanded = false;
  h.data.clear();
  h.dataStatus = kFsOk;
  if (!forkData) {
    h.logicalSize = 0;
    h.totalBlocks = 0;
    return;
  }
  h.resourceFork = resource;
  if (resource) AppendName(h, kResourceSuffix);
  const HfsFork fork = HfsParseFork(forkData);
  h.logicalSize = int64_t(std::min<uint64_t>(fork.logicalSize, INT64_MAX));
  h.totalBlocks = fork.totalBlocks;
  int64_t sum = 0;
  for (const HfsExtentDescriptor& d : fork.extents) {
    // Within the fork itself an empty descriptor ends the list, whereas overflow records merely
    // skip one. It also stops once the stated block count is covered.
    if (d.blockCount == 0 || sum >= h.totalBlocks) break;
    ExtentListAppendAt(h.runs, h.runStatus, d.startBlock, d.blockCount);
    sum += d.blockCount;
  }
  // Fewer mapped blocks than stated means the rest is in the overflow tree, filed under the fork's
  // type.
  if (sum < h.totalBlocks) LoadOverflowExtents(h, reader, resource ? kHfsForkResource : kHfsForkData, flags, sum);
}

bool HfsFileRefFromRecord(HfsReader& reader, const HfsHandleSource& source, std::span<const uint8_t> record,
                          FileRef& ref) {
  // Allocated before ref is touched, so a failure leaves it as it was. A record without a usable
  // fork still succeeds; its handle then has hasFork false.
  auto* h = new (std::nothrow) HfsFileHandle;
  if (!h) return false;
  FileRefInitSectors(ref, reader.device, &reader, 0);
  ref.handle = h;
  ref.viewMode = EditorDefaultViewMode();
  HfsHandleFromRecord(*h, reader, source, false, nullptr, record, 0);
  return true;
}

int32_t HfsSpecialFileName(uint32_t cnid, char16_t* out, int32_t capacity) {
  static constexpr const char* kNames[] = {"HFSExtentsFile", "HFSCatalogFile", "HFSBadBlockFile",
                                           "HFSAllocationFile", "HFSStartupFile", "HFSAttributesFile"};
  if (!out || capacity <= 0) return 0;
  ArgRecord args;
  args.u32(cnid);
  const bool special = cnid >= kHfsExtentsFileCnid && cnid <= kHfsAttributesFileCnid;
  // The names are in the order of the reserved file ids, which run from 3 to 8: id 6 picks the
  // fourth, the allocation file. Other ids are shown as a number.
  const char* format = special ? kNames[cnid - kHfsExtentsFileCnid] : "File %l";
  return FormatWide(out, format, args, std::min(capacity - 1, kFileNameUnits));
}

// Finds the folder's thread record, checks it and moves on to the first child. An empty folder
// also returns false, so the caller has to tell it from an error by status.
bool HfsFolderCursor::Open(uint32_t folder, uint32_t expectedParent, FsStatus& status) {
  const uint32_t nodeSize = reader_.catalogNodeSize();
  if (nodeSize == 0) {
    if (status == kFsOk) status = kHfsBadStructure;
    return false;
  }
  folder_ = folder;
  buffer_.assign(nodeSize, 0);
  const uint32_t off = HfsBtreeSearch(reader_.NodeReader(reader_.catalogHandle(), flags_), reader_.catalogHeader(),
                                      buffer_, folder, nullptr, pos_, status);
  if (off == 0 || status == kFsAborted) {
    buffer_.clear();
    return false;
  }
  const uint8_t* r = buffer_.data() + off;
  const uint32_t keyLength = LoadBe16(r);
  // The key and the thread fields must end before the offset table. This is tested first, so the
  // reads in the condition below stay inside the node.
  const bool fits = off + keyLength + 14 + 2 * uint32_t(pos_.record + 1) <= nodeSize;
  if (!fits || int16_t(LoadBe16(r + 2 + keyLength)) != kHfsRecordFolderThread ||
      (expectedParent != 0 && LoadBe32(r + 2 + keyLength + kHfsThreadParent) != expectedParent)) {
    // A status already set by the search is more exact and is kept.
    if (status == kFsOk) status = kHfsBadStructure;
    buffer_.clear();
    return false;
  }
  offset_ = off;
  if (Next(status)) return true;
  buffer_.clear();
  return false;
}

// Catalog keys are sorted by parent id first, so a folder's children follow its thread record
// directly and the first record with another parent ends the walk. After a failed Open the buffer
// is empty and the result is false.
bool HfsFolderCursor::Next(FsStatus& status) {
  if (buffer_.empty()) return false;
  const HfsBtreeHeader& header = reader_.catalogHeader();
  offset_ = HfsBtreeNextRecord(reader_.NodeReader(reader_.catalogHandle(), flags_), header, buffer_, folder_, nullptr,
                               pos_, status);
  // A leaf chain that ends before the header's last leaf lost nodes.
  if (offset_ == 0 && status == kFsOk && LoadBe32(buffer_.data() + kHfsNdForward) == 0 && pos_.node != header.lastLeaf)
    status = kHfsBadStructure;
  return offset_ != 0 && status != kFsAborted && LoadBe32(buffer_.data() + offset_ + kHfsKeyParent) == folder_;
}

std::span<const uint8_t> HfsFolderCursor::Record() const {
  if (buffer_.empty() || offset_ == 0 || pos_.record < 0) return {};
  // The span runs up to the record's own entry in the offset table and so may hold bytes behind
  // the record. In a node of 8192, record 3 has its entry at 8184; from offset 1000 that gives
  // 7184 bytes. It points into the cursor's buffer, which the next step may overwrite.
  const uint32_t entry = uint32_t(buffer_.size()) - 2 * uint32_t(pos_.record + 1);
  if (entry <= offset_) return {};
  return std::span<const uint8_t>(buffer_.data() + offset_, entry - offset_);
}

}  // namespace zova
