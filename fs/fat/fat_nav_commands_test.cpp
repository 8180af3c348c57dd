// The disk editor's commands to the FAT record navigation on the real FAT16
// and FAT32 images: the FAT copies, the backup boot sector, and from an
// object to its directory entry or to the FAT entry of a cluster.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fs/fat/fat_image_test_support.h"
#include "base/command_ids.h"
#include "fs/fat/fat_nav_request.h"
#include "fs/fat/fat_reader_nav.h"
#include "volume/editor_link.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

using test::FatImage;
using test::TempFolder;

constexpr int64_t kSector = 512;
// fat16: reserved 2, two FATs of 32 sectors, clusters of two sectors from
// sector 98, the highest cluster 8144; docs at cluster 5.
constexpr uint32_t kDocs = 5;

class NavCommandsTest : public ::testing::Test {
 protected:
  explicit NavCommandsTest(const char* fixture = "local/fat16.img.xz")
      : image_(folder_.Unpack(fixture, "disk.img")) {
    EXPECT_TRUE(image_.found);
    reader().editorFile = &editor;
  }
  ~NavCommandsTest() override { FileRefClose(editor); }
  FatReaderNav& reader() { return image_.reader(); }
  std::string Name(const FileRef& ref) {
    const SectorRangeHandle* h = AsSectorRange(ref.handle);
    return h ? test::Utf8(h->name, 5) : "";
  }

  TempFolder folder_{"zova-fat"};
  FatImage image_;
  FileRef editor;
};

TEST_F(NavCommandsTest, TheFatCopiesOpenAsSectorViewsOnAnEntry) {
  FileRef fat;
  ASSERT_TRUE(reader().FatNavOpenFatEntry(1, fat, 7));
  EXPECT_EQ(Name(fat), "FAT#2");
  EXPECT_EQ(fat.requestedViewType, kFatViewTable16);
  EXPECT_EQ(FileRefGetSize(fat, false), 2 * 8144 + 2) << "just past the highest cluster's entry";
  EXPECT_EQ(FileRefGetBlockCount(fat), 32);
  EXPECT_EQ(fat.editorPosition, 0);
  EXPECT_EQ(fat.editorField, 14);
  EXPECT_EQ(FileRefOffsetToLba(fat, 0), (2 + 32) * kSector);
  FileRefClose(fat);
  for (int64_t bad : {int64_t(1), int64_t(8145), int64_t(-3)})
    EXPECT_FALSE(reader().FatNavOpenFatEntry(0, fat, bad)) << bad;

  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5141));
  EXPECT_EQ(Name(editor), "FAT#1");
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5142));
  EXPECT_EQ(Name(editor), "FAT#2");
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5140));
  EXPECT_EQ(editor.requestedViewType, kFatViewDirectory) << "the root directory";
  FileRefClose(editor);
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5139));
  EXPECT_EQ(editor.handle, nullptr) << "FAT16 has no backup boot sector";
}

TEST_F(NavCommandsTest, ABaseCommandsNumberIsNotTakenForAFile) {
  // The int64 of "open at position" is no file offset request: read as one,
  // its value would be followed as a pointer.
  const int64_t position = 0x12345600;
  reader().FsReaderCommand(nullptr, ReaderCommand::Of<kReaderCmdOpenAtPosition>(position));
  EXPECT_EQ(editor.editorPosition, position);
}

TEST_F(NavCommandsTest, AnObjectLeadsToItsDirectoryEntryAndAClusterToItsFatEntry) {
  FileRef docs;
  ASSERT_EQ(reader().FatOpenDirByCluster(docs, kDocs, kIoNone), kFsOk);
  EXPECT_EQ(reader().CommandHint(&reader(), docs.handle, 5184), 1844) << "its parent is known";
  FileOffsetRequest own{&docs, 0, 0};
  reader().FsReaderCommand(nullptr, ReaderCommand::Of<5184>(&own));
  uint8_t entry[32] = {};
  ASSERT_EQ(FileRefReadData(editor, 32, entry, editor.editorPosition * kSector + editor.editorField, ReadOptions{}, 0).status,
            kFsOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), 11), "DOCS       ");
  EXPECT_EQ(editor.viewMode, kFatViewDirectory) << "the editor follows only a named view";

  FileRef root;
  ASSERT_EQ(reader().FatHandleOpenRoot(root, kIoNone), kFsOk);
  EXPECT_EQ(reader().CommandHint(&reader(), root.handle, 5184), 0) << "the root has no entry";
  EXPECT_EQ(reader().CommandHint(nullptr, docs.handle, 5184), 0) << "another reader's view";

  FileRef sectors;
  FileRefInitSectors(sectors, image_.device(), &reader(), int32_t(kSector));
  FileOffsetRequest other{&sectors, 0, (98 + 2 * (kDocs - 2)) * kSector + 3};
  reader().FsReaderCommand(nullptr, ReaderCommand::Of<13072>(&other));
  EXPECT_EQ(Name(editor), "FAT#1");
  EXPECT_EQ(editor.editorField, int32_t(2 * kDocs)) << "the entry of the cluster at the cursor";
  EXPECT_EQ(editor.viewMode, kFatViewTable16);
  FileRefClose(sectors);
  FileRefClose(root);
  FileRefClose(docs);
}

class Fat32NavCommandsTest : public NavCommandsTest {
 protected:
  Fat32NavCommandsTest() : NavCommandsTest("local/fat32.img.xz") {}
};

TEST_F(Fat32NavCommandsTest, TheBackupBootSectorOpensWhereTheBootSectorSays) {
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5139));
  ASSERT_NE(editor.handle, nullptr);
  EXPECT_EQ(editor.requestedViewType, kFatViewBackupBoot32);
  const int64_t at = reader().params.backupPosition ? reader().params.backupPosition - reader().volumeStart : 6 * kSector;
  EXPECT_EQ(editor.editorPosition * kSector + editor.editorField, at);
  uint8_t sector[kSector] = {};
  ASSERT_EQ(FileRefReadData(editor, int32_t(kSector), sector, at, ReadOptions{}, 0).status, kFsOk);
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(sector[511], 0xAA) << "a boot sector lies there";
}

// Enter on entry `index` of a directory view, as the directory view hands it.
struct EnterRequest {
  EnterRequest(FileRef& view, int64_t index) {
    request.ref = &view;
    request.fileOffset = index * 32;
    request.entry = entry;
    FileRefReadData(view, 32, entry, request.fileOffset, ReadOptions{}, 0);
  }
  uint8_t entry[32] = {};
  FatDirOpenRequest request;
};

TEST_F(NavCommandsTest, EnterOnAnEntryOpensWhatItNames) {
  FileRef docs;
  ASSERT_EQ(reader().FatOpenDirByCluster(docs, kDocs, kIoNone), kFsOk);
  const auto shown = [&](int64_t at) {
    uint8_t bytes[32] = {};
    FileRefReadData(editor, 32, bytes, at, ReadOptions{}, 0);
    return std::string(reinterpret_cast<const char*>(bytes), 11);
  };

  EnterRequest dot(docs, 0);
  reader().FsReaderCommand(nullptr, ReaderCommand::Of<13088>(&dot.request));
  EXPECT_EQ(editor.handle, nullptr) << "\".\" stays where it is";

  EnterRequest dotDot(docs, 1);
  reader().FsReaderCommand(nullptr, ReaderCommand::Of<13088>(&dotDot.request));
  EXPECT_EQ(editor.requestedViewType, kFatViewDirectory);
  EXPECT_EQ(shown(editor.editorPosition * kSector + editor.editorField), "DOCS       ") << "the parent, on docs";

  EnterRequest nested(docs, 5);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(nested.entry), 6), "NESTED");
  reader().FsReaderCommand(nullptr, ReaderCommand::Of<13088>(&nested.request));
  const auto* dir = dynamic_cast<const FatHandle*>(editor.handle);
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(dir->directory);
  EXPECT_EQ(dir->parent.cluster, int64_t(kDocs));
  EXPECT_EQ(editor.editorField, 32) << "past its \".\" entry";
  EXPECT_EQ(shown(32), "..         ");

  // A file opens as its data.
  const std::map<std::string, std::string> sums =
      test::ListedMd5s(test::ReadListing("local/fat16.md5.txt"), "allocated");
  bool opened = false;
  for (int64_t i = 2; i < 64 && !opened; ++i) {
    EnterRequest file(docs, i);
    if (std::string(reinterpret_cast<const char*>(file.entry), 6) != "REPORT") continue;
    reader().FsReaderCommand(nullptr, ReaderCommand::Of<13088>(&file.request));
    FsStatus status = kFsOk;
    EXPECT_EQ(test::Md5Hex(test::ReadAll(editor, status)), sums.at("docs/report-2024.md"));
    opened = true;
  }
  EXPECT_TRUE(opened);
  FileRefClose(docs);
}

// A template view's link to an entry of the directory on show opens what
// the entry names, with the long name in front of it; links that name no
// whole entry of the block are refused.
TEST_F(NavCommandsTest, ATemplateLinkToAnEntryOpensWhatItNames) {
  FileRef docs;
  ASSERT_EQ(reader().FatOpenDirByCluster(docs, kDocs, kIoNone), kFsOk);
  uint8_t block[kSector] = {};
  ASSERT_EQ(FileRefReadData(docs, int32_t(kSector), block, 0, ReadOptions{}, 0).status, kFsOk);
  int32_t report = -1;
  for (int32_t i = 0; i < int32_t(kSector / 32) && report < 0; ++i)
    if (std::string(reinterpret_cast<const char*>(block + i * 32), 6) == "REPORT") report = i * 32;
  ASSERT_GE(report, 0);
  TemplateRecordLinkRequest link;
  link.viewMode = kEditorViewTemplate;
  link.file = &docs;
  link.blockLength = int32_t(kSector);
  link.data = block;

  for (const int32_t bad : {report + 3, int32_t(kSector), -32}) {
    SCOPED_TRACE(bad);
    link.value = bad;
    reader().FsReaderCommand(nullptr, ReaderCommand::Of<kCmdOpenFileRecOfs>(&link));
    EXPECT_EQ(editor.handle, nullptr);
  }
  link.value = report;
  reader().FsReaderCommand(nullptr, ReaderCommand::Of<kCmdOpenFileRecOfs>(&link));
  const auto* file = dynamic_cast<const FatHandle*>(editor.handle);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(test::Utf8(file->longName, file->longNameLength), "report-2024.md");
  FsStatus status = kFsOk;
  EXPECT_EQ(test::Md5Hex(test::ReadAll(editor, status)),
            test::ListedMd5s(test::ReadListing("local/fat16.md5.txt"), "allocated").at("docs/report-2024.md"));
  FileRefClose(docs);
}

}  // namespace
}  // namespace zova
