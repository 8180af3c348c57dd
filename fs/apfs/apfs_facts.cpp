#include "fs/apfs/apfs_facts.h"

#include "fs/common/fragment_classes.h"
#include "partition/edit_entry.h"

namespace zova {
namespace {

constexpr GuidBytes kContainerGptTypes[] = {GuidFromText("7C3457EF-0000-11AA-AA11-00306543ECAC")};
constexpr int32_t kNoPartition = -1;  // a volume lies in its container, never in a partition of its own

}  // namespace

const FsFacts kApfsContainerFacts = {
    .type = kFsApfsContainer,
    .name = "APFS_NX",
    .scanKind = 0,
    .paramsSize = 896,
    // partition
    .gptTypes = kContainerGptTypes,
    .createdPartitionType = kTypeApfs,
    // editor
    .specialSectorKind = kApfsContainerSpecialSectorKind,
};
const FsFacts kApfsVolumeFacts = {
    .type = kFsApfsVolume,
    .name = "APFS",
    .scanKind = kApfsScanKind,
    .paramsSize = 616,
    // partition
    .createdPartitionType = kNoPartition,
    // scan
    .scanName = "apfs",
    .scanBox = 7,
    .flatFragmentList = true,
    .fragmentClassTitles = kTopRestFragmentClasses,
    // volume and recovery
    .noDosAttributes = true,
};

}  // namespace zova
