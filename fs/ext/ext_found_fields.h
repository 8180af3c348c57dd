#pragma once
// The fields of a volume item of the ext scanner as the ext module asks for
// them (ScanModule::ItemField) when it opens a found volume: the item's key
// and what the volume calculation found. The ext volume also asks for the
// inode tables the scan found and where the calculation placed them.
#include <cstdint>

namespace zova {

// What a volume item's superblocks make it, named as fsstat names it:
// extents (or 64-bit numbers) make ext4, else a journal ext3. Unknown for
// an item no superblock gave, or whose journal flag a scan log left out.
enum class ExtVariant : int32_t { kUnknown, kExt2, kExt3, kExt4 };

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
  kExtFoundTableCount,      // asked with any item
  kExtFoundPlacementCount,  // asked with any item
  kExtFoundVariant,         // asked with a volume item: an ExtVariant
  // Of inode-table item:
  kExtFoundTableFirst = 200,
  kExtFoundTablePosition = kExtFoundTableFirst,  // device byte position of its first inode
  kExtFoundTableInodes,
  kExtFoundTableInodeSize,
  // Of placement item: the table's volume start, block size and the inode
  // number of its first inode.
  kExtFoundPlacementFirst = 300,
  kExtFoundPlacementStart = kExtFoundPlacementFirst,
  kExtFoundPlacementBlockSize,
  kExtFoundPlacementFirstInode,
  kExtFoundPlacementTable,
};

}  // namespace zova
