// The HFS+ facts as the partition layer reads them through the registered
// module: the MBR type, GPT type GUID and Apple map types that name HFS+,
// the classes it fits none of, and where its volume header lies.
#include "fs/hfs/hfs_facts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fs/hfs/hfs_module.h"
#include "partition/apple_map.h"
#include "partition/guid.h"
#include "partition/part_types.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

constexpr size_t kAppleType = 48;

TEST(HfsFacts, PartitionTypesThatNameHfs) {
  HfsModule hfs;
  const test::ScopedFsModule registered(kFsHfs, &hfs);
  EXPECT_EQ(PartTypeFsClass(0xAF), kFsHfs);
  const GuidBytes guid = GuidFromText("48465300-0000-11AA-AA11-00306543ECAC");
  EXPECT_EQ(PartGptTypeClass(guid.data()), kFsHfs);
  EXPECT_TRUE(PartGptTypeKnown(guid.data()));
  for (const char* name : {"Apple_HFS", "Apple_HFSX"}) {
    uint8_t entry[kAppleEntryBytes] = {};
    std::memcpy(entry + kAppleType, name, std::strlen(name));
    bool isFree = true;
    EXPECT_EQ(AppleTypeClass(entry, isFree), kFsHfs) << name;
    EXPECT_FALSE(isFree);
  }
  for (const FsTypeCode c : {kFsClassGptData, kFsClassFat16Mbr, kFsClassNtfsMbr, kFsClassLinux})
    EXPECT_FALSE(FsTypesCompatible(c, kFsHfs)) << c;
  EXPECT_EQ(FsHeaderOffsetOf(kFsHfs), 1024);
}

}  // namespace
}  // namespace zova
