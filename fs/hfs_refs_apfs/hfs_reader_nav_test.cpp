#include "fs/hfs_refs_apfs/hfs_reader_nav.h"

#include <gtest/gtest.h>

#include "base/command_ids.h"
#include "fs/hfs_refs_apfs/hfs_test_volume.h"

namespace zova {
namespace {

class HfsNavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open_ = std::make_unique<test::HfsImageVolume>(folder_.Unpack("local/hfsplus.img.xz", "hfs.img"), 0);
    ASSERT_NE(open_->volume(), nullptr);
    reader_ = &open_->volume()->reader();
    reader_->editorFile = &file_;
    open_->volume()->editorFile = &file_;
  }
  void TearDown() override { FileRefClose(file_); }
  int64_t Offset() const { return file_.editorPosition * reader_->deviceSectorSize + file_.editorField; }
  std::vector<uint8_t> Block() {
    std::vector<uint8_t> b(size_t(FileRefBytesInBlock(file_, file_.editorPosition)));
    FileRefReadBlock(file_, b.data(), int32_t(b.size()), file_.editorPosition, ReadOptions{}, 0, 0);
    return b;
  }

  test::TempFolder folder_{"zova-hfs-nav"};
  std::unique_ptr<test::HfsImageVolume> open_;
  HfsReaderNav* reader_ = nullptr;
  FileRef file_;
};

TEST_F(HfsNavTest, VolumeHeaderBlocksAndPositions) {
  const HfsParams& p = reader_->params();
  EXPECT_EQ(reader_->LastRecordIndex(), int64_t(p.totalBlocks) - 1);
  EXPECT_EQ(reader_->deviceSectorSize, 512);
  reader_->OpenDefaultObject();
  EXPECT_EQ(file_.editorPosition, 2);
  EXPECT_EQ(file_.editorField, 0);
  EXPECT_EQ(file_.requestedViewType, kHfsKindVolumeHeader);
  reader_->GotoRecord(10);
  EXPECT_EQ(Offset(), 10 * int64_t(p.blockSize));
  reader_->FsReaderCommand(nullptr, kCmdBootCopy, nullptr);
  EXPECT_EQ(file_.requestedViewType, kHfsKindAlternateHeader);
  EXPECT_EQ(Offset(), HfsVolumeBytes(p) - 1024);
  EXPECT_EQ(LoadBe16(Block().data() + file_.editorField), kHfsSignaturePlus);
  char16_t text[64];
  ASSERT_GT(reader_->DescribeRecordAt(text, 64, 5, p.volumeStart + 8 * int64_t(p.blockSize) + 100), 0);
  EXPECT_EQ(std::u16string(text).substr(0, 6), u"blk:8 ");
  EXPECT_EQ(reader_->DescribeRecordAt(text, 64, 5, p.volumeStart - 1), 0);
}

TEST_F(HfsNavTest, OpensByCnid) {
  ASSERT_TRUE(reader_->HfsNavOpenCnid(kHfsAllocationFileCnid, file_));
  EXPECT_EQ(test::HfsImageVolume::DataMd5(file_), "698329426e710a92d32648ae662f5997");
  ASSERT_TRUE(reader_->HfsNavOpenCnid(kHfsCatalogFileCnid, file_));
  EXPECT_EQ(file_.requestedViewType, kHfsKindCatalogNode);
  EXPECT_EQ(file_.editorPosition, 0);
  EXPECT_EQ(int8_t(Block()[kHfsNdKind]), kHfsKindHeader);
  // The root folder's thread record, in its catalog node.
  ASSERT_TRUE(reader_->HfsNavOpenCnid(kHfsRootFolderCnid, file_));
  const std::vector<uint8_t> node = Block();
  ASSERT_EQ(node.size(), reader_->catalogNodeSize());
  EXPECT_EQ(LoadBe32(node.data() + file_.editorField + kHfsKeyParent), kHfsRootFolderCnid);
  const FileRef before = file_;
  EXPECT_FALSE(reader_->HfsNavOpenCnid(99999, file_));
  EXPECT_EQ(file_.handle, before.handle);
}

TEST_F(HfsNavTest, EnterOpensDataOrTheCatalogRecord) {
  const auto items = open_->Walk();
  HfsVolume& volume = *open_->volume();
  ASSERT_TRUE(volume.VolumeOpenNodeData(items.at("/README.TXT").id, 0, 0));
  EXPECT_EQ(FileRefGetSize(file_, false), 68);
  for (const char* path : {"/empty.txt", "/docs"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(volume.VolumeOpenNodeData(items.at(path).id, 0, 0));
    EXPECT_EQ(file_.requestedViewType, kHfsKindCatalogNode);
    const std::vector<uint8_t> node = Block();
    const uint32_t keyLength = LoadBe16(node.data() + file_.editorField);
    const int16_t type = int16_t(LoadBe16(node.data() + file_.editorField + 2 + keyLength));
    EXPECT_EQ(type, std::string(path) == "/docs" ? kHfsRecordFolder : kHfsRecordFile);
  }
}

}  // namespace
}  // namespace zova
