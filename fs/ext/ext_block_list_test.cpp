// Block lists of every file of the real images against the contents The
// Sleuth Kit's icat gave, and against what the fixture script wrote for the
// symbolic links; then the made-up trees a damaged or crafted inode holds.
#include "fs/ext/ext_block_list.h"

#include <gtest/gtest.h>

#include "base/endian.h"
#include "fs/ext/ext_extent.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

using test::ExtFixture;
using test::ExtTestVolume;

// Runs against one image per parameter; the volume starts at the fixture's sector, which is turned
// into a byte offset for Open.
class ExtFixtureFiles : public ::testing::TestWithParam<ExtFixture> {
 protected:
  void SetUp() override {
    const ExtFixture& f = GetParam();
    image_ = test::FixtureImage(f.image);
    ASSERT_FALSE(image_.empty()) << f.image;
    ASSERT_TRUE(volume_.Open(image_, f.sector * 512));
  }
  std::span<const uint8_t> image_;
  ExtTestVolume volume_;
};

TEST_P(ExtFixtureFiles, EveryFileAsIcatReadsIt) {
  const ExtFixture& f = GetParam();
  const std::vector<test::Md5Row> rows =
      test::ParseMd5Listing(test::ReadText(std::string(f.stem) + ".md5.txt"), f.sector);
  // A listing that failed to parse would leave the loop below with nothing to check, and the test
  // would pass.
  ASSERT_GE(rows.size(), 12u);
  for (const test::Md5Row& row : rows) {
    const test::ExtFileRead read = volume_.ReadFile(row.inode);
    EXPECT_EQ(read.bytes.size(), row.size) << row.path;
    EXPECT_EQ(test::Md5Hex(read.bytes), row.md5) << row.path;
    // Matching contents are not enough: a sound file must also come through without a read error
    // or a damage flag, so this catches checks that are too strict.
    EXPECT_EQ(read.list.status, kFsOk) << row.path;
    EXPECT_FALSE(read.list.damaged) << row.path;
  }
}

TEST_P(ExtFixtureFiles, SymbolicLinksInsideAndInBlocks) {
  const ExtFixture& f = GetParam();
  const std::vector<test::FlsRow> fls = test::ParseFls(test::ReadText(std::string(f.stem) + ".fls.txt"), f.sector);
  const auto targets = test::ParseSymlinkTargets(test::ReadText(std::string(f.stem) + ".source-md5.txt"), f.sector);
  ASSERT_EQ(targets.size(), 3u);
  for (const auto& [path, target] : targets) {
    const auto row = std::find_if(fls.begin(), fls.end(), [&](const test::FlsRow& r) { return r.path == path; });
    // Ends the test here, since row is dereferenced next.
    ASSERT_NE(row, fls.end()) << path;
    EXPECT_EQ(row->type, 'l');
    const test::ExtFileRead read = volume_.ReadFile(row->inode);
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), target);
    // A target shorter than the inode's block array is stored in the array itself; one of exactly
    // that length already takes a block.
    EXPECT_EQ(read.inlineData, target.size() < kExtBlockArrayBytes) << path;
    EXPECT_FALSE(read.list.damaged) << path;
  }
}

// Repeats each TEST_P above for every entry of kExtFixtures.
INSTANTIATE_TEST_SUITE_P(Images, ExtFixtureFiles, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

}  // namespace
}  // namespace zova
