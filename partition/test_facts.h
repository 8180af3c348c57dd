#pragma once
// Test support: stand-ins for the facts the nine file systems give the
// partition layer (the partition tests link no file system), under the type
// codes the file systems register with and with their names, and modules
// that give them.
#include <cstdint>

#include "partition/fs_facts.h"
#include "partition/fs_module.h"

namespace zova::test {

namespace stand_in {
inline constexpr int64_t kMiB = int64_t(1) << 20;
inline constexpr FsTypeCode kFatClasses[] = {kFsClassFat16Mbr, kFsClassGptData};
inline constexpr FsTypeCode kDataClasses[] = {kFsClassFat16Mbr, kFsClassNtfsMbr, kFsClassGptData};
inline constexpr FsTypeCode kLinuxClasses[] = {kFsClassLinux, kFsClassGptData};
inline constexpr uint8_t kFatMbrTypes[] = {0x01, 0x04, 0x0B, 0x0C};
inline constexpr uint8_t kHfsMbrTypes[] = {0xAF};
inline constexpr int64_t kExtCopies[] = {128 * kMiB, 64 * kMiB, 256 * kMiB, 384 * kMiB};
inline constexpr int64_t kBtrfsCopies[] = {64 * kMiB, 256 * kMiB};
inline constexpr GuidBytes kHfsGuids[] = {GuidFromText("48465300-0000-11AA-AA11-00306543ECAC")};
inline constexpr GuidBytes kApfsGuids[] = {GuidFromText("7C3457EF-0000-11AA-AA11-00306543ECAC")};
inline constexpr const char* kHfsAppleTypes[] = {"Apple_HFS", "Apple_HFSX"};
}  // namespace stand_in

inline constexpr FsFacts kFatStandIn = {.type = 1,
                                        .name = "FAT",
                                        .bootSignature = true,
                                        .backup = {.sectorsAfterStart = 6},
                                        .fitsClasses = stand_in::kFatClasses,
                                        .mbrTypes = stand_in::kFatMbrTypes,
                                        .takesBootCode = true};
inline constexpr FsFacts kNtfsStandIn = {.type = 2,
                                         .name = "NTFS",
                                         .bootSignature = true,
                                         .backup = {.inLastSector = true},
                                         .sizeExcludesBackup = true,
                                         .fitsClasses = stand_in::kDataClasses,
                                         .createdPartitionType = 0x07};
inline constexpr FsFacts kExfatStandIn = {.type = 3,
                                          .name = "ExFAT",
                                          .bootSignature = true,
                                          .backup = {.sectorsAfterStart = 12},
                                          .fitsClasses = stand_in::kDataClasses,
                                          .createdPartitionType = 0x07};
inline constexpr FsFacts kExtStandIn = {.type = 4,
                                        .name = "ExtFS",
                                        .headerOffset = 1024,
                                        .backup = {.bytesAfterStart = stand_in::kExtCopies},
                                        .fitsClasses = stand_in::kLinuxClasses,
                                        .createdPartitionType = 0x83,
                                        .bootRecordBytes = 1024};
inline constexpr FsFacts kHfsStandIn = {.type = 5,
                                        .name = "HFS",
                                        .headerOffset = 1024,
                                        .backup = {.bytesBeforeEnd = 1024},
                                        .mbrTypes = stand_in::kHfsMbrTypes,
                                        .gptTypes = stand_in::kHfsGuids,
                                        .appleTypes = stand_in::kHfsAppleTypes,
                                        .createdPartitionType = 0xAF};
inline constexpr FsFacts kRefsStandIn = {.type = 6,
                                         .name = "ReFS",
                                         .backup = {.inLastSector = true},
                                         .fitsClasses = stand_in::kDataClasses,
                                         .createdPartitionType = 0x07};
inline constexpr FsFacts kApfsContainerStandIn = {
    .type = 7, .name = "APFS_NX", .gptTypes = stand_in::kApfsGuids, .createdPartitionType = 0x101};
inline constexpr FsFacts kApfsVolumeStandIn = {.type = 8, .name = "APFS", .createdPartitionType = -1};
inline constexpr FsFacts kBtrfsStandIn = {.type = 9,
                                          .name = "Btrfs",
                                          .headerOffset = 65536,
                                          .backup = {.bytesAfterStart = stand_in::kBtrfsCopies},
                                          .fitsClasses = stand_in::kLinuxClasses,
                                          .createdPartitionType = 0x83,
                                          .bootRecordBytes = 4096};

// Registers a module for as long as it lives, so that a test that stops
// early leaves no module of its stack registered for the next one; given
// facts, the module gives them and is registered under their type.
class ScopedFsModule {
 public:
  ScopedFsModule(FsTypeCode type, PartFsModule* module) : type_(type) { FsModuleRegister(type, module); }
  ScopedFsModule(const FsFacts& facts, PartFsModule* module) : type_(facts.type) {
    module->facts = &facts;
    FsModuleRegister(type_, module);
  }
  ~ScopedFsModule() { FsModuleRegister(type_, nullptr); }
  ScopedFsModule(const ScopedFsModule&) = delete;
  ScopedFsModule& operator=(const ScopedFsModule&) = delete;

 private:
  FsTypeCode type_;
};

// A module that only gives the facts (it recognises nothing), registered
// while it lives: for tests that need a file system's name or classes.
class ScopedFsFacts {
 public:
  explicit ScopedFsFacts(const FsFacts& facts) : registered_(facts, &module_) {}

 private:
  PartFsModule module_;
  ScopedFsModule registered_;
};

// The facts of all nine stand-ins, registered while it lives.
class ScopedStandInFacts {
 private:
  ScopedFsFacts fat_{kFatStandIn}, ntfs_{kNtfsStandIn}, exfat_{kExfatStandIn}, ext_{kExtStandIn};
  ScopedFsFacts hfs_{kHfsStandIn}, refs_{kRefsStandIn}, container_{kApfsContainerStandIn};
  ScopedFsFacts volume_{kApfsVolumeStandIn}, btrfs_{kBtrfsStandIn};
};

}  // namespace zova::test
