/*
 * Opens the two trees of an APFS volume and serves its files through handles that hold either a
 * run list or bytes made in memory. The constructor corrects the block size, then opens the object
 * map and, through it, the file-system tree; a fault there is kept as a status and does not stop
 * construction. Loading a file copies out its inode and attribute records, chooses from them the
 * data to serve and, for data kept in extents, builds a run list. The handle's expanded flag then
 * decides each read: set, the bytes come from its buffer; clear, the base reader handles the
 * request.
 */
#include "fs/apfs/apfs_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/format.h"
#include "base/path_shorten.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/common/decmpfs.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

constexpr int32_t kFallbackNameUnits = 24;
// What a file's attribute data may take in memory at most.
constexpr uint64_t kMaxStreamBytes = uint64_t(1) << 30;

// The device's sector size is the unit only if the container start and the block size are both
// multiples of it; otherwise a whole block is. With 512-byte sectors and 4096-byte blocks, a start
// of 1048576 gives 512 and a start of 1000 gives 4096.
int32_t UnitSize(const DeviceObject* device, const ApfsVolumeParams& p) {
  const int64_t sector = device ? device->blockSize : 0;
  if (sector <= 0 || p.containerStart % sector != 0 || p.blockSize % sector != 0) return int32_t(p.blockSize);
  return int32_t(sector);
}

// The returned function keeps the bare device pointer, so the device must outlive every copy of
// it. Without a device a read reports kDevErrAborted.
ApfsDeviceRead DeviceRead(DeviceObject* device) {
  return [device](int64_t at, std::span<uint8_t> buffer) {
    if (!device) return DevStatus(kDevErrAborted);
    return DevReadWrite(*device, buffer.data(), uint32_t(buffer.size()), at, nullptr, kIoNone, 0);
  };
}

// One decoded extent in block units: first is its place in the file, block its place in the
// container, where 0 marks a hole.
struct ExtentPiece {
  int64_t first = 0;
  int64_t count = 0;
  int64_t block = 0;
};

}  // namespace

// A node and a fault can come back together, and then the tree is kept as well as the status.
// Whether the trees can be used is therefore told by the pointers (see HasTrees), not by the
// status.
FsStatus ApfsVolumeOpenTrees(const ApfsDeviceRead& read, ApfsVolumeParams& p, ApfsVolumeTrees& trees) {
  trees = ApfsVolumeTrees{};
  if (p.encrypted) return kFsNotSupported;
  const ApfsGeometry g = ApfsGeometryOf(p);
  FsStatus status = kFsOk;
  // Without the object map object its tree's root may be named directly.
  ApfsNodePtr omapRoot =
      p.omapOid == 0 && p.furtherOid != 0
          ? ApfsReadNodeAt(read, g, -1, p.furtherOid, g.blockSize,
                           ApfsExpect{kApfsStoragePhysical | kApfsTypeBtreeRoot, kApfsSubtypeOmap, 0, p.furtherOid},
                           status)
          : ApfsReadOmapRoot(read, g, p.omapOid, status);
  if (!omapRoot) return status == kFsOk ? kApfsBadStructure : status;
  trees.omap = std::make_unique<ApfsObjectMap>(read, g, omapRoot, p.superblockXid);
  uint64_t root = p.rootTreeOid;
  // With no root id on record, the first key of the object map supplies one: the lowest virtual id
  // it maps, read from the key's first eight bytes.
  if (root == 0) {
    ApfsTreeCursor c(omapRoot, trees.omap->OmapChildReader(), g.blockLimit);
    if (c.First()) root = LoadLe64(c.Current().key.data());
  }
  FsStatus s = kFsOk;
  trees.fsRoot = trees.omap->ReadVirtualNode(root, ApfsExpect{kApfsTypeBtreeRoot, kApfsSubtypeFsTree, 0, 0},
                                             p.blockSize, s);
  // The first fault is the one reported, except that an abort replaces an earlier fault.
  if (s != kFsOk && (status == kFsOk || s == kFsAborted)) status = s;
  if (trees.fsRoot) {
    // The id is written back only once its node was read, so a failed attempt leaves the caller's
    // record as it was.
    p.rootTreeOid = root;
  } else if (status == kFsOk) {
    status = kApfsBadStructure;
  }
  return status;
}

ApfsFileInfo* AsApfsHandle(FsHandle* handle) { return dynamic_cast<ApfsFileInfo*>(handle); }

// Id 1028 gives $F_404. One unit of the capacity is kept back from the formatter, and the longest
// id, 16 hex digits, needs 19 units, within the limit of 24.
int32_t ApfsFallbackName(uint64_t fileId, char16_t* out, int32_t capacity) {
  if (!out || capacity <= 0) return 0;
  ArgRecord args;
  args.u64(fileId);
  return FormatWide(out, "$F_%IX", args, std::min(capacity - 1, kFallbackNameUnits));
}

// The block size must be corrected first, because the sector size, the region and the trees are
// all worked out from it. The changes go to the reader's own copy of the parameters, as does a
// root id found while opening the trees.
ApfsReader::ApfsReader(DeviceObject* dev, const ApfsVolumeParams& params)
    : FsReader(dev, kFsApfsVolume), params_(params), read_(DeviceRead(dev)) {
  if (!ApfsBlockSizeValid(params_.blockSize)) params_.blockSize = kApfsMinBlockSize;
  deviceSectorSize = UnitSize(dev, params_);
  runSource.regionStart = params_.containerStart;
  // The block count comes from the volume, so the product is formed in 128 bits and capped at
  // INT64_MAX instead of overflowing.
  runSource.regionSize = int64_t(std::min<__int128>(__int128(params_.containerBlocks) * params_.blockSize, INT64_MAX));
  runSource.unitSize = params_.blockSize;
  RunSourceUseExtentLists(runSource);
  treeStatus_ = ApfsVolumeOpenTrees(read_, params_, trees_);
}

ApfsReader::~ApfsReader() = default;

// Child nodes of this tree are named by virtual ids, which is why the cursor needs the object map
// to find them.
ApfsTreeCursor ApfsReader::FsCursor() {
  return ApfsTreeCursor(trees_.fsRoot,
                        trees_.omap ? trees_.omap->VirtualChildReader(kApfsSubtypeFsTree, params_.blockSize)
                                    : ApfsChildReader{},
                        params_.containerBlocks);
}

// The seek may land on a key of another object or type when the wanted one does not exist, so the
// key found is compared again before it counts as a hit.
bool ApfsReader::FsSeek(ApfsTreeCursor& cursor, uint64_t oid, uint32_t type) {
  if (!cursor.Seek([&](std::span<const uint8_t> key) { return ApfsFsKeyOrder(key, oid, type); })) return false;
  const std::span<const uint8_t> key = cursor.Current().key;
  return ApfsKeyOid(key) == (oid & kApfsOidMask) && (type == 0 || ApfsKeyType(key) == type);
}

// The oid must come without a key's type bits, since it is compared with ApfsKeyOid as it stands.
// Records gathered before a fault stay in out beside the failing status, so a caller has to look
// at both.
FsStatus ApfsReader::Collect(uint64_t oid, uint32_t first, uint32_t last, const ApfsRecordSource& source,
                             std::vector<ApfsRecord>& out) {
  out.clear();
  if (source) {
    const FsStatus s = source(oid, out);
    // A source may hand over more than was asked for; this cuts its records down to the range the
    // tree walk below would give.
    std::erase_if(out, [&](const ApfsRecord& r) {
      return ApfsKeyOid(r.key) != oid || ApfsKeyType(r.key) < first || ApfsKeyType(r.key) > last;
    });
    return s;
  }
  if (!HasTrees()) return treeStatus_ != kFsOk ? treeStatus_ : kApfsBadStructure;
  ApfsTreeCursor c = FsCursor();
  // Keys are ordered by object id and then by type, so the first key past the range ends the walk.
  for (bool more = FsSeek(c, oid, first); more; more = c.Next()) {
    const ApfsEntry e = c.Current();
    if (ApfsKeyOid(e.key) != oid || ApfsKeyType(e.key) > last) break;
    if (ApfsKeyType(e.key) < first) continue;
    out.push_back(ApfsRecord{{e.key.begin(), e.key.end()}, {e.value.begin(), e.value.end()}, c.Node()->block,
                             c.Index()});
  }
  return c.status();
}

// Builds runs in file order without gaps. With 4096-byte blocks and a size of 24576 (6 blocks),
// extents at file blocks 0-1 and 3 give a run of 2, a zero run of 1 for block 2, a run of 1, and a
// zero run of 2 for the tail.
void ApfsReader::LoadExtents(ApfsFileInfo& info, uint64_t streamId, int64_t size, const ApfsRecordSource& source) {
  BlockFree(info.extents);
  const int64_t bs = params_.blockSize;
  // Rounds up without adding to size, which could overflow: 10000 bytes in 4096-byte blocks are
  // 9999 / 4096 + 1 = 3.
  const int64_t blocks = size > 0 ? (size - 1) / bs + 1 : 0;
  std::vector<ExtentPiece> pieces;
  std::vector<ApfsRecord> records;
  const FsStatus status = Collect(streamId, kApfsRecExtent, kApfsRecExtent, source, records);
  for (const ApfsRecord& r : records) {
    ApfsExtent x;
    // Extents that are not block-aligned are dropped.
    if (!ApfsDecodeExtent(r.key, r.value, x) || x.offset % bs != 0 || x.length % bs != 0 || x.length == 0) {
      info.irregular = true;
      continue;
    }
    // With blocks of 4096 bytes this keeps first and count each below 2^51, so first + count
    // cannot overflow further down.
    if (x.offset / bs >= uint64_t(INT64_MAX / bs) || x.length / bs > uint64_t(INT64_MAX / bs)) continue;
    pieces.push_back(ExtentPiece{int64_t(x.offset / bs), int64_t(x.length / bs), int64_t(x.block)});
  }
  if (status == kFsAborted) info.status = kFsAborted;
  std::sort(pieces.begin(), pieces.end(), [](const ExtentPiece& a, const ExtentPiece& b) { return a.first < b.first; });
  int64_t end = 0;
  // A limit of 0 means the container size is unknown and turns the upper check off. The count is
  // compared with the blocks left after the start, so no sum can overflow: in 1000 blocks, 10
  // blocks at 990 fit and 11 do not.
  const uint64_t limit = params_.containerBlocks;
  for (const ExtentPiece& p : pieces) {
    // Runs can only be appended at end, so an extent that starts inside an earlier one is left out
    // whole.
    if (p.first < end) {
      info.irregular = true;
      continue;
    }
    // Ranges no extent covers, and holes (block 0), read as zeros.
    if (p.first > end) ExtentListAppendAt(info.extents, kFsOk, kRunUnallocated, p.first - end);
    // Blocks past the container are never read: the run stays unmapped.
    const bool beyond = p.block < 0 || (limit != 0 && (uint64_t(p.block) >= limit ||
                                                        uint64_t(p.count) > limit - uint64_t(p.block)));
    if (p.block == 0)
      ExtentListAppendAt(info.extents, kFsOk, kRunUnallocated, p.count);
    else if (beyond)
      ExtentListAppendAt(info.extents, kApfsBeyondContainer, kRunHole, p.count);
    else
      ExtentListAppendAt(info.extents, kFsOk, p.block, p.count);
    end = p.first + p.count;
  }
  if (end < blocks) {
    // A list that stops short of the size is marked; a stream without a single usable extent is
    // not, and becomes one zero run.
    if (!pieces.empty()) info.irregular = true;
    ExtentListAppendAt(info.extents, kFsOk, kRunUnallocated, blocks - end);
  }
}

FsStatus ApfsReader::ReadStream(const ApfsXattr& attr, const ApfsRecordSource& source, std::vector<uint8_t>& out) {
  out.clear();
  if (!attr.Stream()) {
    out.assign(attr.data.begin(), attr.data.end());
    return kFsOk;
  }
  const int64_t room = device ? DevSizeBytes(*device) : 0;
  // The size comes from the record, so it is checked before memory is taken for it. The 1 GiB
  // limit also keeps the casts to int32_t below exact.
  if (attr.streamSize > kMaxStreamBytes || attr.streamSize > uint64_t(std::max<int64_t>(room, 0)))
    return kApfsBadStructure;
  ApfsFileInfo stream;
  LoadExtents(stream, attr.streamId, int64_t(attr.streamSize), source);
  try {
    out.assign(size_t(attr.streamSize), 0);
  } catch (const std::bad_alloc&) {
    return kFsNoMemory;
  }
  stream.dataSize = int64_t(attr.streamSize);
  // The qualified call goes straight to the base reader, past the override in this class. A short
  // read is reported as a bad structure, so the caller never takes a partly filled buffer for the
  // whole attribute.
  const FsRead r = FsReader::FsReaderReadData(&stream, int32_t(out.size()), 0, out.data(), ReadOptions{}, 0);
  BlockFree(stream.extents);
  if (r.status != kFsOk) return r.status;
  return r.done == int32_t(out.size()) ? kFsOk : kApfsBadStructure;
}

void ApfsReader::LoadCompressed(ApfsFileInfo& info, std::span<const uint8_t> decmpfs, const ApfsXattr& resourceFork) {
  const HfsCompression c = HfsParseDecmpfsHeader(decmpfs);
  // Set before the outcome is known: if expanding fails, the handle must still refuse reads with
  // its status and not fall back to the empty run list.
  info.expanded = true;
  info.data.clear();
  info.dataSize = int64_t(std::min<uint64_t>(c.size, INT64_MAX));
  // Stays the result for a compression type that neither branch handles.
  FsStatus s = kFsNotSupported;
  if (c.type == kDecmpfsZlibInline) {
    s = HfsInflateInline(decmpfs, c.size, info.data);
  } else if (c.type == kDecmpfsZlibResource) {
    std::vector<uint8_t> fork;
    s = resourceFork.name.empty() ? kApfsBadStructure : ReadStream(resourceFork, info.source, fork);
    if (s == kFsOk) s = HfsInflateResourceFork(fork, c.size, info.data);
  }
  if (s != kFsOk) info.data.clear();
  info.status = s;
}

// Chooses what to serve in a fixed order: the resource fork if asked for, then a link's target,
// then compressed data, then the plain stream. True means the inode was decoded; info.status may
// still hold a fault, as for a file without a resource fork.
bool ApfsReader::LoadFile(uint64_t fileId, ApfsStream stream, ApfsFileInfo& info, bool wantData) {
  BlockFree(info.extents);
  info.valid = false;
  info.fileId = fileId & kApfsOidMask;
  info.stream = stream;
  info.status = kFsOk;
  info.expanded = false;
  info.data.clear();
  info.irregular = false;
  // The inode, then the file's attributes.
  std::vector<ApfsRecord> records;
  const FsStatus collected = Collect(info.fileId, kApfsRecInode, kApfsRecXattr, info.source, records);
  // The range asked for begins with the inode type, so in key order the inode has to be the first
  // record.
  if (records.empty() || ApfsKeyType(records[0].key) != kApfsRecInode ||
      !ApfsDecodeInode(records[0].key, records[0].value, info.inode)) {
    info.status = collected != kFsOk ? collected : kApfsBadStructure;
    return false;
  }
  // Once the inode is decoded, other faults are passed over and the attributes gathered so far are
  // used; only an abort ends the load.
  if (collected == kFsAborted) {
    info.status = kFsAborted;
    return false;
  }
  info.inodeRead = true;
  info.inodeBlock = records[0].block;
  info.inodeIndex = records[0].index;
  // Extents are filed under the private id, and 0 there means the file's own id.
  info.privateId = info.inode.privateId ? info.inode.privateId & kApfsOidMask : info.fileId;
  // A name already in the handle wins over the inode's. The extra unit copied is the terminator.
  if (info.nameLength == 0 && info.inode.nameLength > 0) {
    info.nameLength = info.inode.nameLength;
    std::copy(info.inode.name, info.inode.name + info.nameLength + 1, info.name);
  }
  std::vector<uint8_t> decmpfs, symlink;
  ApfsXattr resourceFork;
  for (size_t i = 1; i < records.size(); ++i) {
    const ApfsRecord& r = records[i];
    ApfsXattr x;
    if (ApfsKeyType(r.key) != kApfsRecXattr || !ApfsDecodeXattr(r.key, r.value, x)) continue;
    if (x.name == kApfsXattrDecmpfs && !x.Stream()) {
      decmpfs.assign(x.data.begin(), x.data.end());
    } else if (x.name == kApfsXattrSymlink && !x.Stream()) {
      symlink.assign(x.data.begin(), x.data.end());
    } else if (x.name == kApfsXattrResourceFork) {
      resourceFork = x;  // its bytes stay in records
    }
  }
  info.resourceForkSize = resourceFork.name.empty() ? 0
                          : resourceFork.Stream() ? int64_t(std::min<uint64_t>(resourceFork.streamSize, INT64_MAX))
                                                  : int64_t(resourceFork.data.size());
  info.valid = true;
  if (stream == ApfsStream::kResourceFork) {
    if (resourceFork.name.empty()) {
      info.status = kFsNoAttribute;
      return true;
    }
    info.dataSize = info.resourceForkSize;
    if (!wantData) return true;
    if (resourceFork.Stream()) {
      info.allocatedSize = int64_t(std::min<uint64_t>(resourceFork.streamAllocated, INT64_MAX));
      LoadExtents(info, resourceFork.streamId, info.dataSize, info.source);
    } else {
      info.expanded = true;
      // The attribute's bytes belong to records, which end with this call, so the handle takes its
      // own copy.
      info.data = std::vector<uint8_t>(resourceFork.data.begin(), resourceFork.data.end());
    }
    return true;
  }
  if (info.inode.Symlink() && !symlink.empty()) {
    while (!symlink.empty() && symlink.back() == 0) symlink.pop_back();
    info.expanded = true;
    info.data = std::move(symlink);
    info.dataSize = int64_t(info.data.size());
    return true;
  }
  // Both the inode's flag and a recognised header are needed; otherwise the file is served as a
  // plain stream.
  if (info.inode.Compressed() && !decmpfs.empty() && HfsParseDecmpfsHeader(decmpfs).present) {
    if (wantData)
      LoadCompressed(info, decmpfs, resourceFork);
    else
      info.dataSize = int64_t(std::min<uint64_t>(HfsParseDecmpfsHeader(decmpfs).size, INT64_MAX));
    return true;
  }
  info.dataSize = int64_t(std::min<uint64_t>(info.inode.size, INT64_MAX));
  info.allocatedSize = int64_t(std::min<uint64_t>(info.inode.allocated, INT64_MAX));
  if (wantData && info.inode.hasStream && info.dataSize > 0)
    LoadExtents(info, info.privateId, info.dataSize, info.source);
  return true;
}

// False only when the handle cannot be allocated. A failed load still yields a handle, and its
// fault shows through GetHandleStatus.
bool ApfsReader::OpenFile(uint64_t fileId, ApfsStream stream, FileRef& ref) {
  auto* info = new (std::nothrow) ApfsFileInfo;
  if (!info) return false;
  LoadFile(fileId, stream, *info);
  FileRefInitSectors(ref, device, this, 0);
  ref.handle = info;
  ref.viewMode = EditorDefaultViewMode();
  return true;
}

void ApfsReader::SetRunMapping(bool enabled) {
  runSource.device = enabled ? device : nullptr;
  if (enabled)
    RunSourceUseExtentLists(runSource);
  else
    RunSourceSetDefaults(runSource);
}

// The run list is released apart from the handle object. A null handle or one of another class is
// left alone.
void ApfsReader::FreeHandle(FsHandle* handle) {
  ApfsFileInfo* h = AsApfsHandle(handle);
  if (h) BlockFree(h->extents);
  delete h;
}

uint8_t ApfsReader::HandleTypeFlags(FsHandle*) { return 1; }

int32_t ApfsReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool, bool) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  const ApfsFileInfo* h = AsApfsHandle(handle);
  if (!h || capacity < 2) return 0;
  if (h->nameLength > 0) return ShortenPathText(h->name, h->nameLength, buffer, true, capacity - 1);
  return ApfsFallbackName(h->fileId, buffer, capacity);
}

// The copy gets its own run list, because FreeHandle releases the list of each handle it is given.
FsHandle* ApfsReader::DuplicateHandle(FsHandle* handle) {
  const ApfsFileInfo* h = AsApfsHandle(handle);
  if (!h) return nullptr;
  auto* copy = new (std::nothrow) ApfsFileInfo;
  if (!copy) return nullptr;
  ExtentList runs;
  if (!ExtentListCopy(runs, h->extents)) {
    delete copy;
    return nullptr;
  }
  *copy = *h;
  copy->extents = std::move(runs);
  return copy;
}

int64_t ApfsReader::GetFileSize(FsHandle* handle, bool allocated) {
  const ApfsFileInfo* h = AsApfsHandle(handle);
  if (!h) return 0;
  // Takes the larger of the recorded allocation and the end of the mapped runs in bytes, since
  // either may be missing or too small.
  if (allocated && !h->expanded) return std::max(h->allocatedSize, ExtentListEnd(h->extents) * params_.blockSize);
  return h->dataSize;
}

int32_t ApfsReader::GetBlockSize(FsHandle*) { return int32_t(params_.blockSize); }

ExtentList* ApfsReader::GetExtentList(FsHandle* handle) {
  ApfsFileInfo* h = AsApfsHandle(handle);
  return h && !h->expanded ? &h->extents : nullptr;
}

FsStatus ApfsReader::GetHandleStatus(FsHandle* handle) {
  const ApfsFileInfo* h = AsApfsHandle(handle);
  if (!h) return kFsNotMapped;
  return h->status;
}

FsRead ApfsReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer,
                                    ReadOptions flags, int32_t setId) {
  ApfsFileInfo* h = AsApfsHandle(handle);
  if (!h || !h->expanded) return FsReader::FsReaderReadData(handle, count, offset, buffer, flags, setId);
  // Data that could not be made is not served as zeros.
  if (h->status != kFsOk) return FsRead{h->status, 0, 0};
  const int64_t size = int64_t(h->data.size());
  // An offset equal to the size is a valid read of 0 bytes; only one beyond it is refused. With
  // 100 bytes held, 20 asked for at 90 give 10.
  if (offset < 0 || count < 0 || offset > size) return FsRead{kFsNotMapped, 0, 0};
  const int64_t n = std::min<int64_t>(count, size - offset);
  if (buffer && n > 0) std::memcpy(buffer, h->data.data() + offset, size_t(n));
  return FsRead{kFsOk, int32_t(n), 0};
}

}  // namespace zova
