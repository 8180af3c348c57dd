/*
 * Fills the constant table that tells the partition, editor, scan and volume layers how to
 * recognise and treat HFS+.
 */
#include "fs/hfs/hfs_facts.h"

#include "fs/hfs/hfs_format.h"
#include "partition/edit_entry.h"

namespace zova {
namespace {

constexpr uint8_t kHfsMbrTypes[] = {kMbrTypeHfs};
constexpr GuidBytes kHfsGptTypes[] = {GuidFromText("48465300-0000-11AA-AA11-00306543ECAC")};
constexpr const char* kHfsAppleTypes[] = {"Apple_HFS", "Apple_HFSX"};

}  // namespace

// The backup header is counted from the end: a volume of 1048576 bytes has its headers at 1024 and
// 1047552.
const FsFacts kHfsFacts = {
    .type = kFsHfs,
    .name = "HFS",
    .scanKind = kHfsScanKind,
    .paramsSize = 968,
    // partition
    .headerOffset = kHfsHeaderOffset,
    .backup = {.bytesBeforeEnd = kHfsHeaderOffset},
    .mbrTypes = kHfsMbrTypes,
    .gptTypes = kHfsGptTypes,
    .appleTypes = kHfsAppleTypes,
    .createdPartitionType = kMbrTypeHfs,
    // editor
    .specialSectorKind = kHfsSpecialSectorKind,
    // scan
    .scanName = "hfs",
    .scanBox = 6,
    .rawSearchHelps = true,
    // volume and recovery
    .mergesAttachedNodes = true,
    .noDosAttributes = true,
};

}  // namespace zova
