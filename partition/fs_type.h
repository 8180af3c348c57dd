#pragma once
// The file-system number shared by partitions, modules, readers and volumes,
// and the classes only partition records carry.
#include <cstdint>

namespace zova {

using FsTypeCode = int32_t;

constexpr FsTypeCode kFsRaw = 0;

// Each file system defines its own type code in its facts header. The first
// nine took 1..9 and the partition classes 10..15 follow them; a file system
// added after those takes the next free code from kFsMoreModules up. The
// codes stay as they are: they name volumes wherever the program keeps one.
constexpr FsTypeCode kFsFirstModule = 1;
constexpr FsTypeCode kFsMoreModules = 16;
constexpr FsTypeCode kFsLastModule = 31;
// The codes 1..kFsModuleCount, one slot each in the tables kept by type
// code; those of the classes stay empty.
constexpr int kFsModuleCount = kFsLastModule;

// Classes a partition has before any file system is verified.
constexpr FsTypeCode kFsClassOther = 10;
constexpr FsTypeCode kFsClassFat16Mbr = 11;  // MBR 06h, 0Eh
constexpr FsTypeCode kFsClassNtfsMbr = 12;   // MBR 07h
constexpr FsTypeCode kFsClassLinux = 13;
constexpr FsTypeCode kFsClassLinuxSwap = 14;
constexpr FsTypeCode kFsClassGptData = 15;  // EFI System or basic data

// Whether a file system's module may be registered under the code.
constexpr bool FsIsModuleType(FsTypeCode type) {
  return (type >= kFsFirstModule && type < kFsClassOther) || (type >= kFsMoreModules && type <= kFsLastModule);
}

}  // namespace zova
