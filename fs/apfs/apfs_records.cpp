/*
 * Turns the raw key and value bytes of file-system tree entries into plain structs, and converts
 * record times. The record decoders share one pattern: reset the output, check the key's type and
 * the lengths, then load fields at fixed offsets, and return false when the record doesn't fit. A
 * failed decode may leave some members filled, so the output counts only when the result is true.
 * Names pass through one UTF-8 helper, and an inode's variable tail through the extended-field
 * decoder.
 */
#include "fs/apfs/apfs_records.h"

#include <algorithm>

#include "base/endian.h"
#include "base/utf.h"
#include "fs/apfs/apfs_btree.h"

namespace zova {
namespace {

constexpr size_t kXfieldHeaderBytes = 4;
constexpr size_t kXfieldDescriptorBytes = 4;
constexpr size_t kXfieldAlign = 8;
constexpr uint8_t kXfieldName = 4;
constexpr uint8_t kXfieldDstream = 8;
constexpr size_t kDstreamBytes = 40;
constexpr size_t kDrecHashedName = 0x0C;
constexpr size_t kDrecPlainName = 0x0A;
// The low 10 bits of the word at key offset 8 give the name's length in bytes, at most 1023; the
// other bits are no part of it.
constexpr uint32_t kDrecNameLengthMask = 0x3FF;
constexpr size_t kDrecValueBytes = 18;
constexpr size_t kDrecFlags = 0x10;
constexpr size_t kSiblingNameLength = 0x08;
constexpr size_t kSiblingName = 0x0A;
constexpr size_t kExtentKeyBytes = 16;
constexpr size_t kExtentValueBytes = 16;
constexpr uint64_t kExtentLengthBits = (uint64_t(1) << 56) - 1;
constexpr size_t kXattrKeyNameLength = 8;
constexpr size_t kXattrKeyName = 10;
constexpr size_t kXattrValueHeader = 4;
constexpr size_t kXattrStreamBytes = 8 + kDstreamBytes;
// 1980-01-02 00:00 UTC in ns since 1970; the coarse dates of APFS count
// units of 2^46 ns from there.
constexpr int64_t kCoarseOrigin = 0x04614DFD7C4B0000;
// 2^46 ns is about 19.5 hours, so a 16-bit count reaches about 146 years past the origin.
constexpr int kCoarseShift = 46;
constexpr int64_t kFileTimeOf1970 = 116444736000000000;

int32_t Utf8Name(std::span<const uint8_t> bytes, char16_t* out) {
  size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == 0) --n;  // the stored terminator
  const int32_t units = Utf8ToWideN(reinterpret_cast<const char*>(bytes.data()), out, int(n), kApfsNameUnits);
  out[std::clamp(units, 0, kApfsNameUnits)] = 0;
  return std::clamp(units, 0, kApfsNameUnits);
}

}  // namespace

// The area holds a 4-byte header (count, bytes used), then one 4-byte descriptor per field, then
// the values in the same order. The output isn't reset here, so the fixed members the inode
// decoder has filled survive.
bool ApfsXfieldsDecode(std::span<const uint8_t> area, ApfsInode& out) {
  if (area.size() <= kXfieldHeaderBytes) return false;
  const uint32_t count = LoadLe16(area.data());
  const size_t used = LoadLe16(area.data() + 2);
  const size_t dataStart = kXfieldHeaderBytes + size_t(count) * kXfieldDescriptorBytes;
  if (dataStart > area.size()) return false;
  const size_t dataEnd = std::min(area.size(), dataStart + used);
  bool found = false;
  size_t at = dataStart;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* d = area.data() + kXfieldHeaderBytes + size_t(i) * kXfieldDescriptorBytes;
    const size_t size = LoadLe16(d + 2);
    // Values are padded to 8 bytes counted from the start of the data, not of the area: after a
    // 3-byte value at 0 the next one starts at 8.
    at = dataStart + (at - dataStart + kXfieldAlign - 1) / kXfieldAlign * kXfieldAlign;
    // The position is compared first so that the subtraction can't wrap. A field that overruns
    // ends the loop but keeps those already found.
    if (at > dataEnd || size > dataEnd - at) break;
    const std::span<const uint8_t> field = area.subspan(at, size);
    if (d[0] == kXfieldName) {
      out.nameLength = Utf8Name(field, out.name);
      found = true;
    } else if (d[0] == kXfieldDstream && size >= kDstreamBytes) {
      out.size = LoadLe64(field.data());
      out.allocated = LoadLe64(field.data() + 8);
      out.hasStream = true;
      found = true;
    }
    // Skipped field types must advance the position too, or later values would be read from the
    // wrong place.
    at += size;
  }
  return found;
}

bool ApfsDecodeInode(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsInode& out) {
  out = ApfsInode{};
  if (key.size() < 8 || ApfsKeyType(key) != kApfsRecInode || value.size() < kApfsInodeFixedBytes) return false;
  const uint8_t* v = value.data();
  out.id = ApfsKeyOid(key);
  out.parent = LoadLe64(v + kApfsInodeParent) & kApfsOidMask;
  out.privateId = LoadLe64(v + kApfsInodePrivateId);
  for (int i = 0; i < 4; ++i) out.times[i] = int64_t(LoadLe64(v + kApfsInodeCreateTime + 8 * size_t(i)));
  out.bsdFlags = LoadLe32(v + kApfsInodeBsdFlags);
  out.owner = LoadLe32(v + kApfsInodeOwner);
  out.group = LoadLe32(v + kApfsInodeGroup);
  out.mode = LoadLe16(v + kApfsInodeMode);
  // The result is ignored on purpose of validity: an inode with no extended fields, such as a
  // value of exactly 92 bytes, is still a good record with no name and size 0.
  ApfsXfieldsDecode(value.subspan(kApfsInodeFixedBytes), out);
  return true;
}

bool ApfsDecodeDirRecord(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsNamedRecord& out) {
  out = ApfsNamedRecord{};
  if (key.size() < 8 || ApfsKeyType(key) != kApfsRecDirRecord || value.size() < kDrecValueBytes) return false;
  std::span<const uint8_t> name;
  // The hashed form is tried first. A plain key for "hello" has 10 + 5 = 15 bytes; read as hashed
  // it would need 12 + 5 = 17, so it falls through to the plain form.
  if (key.size() >= kDrecHashedName &&
      key.size() >= kDrecHashedName + (LoadLe32(key.data() + 8) & kDrecNameLengthMask)) {
    name = key.subspan(kDrecHashedName, LoadLe32(key.data() + 8) & kDrecNameLengthMask);
  } else if (key.size() >= kDrecPlainName && key.size() >= kDrecPlainName + LoadLe16(key.data() + 8)) {
    name = key.subspan(kDrecPlainName, LoadLe16(key.data() + 8));
  } else {
    return false;
  }
  out.parent = ApfsKeyOid(key);
  out.id = LoadLe64(value.data()) & kApfsOidMask;
  out.flags = LoadLe16(value.data() + kDrecFlags);
  out.nameLength = Utf8Name(name, out.name);
  return true;
}

bool ApfsIsSiblingLink(std::span<const uint8_t> key) {
  return key.size() >= 16 && ApfsKeyType(key) == kApfsRecSiblingLink;
}

uint64_t ApfsSiblingParentId(std::span<const uint8_t> value) {
  // More than 9 bytes means that both the 8-byte parent id and the 2-byte name length are there.
  return value.size() > 9 ? LoadLe64(value.data()) & kApfsOidMask : 0;
}

bool ApfsDecodeSiblingLink(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsNamedRecord& out) {
  out = ApfsNamedRecord{};
  if (!ApfsIsSiblingLink(key) || value.size() < kSiblingName) return false;
  const size_t length = LoadLe16(value.data() + kSiblingNameLength);
  if (value.size() < kSiblingName + length) return false;
  out.id = ApfsKeyOid(key);
  out.parent = ApfsSiblingParentId(value);
  out.nameLength = Utf8Name(value.subspan(kSiblingName, length), out.name);
  return true;
}

bool ApfsDecodeExtent(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsExtent& out) {
  out = ApfsExtent{};
  if (key.size() < kExtentKeyBytes || ApfsKeyType(key) != kApfsRecExtent || value.size() < kExtentValueBytes)
    return false;
  out.offset = LoadLe64(key.data() + 8);
  // The top 8 bits of the length word are flags.
  out.length = LoadLe64(value.data()) & kExtentLengthBits;
  out.block = LoadLe64(value.data() + 8);
  return true;
}

// The name is copied, but embedded data stays a view into the value, so it is valid only while the
// caller keeps those bytes.
bool ApfsDecodeXattr(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsXattr& out) {
  out = ApfsXattr{};
  if (key.size() < kXattrKeyName || ApfsKeyType(key) != kApfsRecXattr || value.size() < kXattrValueHeader)
    return false;
  const size_t nameLength = LoadLe16(key.data() + kXattrKeyNameLength);
  if (key.size() < kXattrKeyName + nameLength) return false;
  const std::span<const uint8_t> name = key.subspan(kXattrKeyName, nameLength);
  size_t n = name.size();
  while (n > 0 && name[n - 1] == 0) --n;
  out.name.assign(name.begin(), name.begin() + ptrdiff_t(n));
  out.flags = LoadLe16(value.data());
  const size_t length = LoadLe16(value.data() + 2);
  if (value.size() < kXattrValueHeader + length) return false;
  const std::span<const uint8_t> data = value.subspan(kXattrValueHeader, length);
  // A stream value is an 8-byte id followed by the 40-byte stream description, 48 bytes in all;
  // its size and allocated size open that description.
  if (out.Stream()) {
    if (data.size() < kXattrStreamBytes) return false;
    out.streamId = LoadLe64(data.data());
    out.streamSize = LoadLe64(data.data() + 8);
    out.streamAllocated = LoadLe64(data.data() + 16);
    return true;
  }
  out.data = data;
  return true;
}

int64_t ApfsTimeToFileTime(int64_t t) {
  // Division rounds toward zero, so a negative remainder takes one more off to round down: -1 ns
  // gives -1 and -150 ns gives -2, while -100 ns stays -1.
  const int64_t units = t / 100 - (t % 100 < 0 ? 1 : 0);
  if (units > INT64_MAX - kFileTimeOf1970) return INT64_MAX;
  return units + kFileTimeOf1970;
}

CoarseDate ApfsTimeToCoarseDate(int64_t t) {
  // Zero doubles as "no date"; times up to the origin and within the first unit after it give it
  // as well.
  if (t <= kCoarseOrigin) return 0;
  const uint64_t d = uint64_t(t - kCoarseOrigin) >> kCoarseShift;
  return d > 0xFFFF ? 0 : CoarseDate(d);
}

void ApfsCoarseDateToDate(CoarseDate date, DateTimeRec* rec) {
  const int64_t t = int64_t(uint64_t(date) << kCoarseShift) + kCoarseOrigin;
  FileTimeToDateTime(rec, uint64_t(ApfsTimeToFileTime(t)));
}

VfsDatePair ApfsInodeDateRange(const ApfsInode& inode) {
  const CoarseDate create = ApfsTimeToCoarseDate(inode.times[0]);
  const CoarseDate modify = ApfsTimeToCoarseDate(inode.times[1]);
  const CoarseDate change = ApfsTimeToCoarseDate(inode.times[2]);
  const CoarseDate access = ApfsTimeToCoarseDate(inode.times[3]);
  VfsDatePair r;
  // A zero in the pair means not set yet, so the first nonzero date is taken whatever its size.
  // For create 5, modify 9, change 0 and access 2 the result is 2 and 9.
  for (const CoarseDate d : {create, change, access})
    if (d != 0 && (r.first == 0 || d < r.first)) r.first = d;
  for (const CoarseDate d : {create, modify, change})
    if (d > r.last) r.last = d;
  return r;
}

}  // namespace zova
