// Volumes made at test time by mkfs.ext2/ext4 from a folder (-d) and changed
// with debugfs, for what the fixtures lack: a 60-byte symbolic link in a
// block, attribute blocks on 128-byte inodes, uninitialised extents over
// stale data, inline data.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <tuple>

#include "fs/ext/ext_block_list.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

// A volume of 4096 blocks of 4 KiB made from the source folder; the tool
// commands run on it in order.
class ExtMadeImage : public ::testing::Test {
 protected:
  ExtMadeImage() { std::filesystem::create_directory(source()); }
  std::filesystem::path source() const { return folder_ / "source"; }
  std::string image() const { return (folder_ / "made.img").string(); }
  void Make(const std::string& mkfs, const std::vector<std::string>& debugfs = {}) {
    ASSERT_TRUE(test::RunTool(mkfs + " -q -F -d '" + source().string() + "' '" + image() + "' 4096"))
        << mkfs << ": e2fsprogs is needed";
    for (const std::string& request : debugfs)
      ASSERT_TRUE(test::RunTool("debugfs -w -R '" + request + "' '" + image() + "'")) << request;
    bytes_ = test::ReadImage(image());
    ASSERT_TRUE(volume_.Open(bytes_, 0));
    listing_ = test::ToolOutput(folder_, "debugfs -R 'ls -l /' '" + image() + "'");
  }
  // The inode number debugfs lists for a name in the root.
  uint32_t InodeOf(const std::string& name) const {
    std::istringstream in(listing_);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      uint32_t inode = 0;
      fields >> inode;
      if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
          line[line.size() - name.size() - 1] == ' ')
        return inode;
    }
    return 0;
  }
  ExtInode Parsed(uint32_t n) const {
    ExtInode inode;
    EXPECT_TRUE(ExtParseInode(volume_.Inode(n), inode));
    return inode;
  }

  test::TempFolder folder_{"zova-ext"};
  std::vector<uint8_t> bytes_;
  test::ExtTestVolume volume_;
  std::string listing_;
};

TEST_F(ExtMadeImage, SymbolicLinksOfSixtyBytesLieInABlock) {
  const std::string sixty(60, 'a'), fiftyNine(59, 'b');
  std::filesystem::create_symlink(sixty, source() / "link60");
  std::filesystem::create_symlink(fiftyNine, source() / "link59");
  Make("mkfs.ext2 -b 1024");
  for (const auto& [name, target, isInline] :
       {std::tuple{"link60", sixty, false}, std::tuple{"link59", fiftyNine, true}}) {
    const uint32_t n = InodeOf(name);
    ASSERT_NE(n, 0u) << name;
    const test::ExtFileRead read = volume_.ReadFile(n);
    EXPECT_EQ(read.inlineData, isInline) << name;
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), target) << name;
    EXPECT_FALSE(read.list.damaged) << name;
  }
}

TEST_F(ExtMadeImage, AttributeBlocksOfSmallInodes) {
  const std::string target(20, 'c');
  std::filesystem::create_symlink(target, source() / "link");
  std::string data(3000, 'd');
  folder_.Write("source/data.bin", data);
  Make("mkfs.ext2 -b 1024 -I 128", {"ea_set /link user.note hello", "ea_set /data.bin user.note hello"});
  const uint32_t link = InodeOf("link"), file = InodeOf("data.bin");
  ASSERT_NE(link, 0u);
  ASSERT_NE(file, 0u);
  const ExtInode linkInode = Parsed(link);
  ASSERT_NE(linkInode.fileAclLow, 0u);  // the attribute went to a block
  EXPECT_EQ(linkInode.blocksLow, 2u);
  const test::ExtFileRead read = volume_.ReadFile(link);
  EXPECT_TRUE(read.inlineData);
  EXPECT_FALSE(read.list.damaged);
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), target);

  const test::ExtFileRead dataRead = volume_.ReadFile(file);
  EXPECT_EQ(std::string(dataRead.bytes.begin(), dataRead.bytes.end()), data);
  const ExtInodeVerdict v = ExtCheckInode(1024, volume_.Inode(file), {}, false);
  EXPECT_TRUE(v.plausible);
}

TEST_F(ExtMadeImage, UninitialisedExtentsOverStaleData) {
  // The image starts as 0xAA bytes that mkfs leaves where it writes nothing.
  folder_.Write("made.img", std::string(4096 * 4096, '\xAA'));
  folder_.Write("source/a.txt", "a");
  Make("mkfs.ext4 -E nodiscard",
       {"write /dev/null prealloc.bin", "fallocate /prealloc.bin 0 7", "sif /prealloc.bin size 30000"});
  const uint32_t n = InodeOf("prealloc.bin");
  ASSERT_NE(n, 0u);
  test::ExtMemorySource source = volume_.Source();
  ExtentList runs;
  const ExtBlockListResult r = ExtBuildBlockList(source, volume_.params(), volume_.Inode(n), 0, runs);
  EXPECT_FALSE(r.damaged);
  ASSERT_EQ(ExtentListCount(runs), 1);
  ExtentRun run;
  ASSERT_TRUE(ExtentListGetRun(runs, 0, run));
  EXPECT_EQ(run.gap, 0);
  EXPECT_EQ(run.length, 8);
  ASSERT_LT(run.devPos, 0) << "kept apart as uninitialised";
  EXPECT_EQ(volume_.Block(uint64_t(-run.devPos))[0], 0xAA);
}

TEST_F(ExtMadeImage, InlineData) {
  folder_.Write("source/small.txt", std::string(30, 's'));
  folder_.Write("source/hundred.txt", std::string(100, 'h'));
  folder_.Write("source/grown.txt", std::string(100, 'g'));
  Make("mkfs.ext4 -O inline_data", {"sif /grown.txt size 200"});
  const test::ExtFileRead small = volume_.ReadFile(InodeOf("small.txt"));
  EXPECT_TRUE(small.inlineData);
  EXPECT_FALSE(small.list.damaged);
  EXPECT_EQ(std::string(small.bytes.begin(), small.bytes.end()), std::string(30, 's'));
  // Past 60 bytes the data goes on in an attribute inside the inode; a size
  // beyond both is damage.
  const test::ExtFileRead hundred = volume_.ReadFile(InodeOf("hundred.txt"));
  EXPECT_TRUE(hundred.inlineData);
  EXPECT_FALSE(hundred.list.damaged);
  const test::ExtFileRead grown = volume_.ReadFile(InodeOf("grown.txt"));
  EXPECT_TRUE(grown.inlineData);
  EXPECT_TRUE(grown.list.damaged);
}

}  // namespace
}  // namespace zova
