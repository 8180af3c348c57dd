#include "host/disk_set.h"

#include <gtest/gtest.h>

#include <string>

#include "host/emulated_disk.h"
#include "host/emulated_disk_test_files.h"

namespace zova {
namespace {

TEST(DiskSetTest, ParseDiskSpecAcceptsOptionsInAnyOrder) {
  struct Case {
    const char* text;
    DiskSpec want;
  } cases[] = {
      {"disk.img", {"disk.img", false, "", 512, false, ""}},
      {"/dev/sdb,rw", {"/dev/sdb", true, "", 512, false, ""}},
      {"a.img,faults=bad.map", {"a.img", false, "bad.map", 512, false, ""}},
      {"a.img,sector=4096", {"a.img", false, "", 4096, true, ""}},
      {"a.img,sector=512", {"a.img", false, "", 512, true, ""}},
      {"a b.img,sector=2048,rw,faults=/tmp/f map", {"a b.img", true, "/tmp/f map", 2048, true, ""}},
      {"a.img,smart=worn.smart,rw", {"a.img", true, "", 512, false, "worn.smart"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DiskSpec got;
    std::string error;
    ASSERT_TRUE(ParseDiskSpec(c.text, got, error)) << error;
    EXPECT_EQ(got.path, c.want.path);
    EXPECT_EQ(got.writable, c.want.writable);
    EXPECT_EQ(got.faultFile, c.want.faultFile);
    EXPECT_EQ(got.sectorSize, c.want.sectorSize);
    EXPECT_EQ(got.sectorSizeGiven, c.want.sectorSizeGiven);
    EXPECT_EQ(got.smartFile, c.want.smartFile);
  }
}

TEST(DiskSetTest, ParseDiskSpecRejectsBadSpecsSayingWhy) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "needs a path"},
      {",rw", "needs a path"},
      {"a.img,", "empty option"},
      {"a.img,,rw", "empty option"},
      {"a.img,ro", "unknown option \"ro\""},
      {"a.img,RW", "unknown option"},
      {"a.img,rw,rw", "rw is given twice"},
      {"a.img,faults=", "faults= needs a file name"},
      {"a.img,faults=a,faults=b", "faults= is given twice"},
      {"a.img,smart=", "smart= needs a file name"},
      {"a.img,smart=a,smart=b", "smart= is given twice"},
      {"a.img,sector=", "sector= must be"},
      {"a.img,sector=256", "sector= must be"},
      {"a.img,sector=8192", "sector= must be"},
      {"a.img,sector=1000", "sector= must be"},
      {"a.img,sector=4k", "sector= must be"},
      {"a.img,sector=-512", "sector= must be"},
      {"a.img,sector=512,sector=512", "sector= is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DiskSpec got;
    got.path = "untouched";
    std::string error;
    EXPECT_FALSE(ParseDiskSpec(c.text, got, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(got.path, "untouched");
  }
}

TEST(DiskSetTest, AddKeepsTheOrderAndAttachesNothingOnError) {
  TempDiskFiles files;
  DiskSet set;
  std::string error;
  DiskSpec spec;
  spec.path = files.write("a.img", TempDiskFiles::Pattern(2048));
  ASSERT_TRUE(set.add(spec, error)) << error;
  spec.path = files.dir() + "/missing.img";
  EXPECT_FALSE(set.add(spec, error));
  EXPECT_NE(error.find("missing.img"), std::string::npos);
  spec.path = files.write("b.img", TempDiskFiles::Pattern(4096));
  spec.faultFile = files.writeText("bad.map", "oops\n");
  EXPECT_FALSE(set.add(spec, error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  spec.faultFile.clear();
  ASSERT_TRUE(set.add(spec, error)) << error;

  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].totalSectors(), 4u);
  EXPECT_EQ(set[1].totalSectors(), 8u);
}

}  // namespace
}  // namespace zova
