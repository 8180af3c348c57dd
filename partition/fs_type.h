#pragma once
// The file-system number shared by partitions, modules, readers and volumes,
// and the classes only partition records carry.
#include <cstdint>

namespace zova {

using FsTypeCode = int32_t;

constexpr FsTypeCode kFsRaw = 0;
// Each file system defines its own type codes, 1..9, in its facts header.
constexpr int kFsModuleCount = 9;
constexpr FsTypeCode kFsFirstModule = 1;
constexpr FsTypeCode kFsLastModule = kFsFirstModule + kFsModuleCount - 1;

// Classes a partition has before any file system is verified.
constexpr FsTypeCode kFsClassOther = 10;
constexpr FsTypeCode kFsClassFat16Mbr = 11;  // MBR 06h, 0Eh
constexpr FsTypeCode kFsClassNtfsMbr = 12;   // MBR 07h
constexpr FsTypeCode kFsClassLinux = 13;
constexpr FsTypeCode kFsClassLinuxSwap = 14;
constexpr FsTypeCode kFsClassGptData = 15;  // EFI System or basic data

}  // namespace zova
