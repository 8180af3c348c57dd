#pragma once
// ReFS on-disk layout as the reader uses it: page headers of both format
// generations (version 1 without a signature, version 3 with "MSB+"), the
// node root area, index header, key index and rows, and the table ids and
// schema codes that matter. All integers little-endian.
#include <cstdint>

#include "volume/fs_status.h"

namespace zova {

constexpr FsStatus kRefsBadStructure = kFsNotMapped;

constexpr uint32_t kRefsV1PageSize = 16384;
constexpr uint32_t kRefsMinPageSize = 16384;
// Nodes are parsed over at most this many bytes (offsets are 16-bit).
constexpr uint32_t kRefsNodeSpan = 65536;

// Signatures (first four bytes, little-endian words).
constexpr uint32_t kRefsSigTable = 0x2B42534D;       // "MSB+"
constexpr uint32_t kRefsSigSuperblock = 0x42505553;  // "SUPB"
constexpr uint32_t kRefsSigCheckpoint = 0x504B4843;  // "CHKP"

// Version 3 page header (80 bytes).
constexpr uint32_t kRefsV3HeaderBytes = 80;
constexpr uint32_t kRefsV3Format = 0x04;
constexpr uint32_t kRefsV3VolumeSig = 0x0C;
constexpr uint32_t kRefsV3Sequence = 0x10;
constexpr uint32_t kRefsV3Clusters = 0x20;  // four 64-bit clusters
constexpr uint32_t kRefsV3TableHigh = 0x40;
constexpr uint32_t kRefsV3TableLow = 0x48;
constexpr int kRefsPageClusterSlots = 4;

// Version 1 page header (48 bytes).
constexpr uint32_t kRefsV1HeaderBytes = 48;
constexpr uint32_t kRefsV1Cluster = 0x00;
constexpr uint32_t kRefsV1Sequence = 0x08;
constexpr uint32_t kRefsV1TableHigh = 0x10;
constexpr uint32_t kRefsV1TableLow = 0x18;

// Node root area.
constexpr uint32_t kRefsRootMinBytes = 8;
constexpr uint32_t kRefsRootMaxBytes = 0xFFE0;
constexpr uint32_t kRefsRootSchemaBytes = 40;  // smallest root that carries a schema
constexpr uint32_t kRefsRootFixedOffset = 0x04;
constexpr uint32_t kRefsRootSchemaCopy = 0x0C;
constexpr uint32_t kRefsRootSchema = 0x10;

// Index header (after the root area).
constexpr uint32_t kRefsIndexHeaderBytes = 32;
constexpr uint32_t kRefsIxDataStart = 0x00;
constexpr uint32_t kRefsIxLevel = 0x0C;
constexpr uint32_t kRefsIxFlags = 0x0D;
constexpr uint32_t kRefsIxKeyIndex = 0x10;
constexpr uint32_t kRefsIxRowCount = 0x14;
constexpr uint32_t kRefsIxKeyIndexEndV1 = 0x18;
constexpr uint32_t kRefsIxKeyIndexEndV3 = 0x20;
constexpr uint16_t kRefsDataStartV1 = 32;
constexpr uint16_t kRefsDataStartV3 = 40;
constexpr uint8_t kRefsNodeRoot = 0x02;
constexpr uint8_t kRefsNodeFlag4 = 0x04;
constexpr uint32_t kRefsKeyEntryBytes = 4;

// Row.
constexpr uint32_t kRefsRowSize = 0x00;
constexpr uint32_t kRefsRowKeyOffset = 0x04;
constexpr uint32_t kRefsRowKeyLength = 0x06;
constexpr uint32_t kRefsRowFlags = 0x08;
constexpr uint32_t kRefsRowValueOffset = 0x0A;
constexpr uint32_t kRefsRowValueLength = 0x0C;
constexpr uint32_t kRefsRowMinBytes = 16;
constexpr uint16_t kRefsRowCompact = 0x40;
constexpr uint16_t kRefsRowFlag2 = 0x02;
constexpr uint32_t kRefsCompactMinBytes = 24;

// Checksum descriptor words of a child or table reference: the 64-bit form
// and the CRC-32C form real volumes also carry.
constexpr uint32_t kRefsRefCrc64 = 0x08020000;
constexpr uint32_t kRefsRefCrc64Bytes = 8;
constexpr uint32_t kRefsRefCrc32 = 0x08010000;
constexpr uint32_t kRefsRefCrc32Bytes = 4;
constexpr uint32_t kRefsChildRefMinBytes = 16;
constexpr uint32_t kRefsReferenceBytes = 32;  // four clusters

// Table ids.
constexpr uint64_t kRefsTableObjects = 2;
constexpr uint64_t kRefsTableObjectsCopy = 4;
constexpr uint64_t kRefsTableContainers = 0x0B;
constexpr uint64_t kRefsTableContainersCopy = 0x0C;
constexpr uint64_t kRefsTableSmallAllocator = 0x22;
constexpr uint64_t kRefsTableVolumeInfo = 0x500;
constexpr uint64_t kRefsTableRootDir = 0x600;
constexpr uint64_t kRefsFirstObjectId = 0x500;

// Schema codes.
constexpr uint32_t kRefsSchemaDir110 = 0x110;
constexpr uint32_t kRefsSchemaDir170 = 0x170;
constexpr uint32_t kRefsSchemaFile180 = 0x180;
constexpr uint32_t kRefsSchemaDir190 = 0x190;
constexpr uint32_t kRefsSchemaFile1C0 = 0x1C0;
constexpr uint32_t kRefsSchemaDir1D0 = 0x1D0;
constexpr uint32_t kRefsSchemaExtent120 = 0x120;
constexpr uint32_t kRefsSchemaExtent1A0 = 0x1A0;
constexpr uint32_t kRefsSchemaPlain130 = 0x130;

// Container rows.
constexpr uint32_t kRefsContainerRowMin = 160;
constexpr uint32_t kRefsContainerRowLong = 224;
constexpr uint32_t kRefsContainerStart1 = 0x90;
constexpr uint32_t kRefsContainerLength1 = 0x98;
constexpr uint32_t kRefsContainerStart2 = 0xD0;
constexpr uint32_t kRefsContainerLength2 = 0xD8;

}  // namespace zova
