#include "fs/ext/ext_facts.h"

#include "fs/ext/ext_boot_copy.h"
#include "fs/ext/ext_superblock.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr int64_t kMiB = int64_t(1) << 20;
constexpr FsTypeCode kExtClasses[] = {kFsClassLinux, kFsClassGptData};
// Where the superblock's backups in groups 1, 3, 5... lie for the usual
// group sizes.
constexpr int64_t kExtCopyDistances[] = {128 * kMiB, 64 * kMiB, 256 * kMiB, 384 * kMiB};

}  // namespace

const FsFacts kExtFacts = {
    .type = kFsExt,
    .name = "ExtFS",
    .scanKind = kExtScanKind,
    .paramsSize = 184,
    // partition
    .headerOffset = kExtSuperblockOffset,
    .backup = {.bytesAfterStart = kExtCopyDistances},
    .fitsClasses = kExtClasses,
    .createdPartitionType = kMbrTypeLinux,
    .bootRecordBytes = kExtSuperblockBytes,
    .patchBootCopy = ExtPatchSuperblockCopy,
    // editor
    .specialSectorKind = kExtSpecialSectorKind,
    // scan
    .scanName = "ext",
    .scanBox = 4,
    // volume and recovery
    .noDosAttributes = true,
};

}  // namespace zova
