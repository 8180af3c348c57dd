#pragma once
// APFS objects: the common header and Fletcher-64 checksum of every metadata
// block, reading one object with its checks, the container and volume
// superblocks, and the parameter records of the container (FsTypeCode 7) and
// of one volume inside it (FsTypeCode 8). All integers are little-endian.
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>

#include "device/status.h"
#include "partition/copy_state.h"
#include "partition/fs_module.h"
#include "volume/fs_status.h"

namespace zova {

constexpr FsStatus kApfsBadStructure = kFsNotMapped;
constexpr FsStatus kApfsBeyondContainer = kFsPastRegion;

// Object header.
constexpr size_t kApfsObjChecksum = 0x00;
constexpr size_t kApfsObjOid = 0x08;
constexpr size_t kApfsObjXid = 0x10;
constexpr size_t kApfsObjType = 0x18;
constexpr size_t kApfsObjSubtype = 0x1C;
constexpr size_t kApfsObjHeaderBytes = 0x20;
constexpr uint32_t kApfsTypeMask = 0xFFFF;
constexpr uint32_t kApfsStorageMask = 0xC0000000;
constexpr uint32_t kApfsStorageEphemeral = 0x80000000;
constexpr uint32_t kApfsStoragePhysical = 0x40000000;
constexpr uint32_t kApfsTypeNxSuperblock = 1;
constexpr uint32_t kApfsTypeBtreeRoot = 2;
constexpr uint32_t kApfsTypeBtreeNode = 3;
constexpr uint32_t kApfsTypeOmap = 0x0B;
constexpr uint32_t kApfsTypeFs = 0x0D;
constexpr uint32_t kApfsSubtypeOmap = 0x0B;
constexpr uint32_t kApfsSubtypeFsTree = 0x0E;

// Container superblock.
constexpr size_t kNxMagic = 0x20;
constexpr uint32_t kNxMagicValue = 0x4253584E;  // "NXSB"
constexpr size_t kNxBlockSize = 0x24;
constexpr size_t kNxBlockCount = 0x28;
constexpr size_t kNxXpDescBlocks = 0x68;
constexpr size_t kNxXpDescBase = 0x70;
constexpr size_t kNxXpDescIndex = 0x88;
constexpr size_t kNxXpDescLen = 0x8C;
constexpr size_t kNxOmapOid = 0xA0;
constexpr size_t kNxMaxFileSystems = 0xB4;
constexpr size_t kNxFsOids = 0xB8;
constexpr uint64_t kNxDescTreeBit = uint64_t(1) << 63;
constexpr uint32_t kNxDescBlocksTreeBit = uint32_t(1) << 31;

// Volume superblock.
constexpr size_t kApsbMagic = 0x20;
constexpr uint32_t kApsbMagicValue = 0x42535041;  // "APSB"
constexpr size_t kApsbOmapOid = 0x80;
constexpr size_t kApsbRootTreeOid = 0x88;
constexpr size_t kApsbFsFlags = 0x108;
constexpr size_t kApsbVolumeName = 0x2C0;
constexpr size_t kApsbVolumeNameBytes = 256;
constexpr uint64_t kApsbUnencrypted = 0x1;

// Object map object.
constexpr size_t kOmapTreeOid = 0x30;

constexpr uint32_t kApfsMinBlockSize = 4096;
constexpr uint32_t kApfsMaxBlockSize = 65536;
constexpr int32_t kApfsMaxVolumes = 100;
constexpr uint32_t kApfsKeptSuperblockBytes = 984;
constexpr int32_t kApfsVolumeNameUnits = 257;
// The disk-editor view type of an APFS object (container or volume).
constexpr int32_t kApfsKindObject = 151;

constexpr bool ApfsBlockSizeValid(uint64_t size) {
  return size >= kApfsMinBlockSize && size <= kApfsMaxBlockSize && (size & (size - 1)) == 0;
}

struct ApfsObjectHeader {
  uint64_t oid = 0;
  uint64_t xid = 0;
  uint32_t type = 0;  // type word: object type and storage bits
  uint32_t subtype = 0;
};
ApfsObjectHeader ApfsParseObjectHeader(const uint8_t* block);

// state: low 32 bits the first sum, high 32 bits the second.
uint64_t ApfsFletcher64(const uint8_t* words, size_t bytes, uint64_t state);
bool ApfsVerifyChecksum(const uint8_t* block, size_t bytes);
// The checksum a block's first 8 bytes must hold.
uint64_t ApfsComputeChecksum(const uint8_t* block, size_t bytes);

// Reads bytes at a device byte position.
using ApfsDeviceRead = std::function<DevStatus(int64_t position, std::span<uint8_t> buffer)>;

// Where a container lies and how far its blocks reach.
struct ApfsGeometry {
  int64_t start = 0;
  uint32_t blockSize = kApfsMinBlockSize;
  uint64_t blockLimit = 0;  // 0: unbounded
};

// What an object read expects; zero fields are not checked.
struct ApfsExpect {
  uint32_t type = 0;  // type word: the low 16 bits and the storage bits
  uint32_t subtype = 0;
  uint64_t xid = 0;
  uint64_t oid = 0;
};

// Reads the block (or at position, when not negative) into buffer and checks
// it against expect; status gets 0x8005 for a wrong transaction id or a bad
// checksum (the read still succeeds), 0x8016 past the block limit.
bool ApfsReadObject(const ApfsDeviceRead& read, const ApfsGeometry& g, const ApfsExpect& expect, int64_t position,
                    uint64_t block, std::span<uint8_t> buffer, FsStatus& status);

CopyState ApfsNxSuperblockVerdict(const uint8_t* block, size_t available);
CopyState ApfsVolumeSuperblockVerdict(const uint8_t* block, size_t bytes);

struct ApfsContainerParams {
  int64_t containerStart = 0;
  uint32_t blockSize = 0;
  uint32_t reserved0 = 0;
  uint64_t descBase = 0;
  uint32_t descBlocks = 0;
  uint32_t descLength = 0;
  uint64_t blockCount = 0;
  uint8_t located = 0;
  uint8_t fromCopy = 0;
  uint8_t reserved1[6] = {};
  uint64_t xid = 0;
  uint64_t omapOid = 0;
  uint32_t volumeCount = 0;
  uint32_t reserved2 = 0;
  uint64_t volumeOids[kApfsMaxVolumes] = {};
  int64_t superblockPosition = 0;  // 0: the primary
  uint64_t omapRootBlock = 0;
  CopyState primaryVerdict = kCopyAbsent;
  CopyState omapState = kCopyAbsent;
};
static_assert(std::is_trivially_copyable_v<ApfsContainerParams>);
static_assert(sizeof(ApfsContainerParams) == 896);

struct ApfsVolumeParams {
  int64_t containerStart = 0;
  uint32_t blockSize = 0;
  uint32_t reserved0 = 0;
  uint64_t containerBlocks = 0;
  uint64_t superblockOid = 0;
  uint64_t superblockXid = 0;
  uint64_t superblockBlock = 0;
  int64_t superblockPosition = -1;
  uint64_t omapOid = 0;
  uint64_t rootTreeOid = 0;
  uint64_t furtherOid = 0;
  FsStatus readStatus = kFsOk;
  FsStatus treeStatus = kFsOk;
  CopyState verdict = kCopyAbsent;
  CopyState state = kCopyAbsent;
  char16_t name[kApfsVolumeNameUnits] = {};
  // Set when the superblock says the volume is encrypted.
  uint8_t encrypted = 0;
  uint8_t reserved3[5] = {};
};
static_assert(std::is_trivially_copyable_v<ApfsVolumeParams>);
static_assert(sizeof(ApfsVolumeParams) == 616);

inline ApfsGeometry ApfsGeometryOf(const ApfsContainerParams& p) {
  return ApfsGeometry{p.containerStart, ApfsBlockSizeValid(p.blockSize) ? p.blockSize : kApfsMinBlockSize,
                      p.blockCount};
}
inline ApfsGeometry ApfsGeometryOf(const ApfsVolumeParams& p) {
  return ApfsGeometry{p.containerStart, ApfsBlockSizeValid(p.blockSize) ? p.blockSize : kApfsMinBlockSize,
                      p.containerBlocks};
}

// The device position of a container block; -1 when it does not fit.
int64_t ApfsBlockPosition(const ApfsGeometry& g, uint64_t block);

// The record from a container superblock; copyPosition 0 for the primary.
void ApfsContainerParamsFromSuperblock(const uint8_t* superblock, ApfsContainerParams& out, CopyState verdict,
                                       int64_t copyPosition, int64_t containerStart);
// Searches the checkpoint descriptor area for the newest usable superblock
// (checksum-valid ones first) unless the record is located; false when the
// area cannot be searched or the user stopped a read.
bool ApfsContainerFindLatestSuperblock(ApfsContainerParams& record, const ApfsDeviceRead& read, bool& aborted);

// The probe of a volume superblock; false unless its verdict is usable.
bool ApfsVolumeProbeFromSuperblock(const uint8_t* superblock, size_t bytes, const ApfsGeometry& g,
                                   VolumeProbe& probe, FsStatus ioStatus);

}  // namespace zova
