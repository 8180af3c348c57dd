#pragma once
// The file-system number shared by partitions, modules, readers and volumes,
// and the classes only partition records carry.
#include <cstdint>

namespace zova {

using FsTypeCode = int32_t;

constexpr FsTypeCode kFsRaw = 0;
constexpr FsTypeCode kFsFat = 1;
constexpr FsTypeCode kFsNtfs = 2;
constexpr FsTypeCode kFsExfat = 3;
constexpr FsTypeCode kFsExt = 4;
constexpr FsTypeCode kFsHfs = 5;
constexpr FsTypeCode kFsRefs = 6;
constexpr FsTypeCode kFsApfsContainer = 7;
constexpr FsTypeCode kFsApfsVolume = 8;
constexpr FsTypeCode kFsBtrfs = 9;
constexpr FsTypeCode kFsLastModule = kFsBtrfs;
constexpr int kFsModuleCount = 9;  // FsTypeCodes 1..9

// Classes a partition has before any file system is verified.
constexpr FsTypeCode kFsClassOther = 10;
constexpr FsTypeCode kFsClassFat16Mbr = 11;  // MBR 06h, 0Eh
constexpr FsTypeCode kFsClassNtfsMbr = 12;   // MBR 07h
constexpr FsTypeCode kFsClassLinux = 13;
constexpr FsTypeCode kFsClassLinuxSwap = 14;
constexpr FsTypeCode kFsClassGptData = 15;  // EFI System or basic data

// Byte offset of the file system's boot record or superblock from the volume
// start.
constexpr int64_t FsHeaderOffset(FsTypeCode type) {
  if (type == kFsExt || type == kFsHfs) return 1024;
  if (type == kFsBtrfs) return 65536;
  return 0;
}

}  // namespace zova
