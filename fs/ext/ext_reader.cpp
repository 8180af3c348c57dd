/*
 * Finds ext inodes on the device and serves file data from the inode itself or from the blocks of
 * a run list. A lookup goes from inode number to group, descriptor, table block and byte position.
 * The bytes that ExtReadInode returns are meant for ExtOpenInodeFileRef, which parses them, builds
 * the runs and fills the handle. The data and mapping methods of ExtReader then look at the
 * handle's inlineData and leave block-mapped files to FsReader. Lookups keep the first error they
 * meet, so a usable position or bytes can come with a bad status.
 */
#include "fs/ext/ext_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/format.h"
#include "base/path_shorten.h"
#include "device/device.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_group.h"
#include "fs/ext/ext_inline.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_sources.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

constexpr uint32_t kDescriptorReadBytes = 64;
constexpr int64_t kInlineRunBytes = kExtBlockArrayOffset + kExtBlockArrayBytes;  // the inode through its block array
constexpr int32_t kInodeNameUnits = 31;
constexpr size_t kInodeTableHighOffset = 40;

// Clamps a 128-bit product, so that sizes from a damaged volume end at the limit instead of
// wrapping to a negative number.
int64_t Saturate(__int128 v) { return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : int64_t(v); }

// Adds the remainder test instead of rounding the value up first, which could overflow near
// INT64_MAX. 4097 / 4096 gives 2; a zero divisor gives 0, so callers may pass a block size of 0.
int64_t CeilDiv(int64_t value, int64_t divisor) {
  return value <= 0 || divisor <= 0 ? 0 : value / divisor + (value % divisor != 0);
}

// The largest file the inode's mapping can address: 32-bit file block
// numbers, and for a block map its direct and three indirect levels.
uint64_t MaxFileBytes(const ExtInode& inode, uint32_t blockSize) {
  constexpr uint64_t kFileBlockLimit = uint64_t(1) << 32;
  uint64_t blocks = kFileBlockLimit;
  if (!(inode.flags & kExtFlagExtents)) {
    const uint64_t per = blockSize / 4;
    // Pointers take 4 bytes. With 1024-byte blocks per is 256, which gives 12 + 256 + 65536 +
    // 16777216 = 16843020 blocks. From 8192-byte blocks on, the 32-bit block number is the tighter
    // limit.
    blocks = std::min(blocks, kExtDirectPointers + per + per * per + per * per * per);
  }
  return blocks * blockSize;
}

// The device's sector, unless the volume or its blocks do not line up with
// it; then the ext block.
int32_t UnitSize(const DeviceObject* device, const ExtParams& p) {
  const int64_t sector = device ? device->blockSize : 0;
  // For example, a device with 4096-byte sectors and a volume with 1024-byte blocks gives 1024. A
  // null device also ends here.
  if (sector <= 0 || p.volumeStart % sector != 0 || p.blockSize % sector != 0) return int32_t(p.blockSize);
  return int32_t(sector);
}

// Bytes at a region-relative position; the rest of buffer zeroed when the
// read is cut short.
FsStatus ReadRegion(const RunSource& source, int64_t position, std::span<uint8_t> buffer, const ExtIo& io) {
  std::fill(buffer.begin(), buffer.end(), 0);
  TransferCursor cursor{buffer.data(), int32_t(buffer.size()), io.flags, io.setId, TransferMode::Read};
  return ExtentReadRun(source, cursor, position);
}

ExtInode InodeOf(const ExtHandle& h) {
  ExtInode inode;
  ExtParseInode(h.inode, inode);
  return inode;
}

// The inline bytes of a handle: the block array, then the attribute's part.
size_t InlineBytes(const ExtHandle& h) { return kExtBlockArrayBytes + h.inlineTail.size(); }

// The caller must keep at below InlineBytes; there is no check here.
uint8_t InlineByte(const ExtHandle& h, size_t at) {
  return at < kExtBlockArrayBytes ? h.inode[kExtBlockArrayOffset + at] : h.inlineTail[at - kExtBlockArrayBytes];
}

}  // namespace

// Null for a null handle and for one of another reader type, so the null checks in the methods
// below cover both.
ExtHandle* AsExtHandle(FsHandle* handle) { return dynamic_cast<ExtHandle*>(handle); }

ExtReader::ExtReader(DeviceObject* dev, const ExtParams& params)
    : FsReader(dev, kFsExt), verifyVerdict(params.verifyVerdict), params_(params) {
  deviceSectorSize = UnitSize(dev, params);
  runSource.regionStart = params.volumeStart;
  // Multiplied in 128 bits, since a block count taken from the user or the disk can push the
  // product past 64 bits.
  runSource.regionSize = Saturate(__int128(params.blockSize) * params.blockCount);
  runSource.unitSize = params.blockSize;
  // Holes and uninitialised extents read as zeros; the cluster map and the
  // editor still find an uninitialised extent's blocks.
  runSource.lenient = true;
  negativePositions = true;
  RunSourceUseExtentLists(runSource);
}

void ExtReader::SetRunMapping(bool enabled) {
  runSource.device = enabled ? device : nullptr;
  if (enabled)
    RunSourceUseExtentLists(runSource);
  else
    RunSourceSetDefaults(runSource);
}

void ExtReader::FreeHandle(FsHandle* handle) { delete AsExtHandle(handle); }

// A byte: the mode's type bits lie above it, bit 0 tells a file from a folder.
uint8_t ExtReader::HandleTypeFlags(FsHandle* handle) {
  const ExtHandle* h = AsExtHandle(handle);
  // A null handle gives 0, the same value as a folder.
  return h && !h->directory ? 1 : 0;
}

int32_t ExtReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool, bool) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  const ExtHandle* h = AsExtHandle(handle);
  // A single unit holds just the terminator, so the name stays empty.
  if (!h || capacity < 2) return 0;
  if (h->name[0]) return ShortenPathText(h->name, -1, buffer, !h->directory, capacity - 1);
  ArgRecord args;
  args.i32(h->inodeNumber);
  return FormatWide(buffer, "Inode %l", args, std::min(capacity - 1, kInodeNameUnits));
}

// Copies field by field, so a field added to ExtHandle must be added here too. The run list is
// copied last, and if that fails the partial copy is deleted: the caller gets a complete handle or
// null.
FsHandle* ExtReader::DuplicateHandle(FsHandle* handle) {
  const ExtHandle* h = AsExtHandle(handle);
  if (!h) return nullptr;
  auto* copy = new (std::nothrow) ExtHandle;
  if (!copy) return nullptr;
  std::memcpy(copy->name, h->name, sizeof copy->name);
  std::memcpy(copy->inode, h->inode, sizeof copy->inode);
  copy->inlineTail = h->inlineTail;
  copy->inlineTailOffset = h->inlineTailOffset;
  copy->damaged = h->damaged;
  copy->status = h->status;
  copy->inodeNumber = h->inodeNumber;
  copy->inodePosition = h->inodePosition;
  copy->size = h->size;
  copy->blockCount = h->blockCount;
  copy->directory = h->directory;
  copy->inlineData = h->inlineData;
  if (!ExtentListCopy(copy->runs, h->runs)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

int64_t ExtReader::GetFileSize(FsHandle* handle, bool allocated) {
  ExtHandle* h = AsExtHandle(handle);
  if (!h) return 0;
  if (!allocated) return h->size;
  if (h->inlineData) return int64_t(InlineBytes(*h));
  // Blocks can be mapped past the end of the file, and holes can leave the runs short of it; the
  // larger value covers both.
  return std::max(h->size, ExtentSourceByteSize(runSource, &h->runs));
}

int64_t ExtReader::FsReaderBlockCount(FsHandle* handle) {
  const ExtHandle* h = AsExtHandle(handle);
  return h ? h->blockCount : 0;
}

int32_t ExtReader::GetBlockSize(FsHandle* handle) {
  const ExtHandle* h = AsExtHandle(handle);
  if (!h) return 0;
  // Inline files report the 60 bytes of the block array, even when they also have a tail.
  return h->inlineData ? int32_t(kExtBlockArrayBytes) : int32_t(params_.blockSize);
}

ExtentList* ExtReader::GetExtentList(FsHandle* handle) {
  ExtHandle* h = AsExtHandle(handle);
  return h && !h->inlineData ? &h->runs : nullptr;
}

int64_t ExtReader::FsReaderOffsetToLba(FsHandle* handle, int64_t offset) {
  ExtHandle* h = AsExtHandle(handle);
  if (!h || !h->inlineData) return FsReader::FsReaderOffsetToLba(handle, offset);
  // The limit is the room in the inode, not the file size. With the inode at 10240 and the tail at
  // offset 160, file offset 3 gives 10240 + 40 + 3 = 10283 and offset 70 gives 10240 + 160 + 10 =
  // 10410.
  if (h->inodePosition < 0 || offset < 0 || offset >= int64_t(InlineBytes(*h))) return -1;
  if (offset < int64_t(kExtBlockArrayBytes)) return h->inodePosition + int64_t(kExtBlockArrayOffset) + offset;
  return h->inodePosition + h->inlineTailOffset + (offset - int64_t(kExtBlockArrayBytes));
}

// Inline data: the inverse of FsReaderOffsetToLba over the block array.
FilePlace ExtReader::FsReaderBlockToLba(FsHandle* handle, int64_t position) {
  ExtHandle* h = AsExtHandle(handle);
  if (!h || !h->inlineData) return FsReader::FsReaderBlockToLba(handle, position);
  FilePlace place;
  if (h->inodePosition < 0) return place;
  const int64_t offset = position - h->inodePosition - int64_t(kExtBlockArrayOffset);
  // Unlike the forward mapping, this one stops at the file size: in a 30-byte file only offsets 0
  // to 29 are found. Other positions return the default place.
  if (offset >= 0 && offset < std::min<int64_t>(h->size, kExtBlockArrayBytes)) place = FilePlace{offset, 0};
  return place;
}

bool ExtReader::FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) {
  ExtHandle* h = AsExtHandle(handle);
  if (!h || !h->inlineData) return FsReader::FsReaderGetRun(handle, index, run);
  run = ReaderRun{};
  run.skip = true;  // inode bytes, not blocks of the file
  run.inlineData = true;
  // The two flags are already set, so they tell the caller about inline data even when false is
  // returned.
  if (index != 0 || h->inodePosition < 0) return false;
  run.devPos = h->inodePosition;
  // These 40 + 60 = 100 bytes start at the inode, not at the data, and do not include the tail.
  run.length = kInlineRunBytes;
  run.status = kFsOk;
  return true;
}

FsStatus ExtReader::GetHandleStatus(FsHandle* handle) {
  const ExtHandle* h = AsExtHandle(handle);
  if (!h) return kFsNotMapped;
  // A read error takes precedence; damage in the block list is reported only when the read went
  // well.
  if (h->status != kFsOk) return h->status;
  return h->damaged ? kFsNotMapped : kFsOk;
}

FsRead ExtReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer,
                                   ReadOptions flags, int32_t setId) {
  ExtHandle* h = AsExtHandle(handle);
  if (!h || !h->inlineData)
    return FsReader::FsReaderReadData(handle, count, offset, buffer, flags, setId);
  const int64_t room = int64_t(InlineBytes(*h));
  if (offset < 0 || offset >= room || count < 0) return FsRead{kFsNotMapped, 0, 0};
  int64_t n = count;
  // Normal reads stop at the file size; negativeRuns opens the rest of the room. For a 30-byte
  // file with room for 60, asking for 100 bytes at offset 10 yields 20, or 50 with the flag.
  if (!flags.negativeRuns) n = offset >= h->size ? 0 : std::min<int64_t>(n, h->size - offset);
  n = std::min(n, room - offset);
  // With a null buffer nothing is copied, but the count is still returned.
  for (int64_t i = 0; buffer && i < n; ++i) buffer[i] = InlineByte(*h, size_t(offset + i));
  return FsRead{GetHandleStatus(handle), int32_t(n), 0};
}

FsStatus ExtReadGroupDescriptor(ExtReader& reader, uint32_t group, std::span<uint8_t> buffer, const ExtIo& io) {
  std::fill(buffer.begin(), buffer.end(), 0);
  const ExtParams& p = reader.params();
  if (group >= ExtGroupCount(p)) return kFsNotMapped;
  const ExtDescriptorPlace place = ExtGroupDescriptorPosition(group, p);
  // Reading more than the descriptor size would bring in the start of the next group's descriptor.
  const size_t n = std::min<size_t>({buffer.size(), kDescriptorReadBytes, p.descriptorSize});
  const __int128 at = __int128(place.block) * p.blockSize + place.offset;
  if (place.block < 0 || at > INT64_MAX) return kFsNotMapped;
  return ReadRegion(reader.runSource, int64_t(at), buffer.first(n), io);
}

int64_t ExtInodeTableBlock(ExtReader& reader, uint32_t group, const ExtIo& io, FsStatus& status) {
  uint8_t desc[kDescriptorReadBytes];
  status = ExtReadGroupDescriptor(reader, group, desc, io);
  const ExtParams& p = reader.params();
  // The high half of the table's block number starts at byte 40, so it counts only if the volume
  // is 64-bit and its descriptors reach that far.
  const bool wide = p.is64Bit && p.descriptorSize > kInodeTableHighOffset;
  const uint64_t table = ExtParseGroupDescriptor(desc, wide).inodeTable;
  // A zeroed buffer from a failed read ends here as well. The status may still be kFsOk if the
  // descriptor itself holds 0; ExtInodePosition corrects that.
  if (table == 0 || table > uint64_t(INT64_MAX)) return -1;
  if (int64_t(table) >= p.blockCount && status == kFsOk) status = kFsNotMapped;
  return int64_t(table);
}

ExtInodeAt ExtInodePosition(ExtReader& reader, int64_t n, const ExtIo& io) {
  ExtInodeAt at;
  const ExtParams& p = reader.params();
  ExtInodePlace place;
  if (n <= 0 || !ExtInodeLocation(p, uint64_t(n), place) || p.blockSize == 0) {
    at.status = kFsNotMapped;
    return at;
  }
  const int64_t table = ExtInodeTableBlock(reader, place.group, io, at.status);
  if (table < 0) {
    if (at.status == kFsOk) at.status = kFsNotMapped;
    return at;
  }
  // With 1024-byte blocks and 128-byte inodes, the tenth inode of a group is at table offset 1152:
  // the second table block, offset 128.
  at.block = table + int64_t(place.offsetInTable / p.blockSize);
  at.offset = uint32_t(place.offsetInTable % p.blockSize);
  return at;
}

ExtInodeRead ExtReadInode(ExtReader& reader, int64_t n, std::span<uint8_t> buffer, const ExtIo& io) {
  ExtInodeRead read;
  std::fill(buffer.begin(), buffer.end(), 0);
  const ExtInodeAt at = ExtInodePosition(reader, n, io);
  read.status = at.status;
  const ExtParams& p = reader.params();
  const __int128 relative = __int128(at.block) * p.blockSize + at.offset;
  // Subtracting the volume start from the limit keeps the addition below from overflowing. A block
  // of -1 must be refused here too, before its product is used.
  if (at.block < 0 || relative > INT64_MAX - p.volumeStart) {
    if (read.status == kFsOk) read.status = kFsNotMapped;
    return read;
  }
  read.position = p.volumeStart + int64_t(relative);
  // Takes a position relative to the volume, while read.position is relative to the device. The
  // inode size bounds the read so that no bytes of the next inode get in.
  const FsStatus s = ReadRegion(reader.runSource, int64_t(relative), buffer.first(std::min<size_t>(buffer.size(), p.inodeSize)), io);
  if (read.status == kFsOk) read.status = s;
  // Speaks of this last read alone: ok can be true with a bad status, for example when the table
  // block lies past the volume's block count.
  read.ok = s == kFsOk;
  return read;
}

ExtBlockListResult ExtReaderBuildBlockList(ExtReader& reader, ExtentList& list, std::span<const uint8_t> inode,
                                           uint64_t sizeLimit, const ExtIo& io) {
  ExtRunSourceBlocks source(reader.runSource, io.flags, io.setId);
  return ExtBuildBlockList(source, reader.params(), inode, sizeLimit, list);
}

void ExtFileRefInit(FileRef& ref, DeviceObject* device, ExtReader* reader, FsHandle* handle, int32_t unit) {
  FileRefInitSectors(ref, device, reader, unit);
  // A given handle replaces the one in ref; without one, an existing handle is kept and an empty
  // one is made only if there is none. That allocation can fail and leave ref.handle null.
  if (handle)
    ref.handle = handle;
  else if (!ref.handle)
    ref.handle = new (std::nothrow) ExtHandle;
}

// Returns false only when the handle cannot be allocated. A bad inode still opens, with the
// trouble recorded in status and damaged, so callers must ask GetHandleStatus.
bool ExtOpenInodeFileRef(ExtReader& reader, int64_t n, const char16_t* name, std::span<const uint8_t> inode,
                         int64_t inodePosition, FsStatus status, const ExtIo& io, FileRef& ref) {
  auto* h = new (std::nothrow) ExtHandle;
  if (!h) return false;
  ExtFileRefInit(ref, reader.device, &reader, h);
  ref.viewMode = EditorDefaultViewMode();
  if (name) {
    int k = 0;
    for (; k < kExtHandleNameUnits - 1 && name[k]; ++k) h->name[k] = name[k];
    h->name[k] = 0;
  }
  std::memcpy(h->inode, inode.data(), std::min(inode.size(), sizeof h->inode));
  h->status = status;
  h->inodeNumber = int32_t(n);
  h->inodePosition = inodePosition;
  const ExtInode parsed = InodeOf(*h);
  const uint64_t size = ExtInodeFileSize(parsed);
  h->size = size > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(size);
  const uint32_t blockSize = reader.params().blockSize;
  h->blockCount = CeilDiv(h->size, blockSize);
  h->inlineData = ExtInodeIsInline(parsed, blockSize);
  if (h->inlineData) {
    // A short symbolic link is inline without this flag and has no tail. The tail is looked for in
    // the caller's bytes, because the handle keeps just the first 156 of them, and it must point
    // into them for the offset below to hold.
    const std::span<const uint8_t> tail =
        (parsed.flags & kExtFlagInlineData) ? ExtInlineDataTail(inode) : std::span<const uint8_t>();
    h->inlineTail.assign(tail.begin(), tail.end());
    h->inlineTailOffset = tail.empty() ? 0 : int32_t(tail.data() - inode.data());
    // CeilDiv gives 0 blocks when the block size is 0; inline data still counts as one.
    if (h->size != 0 && h->blockCount == 0) h->blockCount = 1;
  }
  const ExtBlockListResult r = ExtReaderBuildBlockList(reader, h->runs, inode, 0, io);
  h->damaged = r.damaged;
  if (h->status == kFsOk) h->status = r.status;
  // A file size past what the format can map is damage: only the mapped
  // blocks are read, not holes up to it. (A folder reads the blocks it maps.)
  h->directory = parsed.Type() == kExtModeDirectory;
  // Needs the runs, so it must follow the block list. A block map with 1024-byte blocks that
  // claims 1 << 40 bytes but maps up to block 5 is cut to 5120 bytes and 5 blocks.
  if (!h->directory && !h->inlineData && size > MaxFileBytes(parsed, blockSize)) {
    h->damaged = true;
    h->size = std::min(h->size, Saturate(__int128(ExtentListEnd(h->runs)) * blockSize));
    h->blockCount = CeilDiv(h->size, blockSize);
  }
  // Blocks mapped past the file size count too: 3000 bytes in 1024-byte blocks need 3, but runs
  // that end at block 8 make it 8.
  h->blockCount = std::max(h->blockCount, ExtentListEnd(h->runs));
  if (h->directory) ref.requestedViewType = kExtViewDirectory;
  return true;
}

}  // namespace zova
