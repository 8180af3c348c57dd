#pragma once
// The on-disk structures of HFS+ and HFSX that the reader, the volume and the
// record navigation share: the volume header, fork data, node descriptors,
// catalog and extents keys and catalog record types. Everything on disk is
// big-endian.
#include <array>
#include <cstdint>
#include <span>

#include "base/endian.h"

namespace zova {

constexpr int64_t kHfsHeaderOffset = 1024;  // from the volume start; the alternate lies 1024 before the end
constexpr uint32_t kHfsHeaderBytes = 512;
constexpr uint16_t kHfsSignaturePlus = 0x482B;  // "H+"
constexpr uint16_t kHfsSignatureX = 0x4858;     // "HX"
constexpr uint16_t kHfsVersionPlus = 4;
constexpr uint16_t kHfsVersionX = 5;

// Volume header fields.
constexpr size_t kHfsVhSignature = 0;
constexpr size_t kHfsVhVersion = 2;
constexpr size_t kHfsVhBlockSize = 40;
constexpr size_t kHfsVhTotalBlocks = 44;
constexpr size_t kHfsVhNextCnid = 64;
constexpr size_t kHfsVhAllocationFork = 112;
constexpr size_t kHfsVhExtentsFork = 192;
constexpr size_t kHfsVhCatalogFork = 272;
constexpr size_t kHfsVhAttributesFork = 352;
constexpr size_t kHfsVhStartupFork = 432;

constexpr size_t kHfsForkDataBytes = 80;
constexpr size_t kHfsForkTotalBlocks = 12;
constexpr size_t kHfsForkExtents = 16;
constexpr int kHfsForkExtentCount = 8;
constexpr size_t kHfsExtentRecordBytes = 64;  // eight descriptors

using HfsForkBytes = std::array<uint8_t, kHfsForkDataBytes>;

struct HfsExtentDescriptor {
  uint32_t startBlock = 0;
  uint32_t blockCount = 0;
};

// A fork's fields in host order.
struct HfsFork {
  uint64_t logicalSize = 0;
  uint32_t totalBlocks = 0;
  std::array<HfsExtentDescriptor, kHfsForkExtentCount> extents{};
};

inline HfsExtentDescriptor HfsParseExtent(const uint8_t* p) { return {LoadBe32(p), LoadBe32(p + 4)}; }

inline HfsFork HfsParseFork(const uint8_t* p) {
  HfsFork f;
  f.logicalSize = LoadBe64(p);
  f.totalBlocks = LoadBe32(p + kHfsForkTotalBlocks);
  for (int i = 0; i < kHfsForkExtentCount; ++i) f.extents[size_t(i)] = HfsParseExtent(p + kHfsForkExtents + 8 * i);
  return f;
}

// Node descriptor.
constexpr size_t kHfsNodeDescriptorBytes = 14;
constexpr size_t kHfsNdForward = 0;
constexpr size_t kHfsNdBackward = 4;
constexpr size_t kHfsNdKind = 8;
constexpr size_t kHfsNdHeight = 9;
constexpr size_t kHfsNdRecords = 10;
constexpr size_t kHfsNdReserved = 12;
constexpr int8_t kHfsKindLeaf = -1;
constexpr int8_t kHfsKindIndex = 0;
constexpr int8_t kHfsKindHeader = 1;
constexpr int8_t kHfsKindMap = 2;
constexpr uint16_t kHfsFirstRecordOffset = 14;

// B-tree header record fields (offsets in node 0).
constexpr size_t kHfsBhRoot = 16;
constexpr size_t kHfsBhFirstLeaf = 24;
constexpr size_t kHfsBhLastLeaf = 28;
constexpr size_t kHfsBhNodeSize = 32;
constexpr size_t kHfsBhMaxKeyLength = 34;
constexpr size_t kHfsBhTotalNodes = 36;
constexpr size_t kHfsBhType = 50;
constexpr size_t kHfsBhCompareType = 51;
constexpr size_t kHfsHeaderCopyBytes = 120;  // what the reader keeps of node 0
constexpr uint8_t kHfsCompareCaseFold = 0xCF;
constexpr uint8_t kHfsCompareBinary = 0xBC;
constexpr uint32_t kHfsMinNodeSize = 512;
constexpr uint32_t kHfsMaxNodeSize = 32768;

// Catalog keys and records.
constexpr uint16_t kHfsMinCatalogKey = 6;
constexpr uint16_t kHfsMaxCatalogKey = 516;
constexpr size_t kHfsKeyParent = 2;
constexpr size_t kHfsKeyNameLength = 6;
constexpr size_t kHfsKeyName = 8;
constexpr int16_t kHfsRecordFolder = 1;
constexpr int16_t kHfsRecordFile = 2;
constexpr int16_t kHfsRecordFolderThread = 3;
constexpr int16_t kHfsRecordFileThread = 4;
constexpr size_t kHfsFolderRecordBytes = 88;
constexpr size_t kHfsFileRecordBytes = 248;
constexpr size_t kHfsThreadRecordBytes = 10;
constexpr size_t kHfsRecCnid = 8;
constexpr size_t kHfsRecCreateDate = 12;
constexpr size_t kHfsRecContentModDate = 16;
constexpr size_t kHfsRecAttributeModDate = 20;
constexpr size_t kHfsRecAccessDate = 24;
constexpr size_t kHfsRecOwner = 32;
constexpr size_t kHfsRecGroup = 36;
constexpr size_t kHfsRecOwnerFlags = 41;
constexpr size_t kHfsRecMode = 42;
constexpr size_t kHfsRecLinkNumber = 44;  // the special word of the BSD info: a hard link's iNode number
constexpr size_t kHfsRecFileType = 48;
constexpr size_t kHfsRecCreator = 52;
constexpr size_t kHfsRecDataFork = 88;
constexpr size_t kHfsRecResourceFork = 168;
constexpr size_t kHfsThreadParent = 4;
constexpr size_t kHfsThreadNameLength = 8;
constexpr size_t kHfsThreadName = 10;
constexpr uint8_t kHfsOwnerCompressed = 0x20;
constexpr uint32_t kHfsFileLinkType = 0x686C6E6B;     // "hlnk": a file hard link
constexpr uint32_t kHfsFileLinkCreator = 0x6866732B;  // "hfs+"
constexpr uint32_t kHfsDirLinkType = 0x66647270;      // "fdrp": a folder hard link
constexpr uint32_t kHfsDirLinkCreator = 0x4D414353;   // "MACS"

// A file record (its data) that links another file or folder: its target's
// number (the iNode file's, or the linked folder's CNID), else 0.
inline uint32_t HfsLinkTarget(const uint8_t* data, uint32_t type, uint32_t creator) {
  return LoadBe32(data + kHfsRecFileType) == type && LoadBe32(data + kHfsRecCreator) == creator
             ? LoadBe32(data + kHfsRecLinkNumber)
             : 0;
}

// Extents keys.
constexpr uint16_t kHfsExtentKeyLength = 10;
constexpr size_t kHfsExtentKeyBytes = 12;
constexpr size_t kHfsExtKeyForkType = 2;
constexpr size_t kHfsExtKeyCnid = 4;
constexpr size_t kHfsExtKeyStartBlock = 8;
constexpr uint8_t kHfsForkData = 0x00;
constexpr uint8_t kHfsForkResource = 0xFF;

// Special CNIDs.
constexpr uint32_t kHfsRootParentCnid = 1;
constexpr uint32_t kHfsRootFolderCnid = 2;
constexpr uint32_t kHfsExtentsFileCnid = 3;
constexpr uint32_t kHfsCatalogFileCnid = 4;
constexpr uint32_t kHfsBadBlockFileCnid = 5;
constexpr uint32_t kHfsAllocationFileCnid = 6;
constexpr uint32_t kHfsStartupFileCnid = 7;
constexpr uint32_t kHfsAttributesFileCnid = 8;

constexpr bool HfsIsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace zova
