/*
 * Maps each side of a copy from an offset on a device or object to whole sectors of the device.
 * CopyObjectResolve picks the resolver for the side, writes the range text if asked and, with
 * convert, rewrites the record so that its offset counts from the start of the device. The other
 * queries build on it without converting, and the source text falls back to a plain description
 * when the source does not resolve.
 */
#include "copy/copy_resolve.h"

#include "base/format.h"
#include "base/strings.h"
#include "copy/sector_ranges.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr const char kRangeFormat[] = "Sectors %~I~-~%~I~on disk~%W";
constexpr const char kPartFormat[] = "[%~I~@~%~I] %W";

// A missing device gives 0, which both resolvers reject before they divide by it.
int64_t BlockSizeOf(const DeviceObject* device) { return device ? int64_t(device->blockSize) : 0; }

// The object's start on its device, when it is a plain range of sectors.
bool ObjectStart(const FileRef& object, int64_t& start) {
  if (!FileRefIsPlainDevice(object)) return false;
  start = object.reader->GetVolumeExtentClamped(object.handle).start;
  return true;
}

// An object takes precedence over srcdev, and srcofs counts from the object's start. With 512-byte
// blocks, an object at 1048576, srcofs 1024 and srcsize 4096, start is 1049600, so lba is 2050 and
// count 8.
bool ResolveSource(CopyParams& p, CopyResolved& out, int64_t& objectStart) {
  objectStart = 0;
  if (p.srcobj && !ObjectStart(*p.srcobj, objectStart)) return false;
  DeviceObject* device = p.srcobj ? p.srcobj->device : p.srcdev;
  const int64_t bs = BlockSizeOf(device);
  if (bs <= 0) return false;
  const int64_t start = objectStart + p.srcofs;
  if (!IsMultiple(start, bs) || !IsMultiple(p.srcsize, bs)) return false;
  // Set even without convert, but only once the checks have passed, so a failed call leaves the
  // record as it was.
  if (p.srcobj) p.srcdev = device;
  out.lba = FloorDiv(start, bs);
  out.count = FloorDiv(p.srcsize, bs);
  out.start = out.lba * bs;
  return true;
}

bool ResolveDestination(CopyParams& p, CopyResolved& out, int64_t& objectStart) {
  objectStart = 0;
  out.count = 0;
  if (p.dstobj && !ObjectStart(*p.dstobj, objectStart)) return false;
  DeviceObject* device = p.dstobj ? p.dstobj->device : p.dstdev;
  const int64_t bs = BlockSizeOf(device);
  if (bs <= 0) return false;
  const int64_t start = objectStart + p.dstofs;
  if (!IsMultiple(start, bs)) return false;
  if (p.dstobj) p.dstdev = device;
  out.lba = FloorDiv(start, bs);
  // The length comes from the source and need not be whole sectors, so it is rounded up: 1000
  // bytes in 512-byte blocks take 2.
  out.count = FloorDiv(p.srcsize + bs - 1, bs);
  out.start = out.lba * bs;
  return true;
}

}  // namespace

int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t q = value / divisor;
  // Division in C++ truncates toward zero, so a negative inexact quotient goes one lower: -1 / 512
  // gives 0 and becomes -1. The divisor must not be 0.
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

// The divisor test comes first so that a block size of 0 gives false instead of a division by
// zero.
bool IsMultiple(int64_t value, int64_t divisor) { return divisor > 0 && value % divisor == 0; }

bool SectorRangeObjectInit(DeviceObject& device, FileRef& object, int64_t start, int64_t length) {
  // The old object is closed first, so it is gone even when the call then returns false.
  FileRefClose(object);
  FileRefInitSectors(object, &device, nullptr, int32_t(device.blockSize));
  SectorRangeHandle* range = AsSectorRange(object.handle);
  if (!range) return false;
  const BlockRange blocks = SectorRangeToBlocks(device.blockSize, start, length);
  range->start = blocks.first * int64_t(device.blockSize);
  range->blockCount = blocks.count;
  // size keeps the exact byte length, while start and blockCount describe whole blocks.
  range->size = length;
  return true;
}

void CopyObjectRelease(CopyParams& p, FileRef*& object) {
  // The caller's own object is only dropped from the record, not closed; the pointer becomes null
  // either way.
  if (object && object != p.callerobj) FileRefClose(*object);
  object = nullptr;
}

bool CopyObjectResolve(CopyParams& p, bool source, bool convert, int maxUnits, char16_t* text, CopyResolved& out) {
  int64_t objectStart = 0;
  if (!(source ? ResolveSource(p, out, objectStart) : ResolveDestination(p, out, objectStart))) return false;
  if (text) CopyRangeText(p, source, text, maxUnits, out.lba, out.count);
  if (!convert) return true;
  if (source) {
    if (p.srcobj) {
      p.srcobjofs = objectStart;
      // srcofs must become the device offset before the object goes, because from then on it is
      // counted from the device's start. Resolving again then gives the same range.
      p.srcofs = out.start;
      CopyObjectRelease(p, p.srcobj);
    }
    CopyRangeText(p, true, p.srctext, kCopyTextUnits - 1, out.lba, out.count);
  } else {
    if (p.dstobj) {
      p.dstobjofs = objectStart;
      p.dstofs = out.start;
      CopyObjectRelease(p, p.dstobj);
    }
    CopyRangeText(p, false, p.dsttext, kCopyTextUnits - 1, out.lba, out.count);
  }
  return true;
}

bool CopyObjectResolveRange(CopyParams& p, bool source, bool convert, CopyResolved& out) {
  return CopyObjectResolve(p, source, convert, 0, nullptr, out);
}

int64_t CopySourceBase(CopyParams& p) {
  CopyResolved r;
  return CopyObjectResolveRange(p, true, false, r) ? r.start : p.srcofs;
}

void CopyRangeText(const CopyParams& p, bool source, char16_t* buffer, int maxUnits, int64_t lba, int64_t count) {
  // The last sector is inclusive: lba 2050 with count 8 reads 2050 to 2057.
  ArgRecord args;
  args.u64(uint64_t(lba)).u64(uint64_t(lba + count - 1)).ptr(source ? p.srcdevname : p.dstdevname);
  FormatWide(buffer, kRangeFormat, args, maxUnits);
}

bool CopySourceRangeText(CopyParams& p, char16_t* buffer, int maxUnits) {
  CopyResolved r;
  // On success the range text is already in buffer; on failure nothing has been written to it yet.
  if (CopyObjectResolve(p, true, false, maxUnits, buffer, r)) return true;
  if (!p.srcfileptr && !p.srcdev) return false;
  if (p.srcofs != 0 || p.srcsize < p.srctotal) {
    ArgRecord args;
    args.u64(uint64_t(p.srcsize)).u64(uint64_t(p.srcofs)).ptr(p.srctext);
    FormatWide(buffer, kPartFormat, args, maxUnits);
  } else {
    WStrLCopy(buffer, p.srctext, maxUnits);
  }
  return true;
}

// Covers the whole object and ignores the record's offsets and sizes; first and count stay
// untouched on false.
bool CopyObjectExtent(const CopyParams& p, bool source, int64_t& first, int64_t& count) {
  const FileRef* object = source ? p.srcobj : p.dstobj;
  if (!object || !FileRefIsPlainDevice(*object)) return false;
  const ByteSpan extent = object->reader->GetVolumeExtentClamped(object->handle);
  const int64_t bs = BlockSizeOf(object->device);
  first = FloorDiv(extent.start, bs);
  count = FloorDiv(extent.size + bs - 1, bs);
  return true;
}

}  // namespace zova
