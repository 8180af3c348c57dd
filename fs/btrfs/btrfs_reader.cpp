/*
 * Sets up a reader on a Btrfs volume and answers where a file's bytes lie, how large it is and
 * what it is called. The constructor settles the sector sizes first, then the region that runs are
 * read from, then the tree roots, and last the mapper, which needs the chunk root. Inline files
 * have no run list, so their positions are worked out from the leaf that holds them; for other
 * files the base class does the mapping. A handle that AsBtrfsHandle turns into null gives an
 * empty or failing answer, or goes to the base class.
 */
#include "fs/btrfs/btrfs_reader.h"

#include <algorithm>

#include "base/bits.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_roots.h"

namespace zova {
namespace {

constexpr uint32_t kMinSector = 512;
constexpr uint32_t kMaxSector = 65536;
// The upper levels of every tree and the leaves read last.
constexpr size_t kTreeBlockCacheBytes = size_t(16) << 20;

// A record from a saved blob or the dialog may hold any value.
uint32_t UsableSectorSize(uint32_t v) {
  // A value of 4096 is kept; 0, 3000 and 131072 are all replaced by the default.
  return IsPowerOfTwo(v) && v >= kMinSector && v <= kMaxSector ? v : kBtrfsDefaultSectorSize;
}

// A zero unit divides nothing. The test comes first because the device's sector size may be
// unknown and the remainder by zero is undefined.
bool Divides(uint32_t unit, int64_t value) { return unit != 0 && value % unit == 0; }

// The bytes of an inline file that lie in the leaf as they are.
int64_t InlineStored(const BtrfsHandle& h) {
  // Compressed data counts as 0 bytes, so no file offset maps to the device. For a size of 100
  // with 50 bytes stored the result is 50.
  return h.inlineCompression != 0 ? 0 : std::min<int64_t>(h.size, h.inlineBytes);
}

// Needs an inline handle, as the leaf is used without a check.
int64_t InlinePosition(const BtrfsHandle& h) { return h.inlineLeaf->devicePosition + h.inlineOffset; }

}  // namespace

BtrfsReader::BtrfsReader(DeviceObject* dev, const BtrfsParams& p)
    : FsReader(dev, kFsBtrfs),
      params(p),
      deviceSource_(dev),
      source_(deviceSource_, p.nodeSize, p.leafSize, kTreeBlockCacheBytes) {
  const uint32_t stripe = UsableSectorSize(params.stripeSize);
  const uint32_t sector = deviceSectorSize > 0 ? uint32_t(deviceSectorSize) : 0;
  // The device's sector is usable only if the volume starts on a sector boundary and a Btrfs
  // sector is made of whole ones; blockSize_ below needs just the second. With a device sector of
  // 4096, a Btrfs sector of 8192 and a start of 32256, bytesPerSector is 8192 but blockSize_ is
  // 4096.
  bytesPerSector = int32_t(Divides(sector, params.volumeStart) && Divides(sector, stripe) ? sector : stripe);
  blockSize_ = Divides(sector, stripe) ? sector : stripe;
  runSource.regionStart = params.volumeStart;
  runSource.regionSize = std::max<int64_t>(params.totalBytes, 0);
  runSource.unitSize = stripe;
  RunSourceUseExtentLists(runSource);
  const BtrfsOpenedTrees trees = BtrfsOpenTrees(source_, params, false);
  chunkRoot = trees.chunkRoot;
  rootTreeRoot = trees.rootTreeRoot;
  fsTreeRoot = trees.fsTreeRoot;
  // The mapper gets the address of chunkMap, which is still empty here and is filled later, so the
  // map must stay at its place as long as the mapper lives.
  mapper_ = std::make_unique<BtrfsChunkMapper>(source_, params, chunkRoot, &chunkMap);
}

BtrfsReader::~BtrfsReader() = default;

// Turning the mapping off takes away both the device and the extent-list functions; turning it on
// restores both. The region and unit size set by the constructor are not touched here.
void BtrfsReader::SetRunMapping(bool enabled) {
  runSource.device = enabled ? device : nullptr;
  if (enabled)
    RunSourceUseExtentLists(runSource);
  else
    RunSourceSetDefaults(runSource);
}

void BtrfsReader::FreeHandle(FsHandle* handle) {
  // Release runs before the delete; a handle that is null passes through both steps.
  if (BtrfsHandle* h = AsBtrfsHandle(handle)) BtrfsHandleRelease(*h);
  delete handle;
}

int32_t BtrfsReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool, bool) {
  BtrfsHandle* h = AsBtrfsHandle(handle);
  if (!buffer || capacity <= 0) return 0;
  // Terminated at once, so the caller has an empty string even if there is no handle. One unit of
  // the capacity is held back from the name.
  buffer[0] = 0;
  return h ? BtrfsHandleName(*h, buffer, capacity - 1, true) : 0;
}

FsHandle* BtrfsReader::DuplicateHandle(FsHandle* handle) {
  const BtrfsHandle* h = AsBtrfsHandle(handle);
  return h ? new BtrfsHandle(*h) : nullptr;  // the leaves are shared, read-only blocks
}

int64_t BtrfsReader::GetFileSize(FsHandle* handle, bool allocated) {
  BtrfsHandle* h = AsBtrfsHandle(handle);
  if (!h) return 0;
  // Inline data occupies no extents, so both sizes are the same for it.
  if (!allocated || h->IsInline()) return h->size;
  return ExtentSourceByteSize(runSource, &h->runs);
}

FsStatus BtrfsReader::GetHandleStatus(FsHandle* handle) {
  const BtrfsHandle* h = AsBtrfsHandle(handle);
  if (!h) return kFsNotMapped;
  // Reports a damaged size only; failures in loading extents come out through the reads.
  return h->sizeDamaged ? kFsDamaged : kFsOk;
}

int32_t BtrfsReader::GetBlockSize(FsHandle* handle) {
  const BtrfsHandle* h = AsBtrfsHandle(handle);
  return h ? h->blockSize : 0;
}

ExtentList* BtrfsReader::GetExtentList(FsHandle* handle) {
  BtrfsHandle* h = AsBtrfsHandle(handle);
  return h && !h->IsInline() ? &h->runs : nullptr;
}

int64_t BtrfsReader::FsReaderOffsetToLba(FsHandle* handle, int64_t offset) {
  BtrfsHandle* h = AsBtrfsHandle(handle);
  if (!h || !h->IsInline()) return FsReader::FsReaderOffsetToLba(handle, offset);
  // Offsets past the stored bytes have no position even when they lie within the file's size.
  if (offset < 0 || offset >= InlineStored(*h)) return -1;
  return InlinePosition(*h) + offset;
}

FilePlace BtrfsReader::FsReaderBlockToLba(FsHandle* handle, int64_t position) {
  BtrfsHandle* h = AsBtrfsHandle(handle);
  if (!h || !h->IsInline()) return FsReader::FsReaderBlockToLba(handle, position);
  FilePlace place;
  const int64_t base = InlinePosition(*h);
  // The inverse of FsReaderOffsetToLba: a position outside the stored bytes returns the place as
  // it was constructed.
  if (position < base || position - base >= InlineStored(*h)) return place;
  place.offset = position - base;
  place.block = h->blockSize > 0 ? place.offset / h->blockSize : 0;
  return place;
}

bool BtrfsReader::FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) {
  BtrfsHandle* h = AsBtrfsHandle(handle);
  if (!h || !h->IsInline()) return FsReader::FsReaderGetRun(handle, index, run);
  run = ReaderRun{};
  // An inline file is a single run, so a walk over the runs ends at index 1.
  if (index > 0) {
    run.status = kBtrfsBad;
    return false;
  }
  run.devPos = InlinePosition(*h);
  run.length = InlineStored(*h);
  run.inlineData = true;
  run.status = kFsOk;
  return true;
}

BtrfsNodeRef BtrfsReader::TreeRoot(uint64_t treeId) {
  if (treeId == kBtrfsFsTreeId) return fsTreeRoot;
  FsStatus status = kFsOk;
  bool mismatch = false;
  // The status and the mismatch flag are dropped here, so callers have just the returned reference
  // to judge by.
  return BtrfsReadTreeRoot(source_, params, *mapper_, rootTreeRoot, false, treeId, status, mismatch);
}

void BtrfsFileRefInit(FileRef& ref, DeviceObject* device, BtrfsReader* reader, int32_t sectorSize) {
  FileRefInitSectors(ref, device, reader, sectorSize);
  // The handle starts without an inode; BtrfsHandleOpen has to fill it before the file can be
  // read.
  if (sectorSize == 0 && reader) ref.handle = new BtrfsHandle;
}

}  // namespace zova
