#pragma once
// Partition types: MBR type bytes and GPT type GUIDs turned into short names
// and FS classes, which verified file systems fit which class, and the
// header positions of the file systems, as the registered ones' facts say.
#include <cstdint>
#include <functional>

#include "partition/fs_facts.h"
#include "partition/fs_type.h"

namespace zova {

constexpr uint8_t kMbrTypeEmpty = 0x00;
constexpr uint8_t kMbrTypeExtended = 0x05;
constexpr uint8_t kMbrTypeExtendedLba = 0x0F;
constexpr uint8_t kMbrTypeLdm = 0x42;
constexpr uint8_t kMbrTypeGptProtective = 0xEE;
constexpr uint8_t kMbrTypeNtfs = 0x07;   // also exFAT and ReFS
constexpr uint8_t kMbrTypeLinux = 0x83;  // any Linux file system
// The type code given to the GPT header row itself (not an MBR byte).
constexpr int32_t kTypeGptHeaderRow = 0x1EE;

constexpr bool MbrTypeIsLink(int32_t type) { return type == kMbrTypeExtended || type == kMbrTypeExtendedLba; }

// The short name of an MBR type byte, or null.
const char* PartTypeName(uint8_t type);
FsTypeCode PartTypeFsClass(uint8_t type);

// guid: the 16 bytes as stored in a GPT entry. 0 for the all-zero GUID.
FsTypeCode PartGptTypeClass(const uint8_t* guid);
bool PartGptTypeKnown(const uint8_t* guid);

// Partitioning styles.
constexpr int32_t kStyleUnknown = 0;
constexpr int32_t kStyleNone = 1;  // the device holds one volume
constexpr int32_t kStyleMbr = 2;
constexpr int32_t kStyleGpt = 3;
constexpr int32_t kStyleHybrid = 4;  // GPT+MBR
constexpr int32_t kStyleApple = 5;
// Null for style 0 (and unknown values).
const char* PartStyleNameOf(int32_t style);

bool FsClassAccepts(FsTypeCode fsClass, FsTypeCode type);
bool FsTypesCompatible(FsTypeCode a, FsTypeCode b);
// The display name of a class or FsTypeCode, null for 0, 10 and others;
// shortSwap gives "LinSwp" for class 14.
const char* FsTypeDisplayName(FsTypeCode type, bool shortSwap);

// The first registered file system, in type order, whose facts hold; else
// kFsClassOther.
FsTypeCode FsTypeWhere(const std::function<bool(const FsFacts&)>& holds);

// The header offset of the registered file system's facts; 0 without.
int64_t FsHeaderOffsetOf(FsTypeCode type);
// Over the registered file systems that pass the filter (0 passes all), the
// smallest header offset above `after` (-1: any); -1 when none.
int64_t FsNextHeaderOffset(FsTypeCode filter, int64_t after);

}  // namespace zova
