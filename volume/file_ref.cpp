/*
 * Forwards questions about one open file to the reader named in its record, passing the record's
 * handle along, and answers with a fixed default when there is no reader. FileRefInitSectors fills
 * a record; for a positive unit it builds a sector range handle served by the device's
 * whole-device reader, so the sectors of a volume and of the whole disk are read along one path.
 * FileRefClose ends the handle's life, and FileRefDuplicate gives a second record a handle of its
 * own.
 */
#include "volume/file_ref.h"

#include <new>

#include "base/format.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr char kVolumeSectorsName[] = "Volume sectors";

// Rounds up without first adding to size, which could overflow near the top of the range:
// 1,000,000 bytes in units of 512 give 1953 + 1 = 1954 blocks.
int64_t BlocksOf(int64_t size, int32_t unit) { return size <= 0 ? 0 : size / unit + (size % unit != 0); }

// The name is filled in only for a volume's range, and FileRefIsPlainDevice relies on that
// difference. Null means that memory ran out.
SectorRangeHandle* NewRange(DeviceObject& device, FsReader* volumeReader, int32_t unit) {
  auto* h = new (std::nothrow) SectorRangeHandle;
  if (!h) return nullptr;
  h->unit = unit;
  h->size = DevSizeBytes(device);
  if (volumeReader) {
    const ByteSpan extent = volumeReader->FsReaderGetVolumeExtent(true);
    h->start = extent.start;
    h->size = extent.size;
    ArgRecord none;
    FormatWide(h->name, kVolumeSectorsName, none, kSectorRangeNameUnits - 1);
  }
  // Counted last, because a volume's extent may have replaced the device size.
  h->blockCount = BlocksOf(h->size, unit);
  return h;
}

}  // namespace

void FileRefInitSectors(FileRef& ref, DeviceObject* device, FsReader* volumeReader, int32_t unit) {
  // Overwrites the record without freeing anything, so a handle that ref still owns must be closed
  // before this call.
  ref = FileRef{};
  ref.device = device;
  if (unit <= 0 || !device) {
    ref.reader = volumeReader;
    return;
  }
  ref.reader = &WholeDeviceReader(*device);
  ref.handle = NewRange(*device, volumeReader, unit);
  // Without a handle the record becomes one without a reader, so later queries give defaults
  // instead of passing null to the whole-device reader.
  if (!ref.handle) ref.reader = nullptr;
}

FileRef& FileRefClear(FileRef& ref) {
  ref.handle = nullptr;
  ref.viewMode = 0;
  return ref;
}

FileRef& FileRefClose(FileRef& ref) {
  // Reader and device stay in the record. A second close finds a null handle and frees nothing.
  if (ref.reader && ref.handle) ref.reader->FreeHandle(ref.handle);
  return FileRefClear(ref);
}

bool FileRefDuplicate(FileRef& dst, const FileRef& src) {
  if (!src.reader) return false;
  FsHandle* copy = src.reader->DuplicateHandle(src.handle);
  if (!copy) {
    dst = FileRef{};
    return false;
  }
  // An earlier handle in dst is replaced, not freed; a caller whose dst owned one closes it first.
  dst = src;
  dst.handle = copy;
  return true;
}

bool FileRefIsWholeDevice(const FileRef& ref) {
  // Compares reader identity, so a volume's sector range passes as well; FileRefIsPlainDevice
  // tells the two apart by name and unit.
  return ref.device && ref.reader && ref.reader == FindWholeDeviceReader(*ref.device);
}

bool FileRefIsPlainDevice(const FileRef& ref) {
  if (!FileRefIsWholeDevice(ref)) return false;
  const SectorRangeHandle* h = AsSectorRange(ref.handle);
  return h && !h->name[0] && h->unit == int32_t(ref.device->blockSize);
}

bool FileRefHasPendingChanges(const FileRef& ref) {
  return ref.changeLevel != 0 && ref.device && DevChangeLevelQuery(*ref.device, ref.changeLevel);
}

bool FileRefChangeSetOp(FileRef& ref) {
  if (!ref.device) return false;
  // The level is stored before the question is asked, so it stays with the record even if the
  // answer is no.
  if (ref.changeLevel == 0) ref.changeLevel = DevNewChangeLevel(*ref.device);
  return DevHoldChangesAsk(*ref.device, ref.changeLevel, &ref.previousAnswered);
}

bool FileRefIsDirectory(const FileRef& ref) { return ref.reader && ref.reader->HandleTypeFlags(ref.handle) != 0; }

int32_t FileRefGetName(const FileRef& ref, char16_t* buffer, int32_t capacity, bool displayForm,
                       bool emptyForWholeDevice) {
  if (ref.reader) return ref.reader->GetHandleName(ref.handle, buffer, capacity, displayForm, emptyForWholeDevice);
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

int64_t FileRefGetSize(const FileRef& ref, bool allocated) {
  return ref.reader ? ref.reader->GetFileSize(ref.handle, allocated) : 0;
}

int64_t FileRefGetBlockCount(const FileRef& ref) { return ref.reader ? ref.reader->FsReaderBlockCount(ref.handle) : 0; }

bool FileRefIsBlockInUse(const FileRef& ref, ReadOptions flags, int32_t setId, int64_t block) {
  return ref.reader ? ref.reader->IsBlockInUse(ref.handle, flags, block, setId) : true;
}

bool FileRefHasPlainBlocks(const FileRef& ref) { return ref.reader ? ref.reader->HasPlainBlocks(ref.handle) : true; }

int64_t FileRefBlockOffset(const FileRef& ref, int32_t remainder, int64_t block) {
  const int64_t count = FileRefGetBlockCount(ref);
  // The block equal to the count is accepted only as the end position: with 1954 blocks of 512
  // bytes, block 1954 and remainder 0 give 1,000,448, while remainder 1 gives -1.
  if (block < 0 || block > count || (block == count && remainder != 0)) return -1;
  return ref.reader ? ref.reader->FsReaderBlockToOffset(ref.handle, remainder, block) : 0;
}

BlockPosition FileRefSplitOffset(const FileRef& ref, int64_t offset) {
  return ref.reader ? ref.reader->FsReaderSplitOffset(ref.handle, offset) : BlockPosition{0, 0};
}

int32_t FileRefBytesInBlock(const FileRef& ref, int64_t block) {
  return ref.reader ? ref.reader->FsReaderBytesInBlock(ref.handle, block) : 1;
}

int64_t FileRefOffsetToLba(const FileRef& ref, int64_t offset) {
  if (offset == -1 || !ref.reader) return -1;
  return ref.reader->FsReaderOffsetToLba(ref.handle, offset);
}

int64_t FileRefBlockToLba(const FileRef& ref, int64_t position) {
  if (position == -1 || !ref.reader) return -1;
  return ref.reader->FsReaderBlockToLba(ref.handle, position).offset;
}

RunValidity FileRefRunInfo(const FileRef& ref, int32_t length, bool flag1, bool flag2) {
  return ref.reader ? ref.reader->RunInfo(ref.handle, length, flag1, flag2) : RunValidity{};
}

FsRead FileRefReadData(const FileRef& ref, int32_t count, uint8_t* buffer, int64_t offset, ReadOptions flags,
                       int32_t setId) {
  if (!ref.reader) return FsRead{};
  return ref.reader->FsReaderReadData(ref.handle, count, offset, buffer, flags, setId);
}

FsRead FileRefReadBlock(const FileRef& ref, uint8_t* buffer, int32_t count, int64_t block, ReadOptions flags,
                        uint8_t byte, int32_t setId) {
  // Differs from FileRefReadData, whose default result reports kFsOk with nothing done.
  if (!ref.reader) return FsRead{kFsNotMapped, 0, 0};
  return ref.reader->ReadBlock(ref.handle, buffer, block, count, flags, byte, setId);
}

}  // namespace zova
