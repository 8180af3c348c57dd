/*
 * Runs the navigation against a real HFS+ image, unpacked afresh for each test, and checks where
 * the editor file ends up. Reader and volume are both pointed at the same file_, so a test can
 * open something through either and inspect one result. Checks compare the cursor, the requested
 * view, the raw block under the cursor or a digest of the whole file.
 */
#include "fs/hfs/hfs_reader_nav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "fs/hfs/hfs_test_volume.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

// Member order matters: open_ is declared after folder_ and so is destroyed first, while the
// folder holding its image still exists. TearDown closes file_ earlier still, while the reader
// that its handle came from is alive.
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
  // Valid only for a file opened in sectors, as the volume is; in a tree file editorPosition
  // counts nodes.
  int64_t Offset() const { return file_.editorPosition * reader_->deviceSectorSize + file_.editorField; }
  // The block under the cursor in the file's own unit: a sector of the volume, or a whole node of
  // a tree file.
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
  // The header lies 1024 bytes in, which is sector 2 of 512 bytes with nothing left over.
  EXPECT_EQ(file_.editorPosition, 2);
  EXPECT_EQ(file_.editorField, 0);
  EXPECT_EQ(file_.requestedViewType, kHfsKindVolumeHeader);
  reader_->GotoRecord(10);
  EXPECT_EQ(Offset(), 10 * int64_t(p.blockSize));
  reader_->FsReaderCommand(nullptr, ReaderCommand::Plain(kCmdBootCopy));
  EXPECT_EQ(file_.requestedViewType, kHfsKindAlternateHeader);
  EXPECT_EQ(Offset(), HfsVolumeBytes(p) - 1024);
  EXPECT_EQ(LoadBe16(Block().data() + file_.editorField), kHfsSignaturePlus);
  char16_t text[64];
  // 100 bytes past the start of block 8 must still give 8. The 5 is merely the record number to
  // print, and the blank compared after the 8 rules out a longer number such as 80.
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
  // A thread record is keyed by the CNID of the item itself, so the key's parent field holds the
  // root folder's own number.
  EXPECT_EQ(LoadBe32(node.data() + file_.editorField + kHfsKeyParent), kHfsRootFolderCnid);
  // A plain copy kept for comparing the handle; it owns nothing and is not closed.
  const FileRef before = file_;
  EXPECT_FALSE(reader_->HfsNavOpenCnid(99999, file_));
  EXPECT_EQ(file_.handle, before.handle);
}

TEST_F(HfsNavTest, EnterOpensDataOrTheCatalogRecord) {
  const auto items = open_->Walk();
  HfsVolume& volume = *open_->volume();
  ASSERT_TRUE(volume.VolumeOpenNodeData(items.at("/README.TXT").id, 0, 0));
  EXPECT_EQ(FileRefGetSize(file_, false), 68);
  // An empty file and a folder have no data to show, so opening them leads to their catalog record
  // instead.
  for (const char* path : {"/empty.txt", "/docs"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(volume.VolumeOpenNodeData(items.at(path).id, 0, 0));
    EXPECT_EQ(file_.requestedViewType, kHfsKindCatalogNode);
    const std::vector<uint8_t> node = Block();
    const uint32_t keyLength = LoadBe16(node.data() + file_.editorField);
    // The record type follows the key, whose length field doesn't count its own two bytes. For
    // "empty.txt" the key is 4 + 2 + 2 * 9 = 24 bytes long, so the type stands 26 bytes after the
    // record's start.
    const int16_t type = int16_t(LoadBe16(node.data() + file_.editorField + 2 + keyLength));
    EXPECT_EQ(type, std::string(path) == "/docs" ? kHfsRecordFolder : kHfsRecordFile);
  }
}

// The offset of the named file's record in a catalog leaf, 0 when absent.
uint32_t FileRecordIn(const std::vector<uint8_t>& node, const std::u16string& name) {
  const uint16_t count = LoadBe16(node.data() + kHfsNdRecords);
  for (uint16_t i = 0; i < count; ++i) {
    // The offset table grows backwards from the node's end: in a node of 4096 bytes entry 0 is at
    // 4094 and entry 1 at 4092.
    const uint16_t at = LoadBe16(node.data() + node.size() - 2 * (i + 1));
    if (at + kHfsKeyName > node.size()) return 0;
    const uint16_t keyLength = LoadBe16(node.data() + at);
    const uint16_t units = LoadBe16(node.data() + at + kHfsKeyNameLength);
    // The first test keeps the two type bytes after the key inside the node; the second skips
    // names of another length before any text is compared.
    if (size_t(at) + 2 + keyLength + 2 > node.size() || units != name.size()) continue;
    std::u16string found;
    for (uint16_t u = 0; u < units; ++u) found += char16_t(LoadBe16(node.data() + at + kHfsKeyName + 2 * u));
    if (found == name && int16_t(LoadBe16(node.data() + at + 2 + keyLength)) == kHfsRecordFile) return at;
  }
  return 0;
}

// A catalog-node template's record link opens the file the record
// describes and hands its handle to the volume; a link that is not one, or
// that leaves no room for a key length and a parent CNID, does nothing.
TEST_F(HfsNavTest, ARecordLinkOfACatalogNodeOpensTheFile) {
  const auto items = open_->Walk();
  ASSERT_TRUE(open_->volume()->VolumeOpenNodeData(items.at("/empty.txt").id, 0, 0));
  std::vector<uint8_t> node = Block();
  const uint32_t at = FileRecordIn(node, u"README.TXT");
  ASSERT_NE(at, 0u) << "README.TXT shares the leaf of empty.txt";
  std::vector<int16_t> sent;
  std::vector<FsHandle*> handles;
  reader_->volume = open_->volume();
  // Stands in for the volume's command handler and records what the reader passes on.
  reader_->volumeCommand = [&](View*, const ReaderCommand& command) {
    sent.push_back(command.id());
    handles.push_back(command.Payload<kCmdRecordLinkHandle>());
  };
  TemplateRecordLinkRequest link;
  link.viewMode = kEditorViewTemplate;
  link.requestedType = kHfsKindCatalogNode;
  link.data = node.data();
  link.blockLength = int32_t(node.size());
  link.value = int32_t(at);
  // Wider than 32 bits, so that both halves of the item id built from it are nonzero.
  link.valueDeviceOffset = 0x123456789;

  // Each case spoils one property of the otherwise valid link, so a refusal can be traced to a
  // single check.
  struct Case {
    const char* what;
    int32_t viewMode, requestedType, value;
    bool data;
  } const refused[] = {
      {"a hex view", kEditorViewHexDump, kHfsKindCatalogNode, int32_t(at), true},
      {"another structure", kEditorViewTemplate, kHfsKindExtentsNode, int32_t(at), true},
      {"seven bytes before the end", kEditorViewTemplate, kHfsKindCatalogNode, int32_t(node.size()) - 7, true},
      {"before the block", kEditorViewTemplate, kHfsKindCatalogNode, -1, true},
      {"no block data", kEditorViewTemplate, kHfsKindCatalogNode, int32_t(at), false},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    TemplateRecordLinkRequest bad = link;
    bad.viewMode = c.viewMode;
    bad.requestedType = c.requestedType;
    bad.value = c.value;
    if (!c.data) bad.data = nullptr;
    // An unchanged handle shows that the file was not replaced, and an empty list that no command
    // reached the volume.
    FsHandle* const before = file_.handle;
    reader_->FsReaderCommand(nullptr, ReaderCommand::Of<kCmdOpenFileRecOfs>(&bad));
    EXPECT_EQ(file_.handle, before);
    EXPECT_TRUE(sent.empty());
  }

  reader_->FsReaderCommand(nullptr, ReaderCommand::Of<kCmdOpenFileRecOfs>(&link));
  EXPECT_EQ(FileRefGetSize(file_, false), 68);
  EXPECT_EQ(test::HfsImageVolume::DataMd5(file_), "bf11eb2b6c9f0b93d6fff19e45694e99");
  ASSERT_EQ(sent, std::vector<int16_t>{kCmdRecordLinkHandle});
  EXPECT_EQ(handles[0], file_.handle);
  // The last eight bytes of a block still hold a key length and a parent.
  link.value = int32_t(node.size()) - 8;
  EXPECT_NO_FATAL_FAILURE(reader_->FsReaderCommand(nullptr, ReaderCommand::Of<kCmdOpenFileRecOfs>(&link)));
  // The callback captures local vectors by reference, so it must be removed before they go out of
  // scope.
  reader_->volumeCommand = nullptr;
  reader_->volume = nullptr;
}

// Without blocks of its own the extents file is shown as its fork in the
// volume header: the cursor on that field, 1024 + 192 bytes in.
TEST_F(HfsNavTest, AnExtentsFileWithoutBlocksShowsItsForkInTheHeader) {
  // Changes the reader's own handle to force the fallback; the fixture builds a new reader for
  // each test, so no other test sees it.
  reader_->extentsHandle().totalBlocks = 0;
  ASSERT_TRUE(reader_->HfsNavOpenCnid(kHfsExtentsFileCnid, file_));
  EXPECT_EQ(Offset(), 1216);
  const std::vector<uint8_t> block = Block();
  const HfsForkBytes& fork = reader_->params().extentsFork;
  // Makes sure the whole fork lies in the block before std::equal reads it: 192 + 80 = 272 bytes
  // of a 512-byte sector.
  ASSERT_LE(size_t(file_.editorField) + fork.size(), block.size());
  EXPECT_TRUE(std::equal(fork.begin(), fork.end(), block.begin() + file_.editorField));
}

}  // namespace
}  // namespace zova
