/*
 * Checks, restores and repairs the update sequences of NTFS records held in memory.
 * NtfsNormalizeRecordHeader settles the array's offset, then the record size, then the count,
 * since FixStrides relies on all three; it repairs what it can and reports the rest as bits.
 * NtfsApplyFixups trusts the header instead and refuses an inconsistent one, while NtfsCheckFixups
 * changes nothing in the record. Fields are read at fixed offsets, so the public functions first
 * test the buffer's length.
 */
#include "fs/common/ntfs_fixup.h"

#include <algorithm>

#include "base/bits.h"
#include "base/endian.h"
#include "fs/common/ntfs_record.h"

namespace zova {
namespace {

// Update-sequence offsets a FILE header may have: after the short header,
// and early enough that the array still fits the first stride.
constexpr uint16_t kUsaOffsetMin = 42;
constexpr uint16_t kUsaOffsetMax = 508;
constexpr uint16_t kUsaOffsetShort = 42;
constexpr uint16_t kUsaOffsetLong = 48;
constexpr uint16_t kShortHeaderAttrLimit = 48;  // first attributes up to here go with the short header
constexpr uint32_t kMaxUsaStrides = 128;
constexpr uint32_t kDefaultFileSize = 1024;
constexpr uint32_t kDefaultOtherSize = 4096;
constexpr uint32_t kMaxIndxAllocated = 0xFFE8;
constexpr uint32_t kFirstAttrSlack = 16;  // how far past the array the first attribute may start

// Position of the two protected bytes that close stride i: 510 for stride 0, 1022 for stride 1.
constexpr size_t StrideEnd(uint32_t i) { return size_t(kNtfsStride) * (i + 1) - 2; }

bool IsRecordSize(uint32_t size) {
  return size > 0 && size <= kNtfsMaxRecordSize && size % kNtfsStride == 0 && IsPowerOfTwo(size);
}

// The count includes the sequence number itself, so 3 means two strides, or 1024 bytes. A count of
// 4 gives 0, because three strides are no power of two.
uint32_t SizeFromCount(uint16_t count, uint32_t maxStrides) {
  if (count <= 1 || !IsPowerOfTwo(count - 1u) || uint32_t(count - 1) > maxStrides) return 0;
  return uint32_t(count - 1) * kNtfsStride;
}

uint32_t OwnOrGiven(std::span<const uint8_t> record, uint32_t signature) {
  return signature ? signature : NtfsRecordSignature(record);
}

// The end of the bytes the record uses: a stride torn past it does no harm.
uint32_t UsedEnd(std::span<const uint8_t> record, uint32_t signature) {
  if (signature == kNtfsSigIndx) return (LoadLe32(record.data() + kNtfsIndxIndexLength) & 0xFFFF) + kNtfsIndxHeader;
  return LoadLe32(record.data() + kNtfsFileBytesInUse);
}

// A given size wins over the stored one. Without it, a plausible stored size is kept, then the
// count is tried, and last a default by signature; whatever replaces the stored value is written
// back.
uint32_t SettleSize(std::span<uint8_t> record, uint32_t signature, uint32_t given, uint32_t& bits) {
  uint8_t* r = record.data();
  const uint32_t stored = LoadLe32(r + kNtfsFileBytesAllocated);
  uint32_t size = given;
  if (!size) {
    if (IsRecordSize(stored)) return stored;
    bits |= kNtfsHeaderSizeFixed;
    size = SizeFromCount(LoadLe16(r + kNtfsUsaCount), kMaxUsaStrides);
    if (!size) size = signature == kNtfsSigFile ? kDefaultFileSize : kDefaultOtherSize;
  } else if (size != stored) {
    bits |= kNtfsHeaderSizeFixed;
  }
  StoreLe32(r + kNtfsFileBytesAllocated, size);
  return size;
}

// Restores each stride whose end holds the sequence number or already the
// saved bytes; a stride that holds neither is left alone and reported.
void FixStrides(std::span<uint8_t> record, uint16_t usaOffset, uint16_t count, uint32_t limit, uint32_t& bits) {
  uint8_t* r = record.data();
  // The whole array has to lie inside the limit before any of it is read; otherwise no stride is
  // touched.
  if (size_t(usaOffset) + 2u * count > limit) {
    bits |= kNtfsHeaderStrideMismatch;
    return;
  }
  const uint16_t usn = LoadLe16(r + usaOffset);
  for (uint32_t i = 0; i + 1u < count && StrideEnd(i) + 2 <= limit; ++i) {
    const uint16_t saved = LoadLe16(r + usaOffset + 2 + 2 * i);
    const uint16_t word = LoadLe16(r + StrideEnd(i));
    // Accepting the saved bytes as well lets a record that was already restored pass through
    // unchanged.
    if (word == usn || word == saved)
      StoreLe16(r + StrideEnd(i), saved);
    else
      bits |= kNtfsHeaderStrideMismatch;
  }
}

}  // namespace

uint32_t NtfsRecordUsaSize(std::span<const uint8_t> record, uint32_t signature) {
  if (record.size() < kNtfsIndxAllocated + 4) return 0;
  const uint8_t* r = record.data();
  if (OwnOrGiven(record, signature) == kNtfsSigIndx) {
    const uint32_t allocated = LoadLe32(r + kNtfsIndxAllocated);
    if (allocated > 0 && allocated <= kMaxIndxAllocated) {
      // The allocated size of an INDX record leaves out the header in front of it, so that is
      // added before the size is tested.
      const uint32_t size = allocated + uint32_t(kNtfsIndxHeader);
      if (size % kNtfsStride == 0 && IsPowerOfTwo(size)) return size;
    }
  } else if (IsRecordSize(LoadLe32(r + kNtfsFileBytesAllocated))) {
    return LoadLe32(r + kNtfsFileBytesAllocated);
  }
  return SizeFromCount(LoadLe16(r + kNtfsUsaCount), kNtfsMaxRecordSize / kNtfsStride);
}

uint32_t NtfsNormalizeRecordHeader(std::span<uint8_t> record, uint32_t signature, uint32_t recordSize) {
  if (record.size() < kNtfsFileHeaderBytes) return kNtfsHeaderShortBuffer;
  uint8_t* r = record.data();
  uint32_t bits = 0;
  if (signature && NtfsRecordSignature(record) != signature) bits |= kNtfsHeaderBadSignature;
  const uint32_t sig = OwnOrGiven(record, signature);

  uint16_t usaOffset = LoadLe16(r + kNtfsUsaOffset);
  const uint16_t firstAttr = LoadLe16(r + kNtfsFileFirstAttr);
  if (usaOffset < kUsaOffsetMin || usaOffset > kUsaOffsetMax) {
    // A damaged offset is guessed from the first attribute: one at 48 or below leaves no room for
    // an array at 48, so the array is placed at 42.
    usaOffset = firstAttr <= kShortHeaderAttrLimit ? kUsaOffsetShort : kUsaOffsetLong;
    StoreLe16(r + kNtfsUsaOffset, usaOffset);
    bits |= kNtfsHeaderUsaOffsetFixed;
  }

  const uint32_t size = SettleSize(record, sig, recordSize, bits);
  // Derived from the settled size, not from the stored count: 1024 bytes give 2 + 1 = 3.
  const uint16_t count = uint16_t(size / kNtfsStride + 1);
  if (LoadLe16(r + kNtfsUsaCount) != count) {
    StoreLe16(r + kNtfsUsaCount, count);
    bits |= kNtfsHeaderUsaCountFixed;
  }

  if (size > record.size()) bits |= kNtfsHeaderShortBuffer;
  // The limit is the smaller of record and buffer, so strides past a short buffer are skipped.
  FixStrides(record, usaOffset, count, uint32_t(std::min<size_t>(size, record.size())), bits);

  // The first attribute follows the array at the next multiple of 4. An array at 48 with count 3
  // ends at 54, so the lowest place is 56, and multiples of 4 up to 72 are accepted.
  const uint16_t lowest = uint16_t((usaOffset + 2u * count + 3u) & ~3u);
  if (firstAttr % 4 != 0 || firstAttr < lowest || firstAttr > lowest + kFirstAttrSlack) {
    StoreLe16(r + kNtfsFileFirstAttr, lowest);
    bits |= kNtfsHeaderFirstAttrFixed;
  }
  return bits;
}

bool NtfsApplyFixups(std::span<uint8_t> record, uint32_t signature, uint32_t size) {
  if (size > record.size() || record.size() < kNtfsFileHeaderBytes) return false;
  uint8_t* r = record.data();
  const uint32_t sig = OwnOrGiven(record, signature);
  if (NtfsRecordSignature(record) != sig) return false;
  const uint16_t usaOffset = LoadLe16(r + kNtfsUsaOffset);
  const uint16_t count = LoadLe16(r + kNtfsUsaCount);
  // Refusing a count of 0 also keeps count - 1 below from wrapping.
  if (count == 0 || size_t(usaOffset) + 2u * count > size) return false;
  if (size != uint32_t(count - 1) * kNtfsStride) return false;
  const uint16_t usn = LoadLe16(r + usaOffset);
  for (uint32_t i = 0; i + 1u < count; ++i) {
    const uint16_t saved = LoadLe16(r + usaOffset + 2 + 2 * i);
    const uint16_t word = LoadLe16(r + StrideEnd(i));
    // The first torn stride ends the loop, with earlier strides restored and later ones untouched.
    // If 800 bytes are used, a tear at 1022 is tolerated, but one at 510 fails the record.
    if (word != usn && word != saved) return UsedEnd(record, sig) <= StrideEnd(i);
    StoreLe16(r + StrideEnd(i), saved);
  }
  return true;
}

bool NtfsCheckFixups(std::span<const uint8_t> record, uint32_t signature, uint32_t& size) {
  if (record.size() < kNtfsFileHeaderBytes) return false;
  const uint8_t* r = record.data();
  if (NtfsRecordSignature(record) != OwnOrGiven(record, signature)) return false;
  const uint16_t count = LoadLe16(r + kNtfsUsaCount);
  const uint32_t available = uint32_t(std::min<size_t>(size, record.size()));
  if (count < 2 || uint64_t(count - 1) * kNtfsStride > available) return false;
  // From here size holds the covered bytes even if a later test fails: 4096 available with a count
  // of 3 becomes 1024.
  size = uint32_t(count - 1) * kNtfsStride;
  const uint16_t usaOffset = LoadLe16(r + kNtfsUsaOffset);
  // Just the sequence number is read from the array here, so its two bytes are all that must fit.
  if (usaOffset + 2u > size) return false;
  const uint16_t usn = LoadLe16(r + usaOffset);
  for (uint32_t i = 0; i + 1u < count; ++i)
    if (LoadLe16(r + StrideEnd(i)) != usn) return false;
  return true;
}

}  // namespace zova
