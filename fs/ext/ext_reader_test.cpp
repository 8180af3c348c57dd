// Files of the real images read through the reader the ext module creates,
// on a disk of a headless machine, against icat's contents; inodes and
// descriptors found on the device; the data of inline and sparse files and
// of uninitialised extents; volumes made by mkfs for what the fixtures lack.
#include "fs/ext/ext_reader.h"

#include <gtest/gtest.h>

#include <regex>

#include "fs/ext/ext_group.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_test_device.h"

namespace zova {
namespace {

using test::ExtDeviceVolume;
using test::ExtFixture;

class ExtFixtureReader : public ::testing::TestWithParam<ExtFixture> {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack(GetParam().image, "volume.img");
    volume_ = std::make_unique<ExtDeviceVolume>(image_, GetParam().sector * 512);
    ASSERT_TRUE(volume_->reader()) << "no ext volume at sector " << GetParam().sector;
  }
  test::TempFolder folder_{"zova-ext"};
  std::filesystem::path image_;
  std::unique_ptr<ExtDeviceVolume> volume_;
};

TEST_P(ExtFixtureReader, EveryFileAsIcatReadsIt) {
  const ExtFixture& f = GetParam();
  const auto rows = test::ParseMd5Listing(test::ReadText(std::string(f.stem) + ".md5.txt"), f.sector);
  ASSERT_GE(rows.size(), 12u);
  for (const test::Md5Row& row : rows) {
    FileRef ref;
    ASSERT_TRUE(volume_->Open(row.inode, ref)) << row.path;
    EXPECT_EQ(FileRefGetSize(ref, false), int64_t(row.size)) << row.path;
    EXPECT_EQ(ref.reader->GetHandleStatus(ref.handle), kFsOk) << row.path;
    // Reads of odd sizes cross block and run ends at every offset.
    for (int32_t chunk : {65536, 1000}) {
      const ExtDeviceVolume::Content c = ExtDeviceVolume::ReadAll(ref, chunk);
      EXPECT_EQ(test::Md5Hex(c.bytes), row.md5) << row.path << " in reads of " << chunk;
      EXPECT_EQ(c.status, kFsOk) << row.path;
    }
    FileRefClose(ref);
  }
}

TEST_P(ExtFixtureReader, SymbolicLinks) {
  const ExtFixture& f = GetParam();
  const auto fls = test::ParseFls(test::ReadText(std::string(f.stem) + ".fls.txt"), f.sector);
  const auto targets = test::ParseSymlinkTargets(test::ReadText(std::string(f.stem) + ".source-md5.txt"), f.sector);
  ASSERT_EQ(targets.size(), 3u);
  for (const auto& [path, target] : targets) {
    const auto row = std::find_if(fls.begin(), fls.end(), [&](const test::FlsRow& r) { return r.path == path; });
    ASSERT_NE(row, fls.end()) << path;
    FileRef ref;
    ASSERT_TRUE(volume_->Open(row->inode, ref));
    const ExtDeviceVolume::Content c = ExtDeviceVolume::ReadAll(ref);
    EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.end()), target);
    EXPECT_EQ(c.status, kFsOk) << path;
    const bool fast = target.size() < kExtBlockArrayBytes;
    EXPECT_EQ(ref.reader->GetBlockSize(ref.handle), fast ? 60 : int32_t(volume_->params().blockSize)) << path;
    // The bytes of a fast link lie in its inode, after the first 40 bytes.
    std::vector<uint8_t> bytes(256);
    const ExtInodeRead inode = ExtReadInode(*volume_->reader(), row->inode, bytes, ExtIo{});
    if (fast) {
      EXPECT_EQ(FileRefOffsetToLba(ref, 3), inode.position + 40 + 3);
      EXPECT_EQ(ref.reader->FsReaderBlockToLba(ref.handle, inode.position + 40 + 3).offset, 3);
      uint8_t byte = 0;
      const FsRead past = FileRefReadData(ref, 1, &byte, 60, ReadOptions{}, 0);
      EXPECT_EQ(past.status, kFsNotMapped);
      EXPECT_EQ(past.done, 0);
    }
    FileRefClose(ref);
  }
}

TEST_P(ExtFixtureReader, InodesAndDescriptorsOnTheDevice) {
  ExtReader& reader = *volume_->reader();
  const ExtParams& p = reader.params();
  FsStatus status = kFsOk;
  const int64_t table = ExtInodeTableBlock(reader, 0, ExtIo{}, status);
  EXPECT_EQ(status, kFsOk);
  // Inode 1 opens the table, inode 2 follows it.
  for (int64_t n : {1, 2}) {
    const ExtInodeAt at = ExtInodePosition(reader, n, ExtIo{});
    EXPECT_EQ(at.status, kFsOk);
    EXPECT_EQ(at.block * p.blockSize + at.offset, table * p.blockSize + (n - 1) * p.inodeSize);
  }
  EXPECT_EQ(ExtInodePosition(reader, 0, ExtIo{}).status, kFsNotMapped);
  EXPECT_EQ(ExtInodePosition(reader, p.inodeCount + 1, ExtIo{}).block, -1);
  std::vector<uint8_t> desc(64, 0xCC);
  EXPECT_EQ(ExtReadGroupDescriptor(reader, ExtGroupCount(p), desc, ExtIo{}), kFsNotMapped);
  EXPECT_EQ(desc, std::vector<uint8_t>(64, 0));
  // Descriptors of 32 bytes leave the rest of the buffer zero.
  EXPECT_EQ(ExtReadGroupDescriptor(reader, 0, desc, ExtIo{}), kFsOk);
  if (p.descriptorSize == 32) {
    EXPECT_EQ(std::vector<uint8_t>(desc.begin() + 32, desc.end()), std::vector<uint8_t>(32, 0));
  }
  // The root directory, by number.
  FileRef ref;
  ASSERT_TRUE(volume_->Open(2, ref));
  char16_t name[40];
  ref.reader->GetHandleName(ref.handle, name, 40, true, false);
  EXPECT_EQ(std::u16string(name), u"Inode 2");
  EXPECT_EQ(ref.requestedViewType, kExtViewDirectory);
  EXPECT_EQ(ref.reader->HandleTypeFlags(ref.handle), 0);
  FileRef copy;
  ASSERT_TRUE(FileRefDuplicate(copy, ref));
  EXPECT_NE(copy.handle, ref.handle);
  EXPECT_EQ(test::Md5Hex(ExtDeviceVolume::ReadAll(copy).bytes), test::Md5Hex(ExtDeviceVolume::ReadAll(ref).bytes));
  FileRefClose(copy);
  FileRefClose(ref);
}

INSTANTIATE_TEST_SUITE_P(Images, ExtFixtureReader, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

// Volumes made by mkfs from a folder, changed with debugfs, read through the
// reader.
class ExtMadeReader : public ::testing::Test {
 protected:
  ExtMadeReader() { std::filesystem::create_directory(folder_ / "source"); }
  std::string Image() const { return (folder_ / "made.img").string(); }
  void Make(const std::string& mkfs, const std::string& blocks, const std::vector<std::string>& debugfs = {}) {
    ASSERT_TRUE(test::RunTool(mkfs + " -q -F -d '" + (folder_ / "source").string() + "' '" + Image() + "' " + blocks))
        << mkfs << ": e2fsprogs is needed";
    for (const std::string& request : debugfs)
      ASSERT_TRUE(test::RunTool("debugfs -w -R '" + request + "' '" + Image() + "'")) << request;
    volume_ = std::make_unique<ExtDeviceVolume>(Image(), 0);
    ASSERT_TRUE(volume_->reader());
  }
  // The inode debugfs names for a path.
  int64_t InodeOf(const std::string& path) const {
    const std::string out = test::ToolOutput(folder_, "debugfs -R 'stat " + path + "' '" + Image() + "'");
    std::smatch m;
    return std::regex_search(out, m, std::regex(R"(Inode: (\d+))")) ? std::stoll(m[1]) : 0;
  }
  ExtDeviceVolume::Content Read(const std::string& path, ReadOptions flags = {}) {
    FileRef ref;
    ExtDeviceVolume::Content c;
    const int64_t n = InodeOf(path);
    EXPECT_NE(n, 0) << path;
    if (!volume_->Open(n, ref)) return c;
    c = ExtDeviceVolume::ReadAll(ref, 65536, flags);
    FileRefClose(ref);
    return c;
  }

  test::TempFolder folder_{"zova-ext"};
  std::unique_ptr<ExtDeviceVolume> volume_;
};

TEST_F(ExtMadeReader, UninitialisedExtentsReadAsZeros) {
  folder_.Write("made.img", std::string(4096 * 4096, '\xAA'));  // what mkfs does not write stays 0xAA
  folder_.Write("source/a.txt", "a");
  Make("mkfs.ext4 -E nodiscard", "4096",
       {"write /dev/null prealloc.bin", "fallocate /prealloc.bin 0 7", "sif /prealloc.bin size 40000"});
  const ExtDeviceVolume::Content zeros = Read("/prealloc.bin");
  EXPECT_EQ(zeros.bytes, std::vector<uint8_t>(40000, 0));
  EXPECT_EQ(zeros.status, kFsOk);
  // Asked for, the stale blocks are there: 8 blocks of 0xAA, then the hole
  // past the extent.
  const ExtDeviceVolume::Content stale = Read("/prealloc.bin", kTransferNegativeRuns);
  const size_t extent = 8 * volume_->params().blockSize;
  ASSERT_EQ(stale.bytes.size(), 40000u);
  EXPECT_EQ(std::vector<uint8_t>(stale.bytes.begin(), stale.bytes.begin() + long(extent)),
            std::vector<uint8_t>(extent, 0xAA));
  EXPECT_EQ(std::vector<uint8_t>(stale.bytes.begin() + long(extent), stale.bytes.end()),
            std::vector<uint8_t>(40000 - extent, 0));
}

TEST_F(ExtMadeReader, InlineDataPastTheBlockArray) {
  const std::string small(30, 's'), hundred = std::string(60, 'h') + std::string(40, 'H');
  folder_.Write("source/small.txt", small);
  folder_.Write("source/hundred.txt", hundred);
  folder_.Write("source/empty.txt", "");
  Make("mkfs.ext4 -O inline_data", "4096");
  for (const auto& [path, data] : {std::pair{"/small.txt", small}, std::pair{"/hundred.txt", hundred},
                                   std::pair{"/empty.txt", std::string()}}) {
    const ExtDeviceVolume::Content c = Read(path);
    EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.end()), data) << path;
    EXPECT_EQ(c.status, kFsOk) << path;
  }
  // The one run of inline data is the inode's, flagged as such.
  FileRef ref;
  ASSERT_TRUE(volume_->Open(InodeOf("/small.txt"), ref));
  ReaderRun run;
  ASSERT_TRUE(ref.reader->FsReaderGetRun(ref.handle, 0, run));
  EXPECT_TRUE(run.inlineData);
  EXPECT_GT(run.devPos, 0);
  FileRefClose(ref);
}

TEST_F(ExtMadeReader, AttributeBlocksOfSmallInodes) {
  const std::string target(20, 'c'), data(3000, 'd');
  std::filesystem::create_symlink(target, folder_ / "source/link");
  folder_.Write("source/data.bin", data);
  Make("mkfs.ext2 -b 1024 -I 128", "4096", {"ea_set /link user.note hello", "ea_set /data.bin user.note hello"});
  for (const auto& [path, expected] : {std::pair{"/link", target}, std::pair{"/data.bin", data}}) {
    const ExtDeviceVolume::Content c = Read(path);
    EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.end()), expected) << path;
    EXPECT_EQ(c.status, kFsOk) << path;
  }
}

// 20 groups of 256 blocks, a full flex group of 16 and a partial one of 4,
// and more files than the first 16 groups have inodes.
TEST_F(ExtMadeReader, PartialFlexGroup) {
  for (int i = 0; i < 560; ++i) folder_.Write("source/f" + std::to_string(i), "file " + std::to_string(i));
  Make("mkfs.ext4 -b 1024 -g 256 -N 640 -G 16", "5120");
  const ExtParams& p = volume_->params();
  ASSERT_EQ(ExtGroupCount(p), 20u);
  ASSERT_EQ(p.groupsPerFlex, 16u);
  const int64_t last = InodeOf("/f559");
  ASSERT_GT(last, int64_t(16) * p.inodesPerGroup) << "the file lies in the partial flex group";
  const ExtDeviceVolume::Content c = Read("/f559");
  EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.end()), "file 559");
  EXPECT_EQ(c.status, kFsOk);
  // Past the last group's inodes nothing is read.
  EXPECT_EQ(ExtInodePosition(*volume_->reader(), p.inodeCount + 1, ExtIo{}).status, kFsNotMapped);
}

}  // namespace
}  // namespace zova
