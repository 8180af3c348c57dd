#pragma once
// The fields of a volume item of the ext scanner as the ext module asks for
// them (ScanModule::ItemField) when it opens a found volume: the item's key
// and what the volume calculation found.
#include <cstdint>

namespace zova {

enum ExtFoundField : int32_t {
  kExtFoundStart = 100,
  kExtFoundBlocksCount,
  kExtFoundBlockSize,
  kExtFoundBlocksPerGroup,
  kExtFoundInodesPerGroup,
  kExtFoundInodesCount,
  kExtFoundInodeSize,
  kExtFound64Bit,
  kExtFoundDescriptorSize,
  kExtFoundUuidCrc16,
  kExtFoundDescriptorTableBlock,
  kExtFoundIncompatFeatures,
  kExtFoundRoCompatFeatures,
  kExtFoundGroupsPerFlex,
  kExtFoundFirstMetaGroup,
  kExtFoundUuidCrc32c,
  kExtFoundReach,
  kExtFoundMaximalReach,
  kExtFoundItemCount,  // asked with any item: the number of volume items
};

}  // namespace zova
