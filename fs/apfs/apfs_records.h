#pragma once
// Records of an APFS file-system tree: inodes with their extended fields,
// directory records, sibling links, extended attributes and file extents,
// and the conversion of their times.
#include <cstdint>
#include <span>
#include <string>

#include "volume/vfs_types.h"

namespace zova {

constexpr uint32_t kApfsRecInode = 3;
constexpr uint32_t kApfsRecXattr = 4;
constexpr uint32_t kApfsRecSiblingLink = 5;
constexpr uint32_t kApfsRecDstreamId = 6;
constexpr uint32_t kApfsRecCryptoState = 7;
constexpr uint32_t kApfsRecExtent = 8;
constexpr uint32_t kApfsRecDirRecord = 9;

constexpr uint64_t kApfsRootParentId = 1;
constexpr uint64_t kApfsRootDirId = 2;

constexpr uint32_t kApfsInodeFixedBytes = 92;
constexpr size_t kApfsInodeParent = 0x00;
constexpr size_t kApfsInodePrivateId = 0x08;
constexpr size_t kApfsInodeCreateTime = 0x10;
constexpr size_t kApfsInodeModifyTime = 0x18;
constexpr size_t kApfsInodeChangeTime = 0x20;
constexpr size_t kApfsInodeAccessTime = 0x28;
constexpr size_t kApfsInodeBsdFlags = 0x44;
constexpr size_t kApfsInodeOwner = 0x48;
constexpr size_t kApfsInodeGroup = 0x4C;
constexpr size_t kApfsInodeMode = 0x50;
constexpr size_t kApfsInodeUncompressedSize = 0x54;
constexpr uint32_t kApfsBsdCompressed = 0x20;
constexpr uint16_t kApfsModeTypeMask = 0xF000;
constexpr uint16_t kApfsModeDirectory = 0x4000;
constexpr uint16_t kApfsModeSymlink = 0xA000;
constexpr uint16_t kApfsDirEntryTypeMask = 0xF;
constexpr uint16_t kApfsDirEntryDirectory = 4;

constexpr int32_t kApfsNameUnits = 255;

struct ApfsInode {
  uint64_t id = 0;
  uint64_t parent = 0;
  uint64_t privateId = 0;  // the data stream's id; the inode's own when 0
  int64_t times[4] = {};   // create, modify, change, access: ns since 1970
  uint32_t bsdFlags = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  uint16_t mode = 0;
  bool hasStream = false;
  uint64_t size = 0;
  uint64_t allocated = 0;
  char16_t name[kApfsNameUnits + 1] = {};
  int32_t nameLength = 0;

  bool Directory() const { return (mode & kApfsModeTypeMask) == kApfsModeDirectory; }
  bool Symlink() const { return (mode & kApfsModeTypeMask) == kApfsModeSymlink; }
  bool Compressed() const { return bsdFlags & kApfsBsdCompressed; }
};

// An inode record (key type 3, value of at least 92 bytes); false when not.
bool ApfsDecodeInode(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsInode& out);
// The extended fields after the fixed part: the name and the data stream;
// true when either was found.
bool ApfsXfieldsDecode(std::span<const uint8_t> area, ApfsInode& out);

struct ApfsNamedRecord {
  uint64_t id = 0;      // the directory record's file id, the sibling link's sibling id
  uint64_t parent = 0;  // the key's object id (directory records), the link's parent id
  uint16_t flags = 0;   // of a directory record
  char16_t name[kApfsNameUnits + 1] = {};
  int32_t nameLength = 0;

  bool Directory() const { return (flags & kApfsDirEntryTypeMask) == kApfsDirEntryDirectory; }
};
bool ApfsDecodeDirRecord(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsNamedRecord& out);
bool ApfsIsSiblingLink(std::span<const uint8_t> key);
// The parent id of a sibling link's value, 0 when too short.
uint64_t ApfsSiblingParentId(std::span<const uint8_t> value);
bool ApfsDecodeSiblingLink(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsNamedRecord& out);

struct ApfsExtent {
  uint64_t offset = 0;  // logical, bytes
  uint64_t length = 0;  // bytes, the flag bits masked
  uint64_t block = 0;   // physical; 0 a hole
};
bool ApfsDecodeExtent(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsExtent& out);

constexpr uint16_t kApfsXattrStream = 0x1;
constexpr uint16_t kApfsXattrEmbedded = 0x2;

struct ApfsXattr {
  std::string name;  // UTF-8, without the NUL
  uint16_t flags = 0;
  std::span<const uint8_t> data;  // embedded
  uint64_t streamId = 0;          // a stream's extents are keyed by this id
  uint64_t streamSize = 0;
  uint64_t streamAllocated = 0;

  bool Stream() const { return flags & kApfsXattrStream; }
};
bool ApfsDecodeXattr(std::span<const uint8_t> key, std::span<const uint8_t> value, ApfsXattr& out);

constexpr char kApfsXattrDecmpfs[] = "com.apple.decmpfs";
constexpr char kApfsXattrResourceFork[] = "com.apple.ResourceFork";
constexpr char kApfsXattrSymlink[] = "com.apple.fs.symlink";

// Times: ns since 1970 (signed).
int64_t ApfsTimeToFileTime(int64_t t);
CoarseDate ApfsTimeToCoarseDate(int64_t t);
// The first moment of an APFS coarse date (units of 2^46 ns from 1980-01-02).
void ApfsCoarseDateToDate(CoarseDate date, DateTimeRec* rec);
// First: the smallest of create, change and access; last: the largest of
// create, modify and change; zeros skipped.
VfsDatePair ApfsInodeDateRange(const ApfsInode& inode);

}  // namespace zova
