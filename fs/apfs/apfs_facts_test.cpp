// The APFS facts as the partition layer reads them through the registered
// modules: the GPT type GUID that names the container, whose volumes fit no
// partition class.
#include "fs/apfs/apfs_facts.h"

#include <gtest/gtest.h>

#include "fs/apfs/apfs_module.h"
#include "partition/guid.h"
#include "partition/part_types.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

TEST(ApfsFacts, TheContainerHasAGptTypeOfItsOwn) {
  ApfsContainerModule container;
  ApfsVolumeModule volume;
  const test::ScopedFsModule a(kFsApfsContainer, &container), b(kFsApfsVolume, &volume);
  const GuidBytes guid = GuidFromText("7C3457EF-0000-11AA-AA11-00306543ECAC");
  EXPECT_EQ(PartGptTypeClass(guid.data()), kFsApfsContainer);
  EXPECT_TRUE(PartGptTypeKnown(guid.data()));
  for (const FsTypeCode t : {kFsApfsContainer, kFsApfsVolume}) EXPECT_FALSE(FsTypesCompatible(kFsClassGptData, t)) << t;
}

}  // namespace
}  // namespace zova
