/*
 * Defines the constant record that describes Btrfs to the partition, editor, scan and volume code,
 * so that these can handle it by table.
 */
#include "fs/btrfs/btrfs_facts.h"

#include "fs/btrfs/btrfs_boot_copy.h"
#include "fs/btrfs/btrfs_super.h"
#include "fs/common/fragment_classes.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr int64_t kMiB = int64_t(1) << 20;
// Btrfs fits a Linux partition as well as a GPT data partition.
constexpr FsTypeCode kBtrfsClasses[] = {kFsClassLinux, kFsClassGptData};
constexpr int64_t kBtrfsCopyDistances[] = {64 * kMiB, 256 * kMiB};

}  // namespace

// Designated initializers must keep the order in which FsFacts declares its fields; a field not
// named here takes its default.
const FsFacts kBtrfsFacts = {
    .type = kFsBtrfs,
    .name = "Btrfs",
    .scanKind = kBtrfsScanKind,
    .paramsSize = 2744,
    // partition
    .headerOffset = kBtrfsSuperblockOffset,
    .backup = {.bytesAfterStart = kBtrfsCopyDistances},
    .fitsClasses = kBtrfsClasses,
    .createdPartitionType = kMbrTypeLinux,
    .bootRecordBytes = kBtrfsSuperblockBytes,
    .patchBootCopy = BtrfsPatchSuperblockCopy,
    // editor
    .specialSectorKind = kBtrfsSpecialSectorKind,
    // scan
    .scanName = "btrfs",
    .scanBox = 5,
    .flatFragmentList = true,
    .fragmentClassTitles = kTopRestFragmentClasses,
    // volume and recovery
    .noDosAttributes = true,
};

}  // namespace zova
