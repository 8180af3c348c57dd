/*
 * Fills the constant record that tells the layers below the file system how to handle ReFS when
 * partitioning, scanning and editing.
 */
#include "fs/refs/refs_facts.h"

#include "fs/common/fragment_classes.h"
#include "partition/part_types.h"

namespace zova {
namespace {

// A class not listed here, such as the Linux one, is incompatible with ReFS.
constexpr FsTypeCode kRefsClasses[] = {kFsClassFat16Mbr, kFsClassNtfsMbr, kFsClassGptData};

}  // namespace

const FsFacts kRefsFacts = {
    .type = kFsRefs,
    .name = "ReFS",
    .scanKind = kRefsScanKind,
    .paramsSize = 648,
    // partition
    .backup = {.inLastSector = true},
    .fitsClasses = kRefsClasses,
    .createdPartitionType = kMbrTypeNtfs,
    // editor
    .specialSectorKind = kRefsSpecialSectorKind,
    // scan
    .scanName = "refs",
    .scanBox = 3,
    .flatFragmentList = true,
    .fragmentClassTitles = kTopRestFragmentClasses,
};

}  // namespace zova
