// The record navigation of the FAT reader on the real FAT16 image: the
// position line, the objects opened in the editor file, the allocation
// state of clusters, and directories opened by their cluster alone.
#include "fs/fat/fat_reader_nav.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fs/fat/fat_image_test_support.h"

namespace zova {
namespace {

using test::FatImage;
using test::TempFolder;

// fat16: reserved 2, two FATs of 32 sectors, the root in 66-97, clusters of
// two sectors from sector 98, 8143 clusters.
constexpr int64_t kSector = 512;

std::string Text(FatReaderNav& reader, int64_t position, int64_t record) {
  char16_t text[128];
  const int n = reader.FatNavPositionText(text, 128, position, record);
  return test::Utf8(text, n);
}

class NavTest : public ::testing::Test {
 protected:
  explicit NavTest(int64_t garbageAt = -1) {
    const std::filesystem::path path = folder_.Unpack("local/fat16.img.xz", "disk.img");
    if (garbageAt >= 0) {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(garbageAt);
      for (int i = 0; i < 64; ++i) file.put('X');
    }
    image_ = std::make_unique<FatImage>(path);
    EXPECT_TRUE(image_->found);
  }
  FatReaderNav& reader() { return image_->reader(); }

  TempFolder folder_{"zova-fat"};
  std::unique_ptr<FatImage> image_;
};

TEST_F(NavTest, ThePositionLineNamesWhatLiesThere) {
  EXPECT_EQ(Text(reader(), 1 * kSector, 1), "vol.sec:1 BOOT sec:1");
  EXPECT_EQ(Text(reader(), 40 * kSector, 8), "vol.sec:40 FAT2 sec:6  rec:8           ");
  EXPECT_EQ(Text(reader(), 40 * kSector, 6), "vol.sec:40 FAT2 sec:6");
  EXPECT_EQ(Text(reader(), 70 * kSector + 100, 70), "vol.sec:70 ROOT sec:4");
  EXPECT_EQ(Text(reader(), 101 * kSector, 101), "vol.sec:101 Clus:3 sec:1");
  EXPECT_EQ(Text(reader(), 16384 * kSector, 16384), "vol.sec:16384 ") << "past the last cluster";
  reader().volumeStart = 1024;  // nothing before the volume
  EXPECT_EQ(Text(reader(), 512, 1), "");
}

TEST_F(NavTest, TheEditorFileOpensTheBootSectorRootAndClusters) {
  FileRef editor;
  reader().editorFile = &editor;
  reader().OpenRecordArea();
  EXPECT_EQ(editor.requestedViewType, kFatViewBoot16);
  EXPECT_EQ(editor.editorPosition, 0);
  EXPECT_EQ(FileRefGetSize(editor, false), 16384 * kSector);
  reader().OpenStartObject();
  EXPECT_EQ(editor.reader, &reader());
  EXPECT_EQ(editor.requestedViewType, kFatViewDirectory);
  EXPECT_EQ(reader().HandleTypeFlags(editor.handle), 0) << "a directory";
  reader().GotoRecord(5);
  EXPECT_EQ(editor.editorPosition, 98 + 3 * 2);
  reader().GotoRecord(9000);  // past the highest cluster: nothing changes
  EXPECT_EQ(editor.editorPosition, 98 + 3 * 2);
  FileRefClose(editor);
  EXPECT_EQ(reader().LastRecordIndex(), 8144);
  EXPECT_EQ(reader().DisplayStartLba(), 98 * kSector);
}

TEST_F(NavTest, AllocationStateOfClusters) {
  EXPECT_TRUE(reader().HasAllocationInfo());
  // The root's first file: README.TXT, one cluster, then the rest.
  const FatStateRun free = reader().FatNavClusterState(8000, 100);
  EXPECT_EQ(free.state, FatClusterState::kFree);
  EXPECT_EQ(free.length, 100u);
  const FatStateRun used = reader().FatNavClusterState(2, 10);
  EXPECT_EQ(used.state, FatClusterState::kInUse);
  EXPECT_GE(used.length, 1u);
  EXPECT_EQ(reader().FatNavClusterState(9000, 7).state, FatClusterState::kFree);
  int64_t count = 0;
  EXPECT_FALSE(reader().AllocationRun(count, 8000, 50));
  EXPECT_EQ(count, 50);
}

// A FAT entry of 0xFFF7 marks its cluster bad: neither free nor allocated,
// so the cluster map draws it as a bad free cluster.
TEST(FatNavBadCluster, TheAllocationStateMarksBadClusters) {
  TempFolder folder{"zova-fat"};
  const std::filesystem::path path = folder.Unpack("local/fat16.img.xz", "disk.img");
  constexpr int64_t kBad = 500;
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (int64_t fat : {2, 34}) {  // both copies
      file.seekp(fat * kSector + kBad * 2);
      file.put(char(0xF7));
      file.put(char(0xFF));
    }
  }
  FatImage image(path);
  ASSERT_TRUE(image.found);
  int64_t count = 0;
  EXPECT_EQ(image.reader().AllocationState(count, kBad, 10), kAllocBad);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(image.reader().AllocationRun(count, kBad, 10)) << "bad is not allocated";
  EXPECT_EQ(image.reader().AllocationState(count, kBad + 1, 10), 0) << "free after it";
  EXPECT_EQ(image.reader().AllocationState(count, 2, 1), kAllocAllocated);
}

uint32_t ClusterOf(FatReaderNav& reader, const char* shortName) {
  FileRef root;
  EXPECT_EQ(reader.FatHandleOpenRoot(root, kIoNone), kFsOk);
  FatDirCursor cursor;
  uint32_t cluster = 0;
  if (cursor.Open(reader, static_cast<FatHandle*>(root.handle)->extents, {})) {
    do {
      if (cursor.realEntry && std::memcmp(cursor.record.entry, shortName, 11) == 0)
        cluster = FatDirEntryFirstCluster(cursor.record.entry);
    } while (!cluster && cursor.Advance());
  }
  FileRefClose(root);
  return cluster;
}

TEST_F(NavTest, ADirectoryOpensByItsClusterWithItsEntry) {
  const uint32_t docs = ClusterOf(reader(), "DOCS       ");
  ASSERT_GE(docs, 2u);
  FileRef dir;
  ASSERT_EQ(reader().FatOpenDirByCluster(dir, docs, kIoNone), kFsOk);
  const auto& h = *static_cast<FatHandle*>(dir.handle);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.entry.entry), 11), "DOCS       ");
  EXPECT_EQ(h.parent.cluster, 0);
  EXPECT_EQ(dir.requestedViewType, kFatViewDirectory);

  // The editor on the entry of docs in the root.
  FileRef editor;
  ASSERT_TRUE(reader().FatNavOpenDirAtEntry(editor, h, -1));
  EXPECT_EQ(reader().HandleTypeFlags(editor.handle), 0) << "a directory";
  uint8_t entry[32];
  const int64_t at = editor.editorPosition * kSector + editor.editorField;
  ASSERT_EQ(FileRefReadData(editor, 32, entry, at, ReadOptions{}, 0).status, kFsOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), 11), "DOCS       ");
  FileRefClose(editor);
  FileRefClose(dir);

  // Cluster 0 is the root.
  ASSERT_EQ(reader().FatOpenDirByCluster(dir, 0, kIoNone), kFsOk);
  EXPECT_EQ(reader().GetExtentList(dir.handle), nullptr);
  FileRefClose(dir);
}

class NavOfAChangedDotEntry : public NavTest {
 protected:
  // docs' first cluster starts at sector 98 + 2 × (cluster - 2); the fixture
  // has docs at cluster 5.
  NavOfAChangedDotEntry() : NavTest((98 + 2 * (5 - 2)) * kSector) {}
};

TEST_F(NavOfAChangedDotEntry, ADirectoryWhoseDotEntryDoesNotFitGetsALostName) {
  ASSERT_EQ(ClusterOf(reader(), "DOCS       "), 5u);
  FileRef dir;
  ASSERT_EQ(reader().FatOpenDirByCluster(dir, 5, kIoNone), kFsOk);
  const auto& h = *static_cast<FatHandle*>(dir.handle);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.entry.entry), 11), "$FR00000005");
  EXPECT_TRUE(h.entry.entry[fat_entry::kAttributes] & kFatAttrDirectory);
  FileRefClose(dir);
}

}  // namespace
}  // namespace zova
