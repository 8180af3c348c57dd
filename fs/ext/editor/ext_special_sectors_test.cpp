#include "fs/ext/editor/ext_special_sectors.h"

#include <gtest/gtest.h>

#include "editor/special_sectors_test_support.h"

namespace zova {
namespace {

class ExtSpecialSectorTest : public test::SpecialSectorWalkTest {
 protected:
  ExtSpecialSectorTest() { RegisterExtSpecialSectors(); }
};

// fsstat: 1 KiB blocks, data blocks from 276; the first is the root
// directory's, "." and ".." naming inode 2.
TEST_F(ExtSpecialSectorTest, TheFirstDirectoryBlockOnExt2IsTheRoot) {
  Fixture("ext2");
  const SectorOpenRequest r = Walk(KindBit(kSpecialExtDirEntries), 0);
  EXPECT_EQ(r.cursorLba, 276 * 2);
  EXPECT_EQ(r.viewMode, 133) << "the ext directory template";
  EXPECT_EQ(r.firstLba, 0) << "the whole device";
}

}  // namespace
}  // namespace zova
