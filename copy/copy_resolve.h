#pragma once
// Turning the two sides of a copy into ranges of whole sectors of their
// devices: a device with a range on it, or an object that is a plain range
// of sectors of its device (a partition, a sector selection). Also the
// texts that name such ranges.
#include <cstdint>

#include "copy/copy_params.h"

namespace zova {

struct CopyResolved {
  int64_t start = 0;  // the first byte on the device
  int64_t count = 0;  // sectors
  int64_t lba = 0;    // the first sector
};

// False when the side is not on whole sectors of a device. With convert an
// object becomes its device range (its start kept in srcobjofs or
// dstobjofs, the object released unless it is callerobj) and the side's
// text is rewritten as the range text. text (maxUnits + 1 units) receives
// the range text when given.
bool CopyObjectResolve(CopyParams& p, bool source, bool convert, int maxUnits, char16_t* text, CopyResolved& out);
bool CopyObjectResolveRange(CopyParams& p, bool source, bool convert, CopyResolved& out);
// The first source byte on its device when the source resolves, else srcofs.
int64_t CopySourceBase(CopyParams& p);
// "Sectors a - b on disk NAME".
void CopyRangeText(const CopyParams& p, bool source, char16_t* buffer, int maxUnits, int64_t lba, int64_t count);
// The source's range text, or "[size @ offset] " and the source text for a
// part of a file or device. False when there is no source.
bool CopySourceRangeText(CopyParams& p, char16_t* buffer, int maxUnits);
// The first sector and sector count of an object that is a plain range of
// its device.
bool CopyObjectExtent(const CopyParams& p, bool source, int64_t& first, int64_t& count);
// A sector-range object over [start, start + length) of the device: the
// start taken down to a block, whole blocks, the given length in bytes.
// False when the device's range reader cannot be had.
bool SectorRangeObjectInit(DeviceObject& device, FileRef& object, int64_t start, int64_t length);
// Releases an object of the record unless it is the caller's.
void CopyObjectRelease(CopyParams& p, FileRef*& object);

// Floor division and remainder for the byte values of the record.
int64_t FloorDiv(int64_t value, int64_t divisor);
bool IsMultiple(int64_t value, int64_t divisor);

}  // namespace zova
