#include "fs/ntfs/editor/ui/ntfs_dir_view.h"

#include <gtest/gtest.h>

#include "device/write_paths.h"
#include "fs/ntfs/editor/ui/ntfs_list_view.h"
#include "fs/ntfs/editor/ui/ntfs_view_test_support.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "fs/ntfs/ntfs_test_index.h"

namespace zova {
namespace {

constexpr uint16_t kKeyCtrlEnter = 0x1C04;
constexpr int64_t kFreeArea = 7 << 20;  // bytes the file system does not use

class NtfsDirViewTest : public test::NtfsViewTest {
 protected:
  NtfsDirView* Root(FsReader* nav = nullptr) {
    FileRef& ref = Stream(5, kNtfsAttrIndexAllocation, kNtfsNameI30, reader->indexRecordSize, 18);
    return static_cast<NtfsDirView*>(screen.Show(ref, 0, nav));
  }
  // Bytes over the free area, as pending changes; its first block.
  int64_t Put(const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(DevWriteVirtual(device(), bytes.data(), uint32_t(bytes.size()), 0, 0, kFreeArea), kDevOk);
    return kFreeArea / 512;
  }
  void Down(int n) {
    for (int i = 0; i < n; ++i) screen.Key(kKeyDown);
  }
};

TEST_F(NtfsDirViewTest, AnIndexBlockShowsItsEntriesUnderTheColumnHeader) {
  Root();
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[0].substr(0, 16), " MFT No  Name   ") << "the tabs of the header are blank cells";
  EXPECT_EQ(rows[2].substr(0, 47), "rec.size: 8 sectors, vcn: 0, Dir MFT Num: 5 (5)");
  EXPECT_EQ(rows[3].substr(0, 61), "      4  $AttrDef                 2560 ----- -------------SH-");
  EXPECT_NE(Find(rows, "     64  docs                    [dir] ---D- ----------A----- 2024-03-15"), -1);
  EXPECT_NE(Find(rows, "     71  hardlink-to....txt         68"), -1) << "names keep their extension";
}

TEST_F(NtfsDirViewTest, EnterOpensEntriesAndGoesUp) {
  test::RecordingReader nav(&device());
  NtfsDirView* view = Root(&nav);
  EXPECT_EQ(view->StatusHint(), 1857u);
  screen.Key(kKeyEnter);
  ASSERT_EQ(nav.commands.size(), 1u);
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kUpper);
  EXPECT_EQ(nav.request.value, nullptr);
  screen.Key(kKeyCtrlEnter);
  ASSERT_EQ(nav.commands.back(), 5185) << "the record that owns the node";
  EXPECT_EQ(nav.offsetRequest.offset, 0);

  const int row = Find(Rows(), "fragmented.bin") - 2;
  ASSERT_GT(row, 0);
  Down(row);
  EXPECT_TRUE(view->entryValid);
  EXPECT_EQ(view->StatusHint(), 1841u);
  screen.Key(kKeyEnter);
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kEntry);
  EXPECT_EQ(nav.value[0], 76) << "the entry copy names its file";
  screen.Key(kKeyCtrlEnter);
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kEntryRecord);
  screen.Key(kKeyUp);  // frag
  EXPECT_EQ(view->StatusHint(), 1842u);
}

TEST_F(NtfsDirViewTest, ASmallDirectoryLivesInItsRoot) {
  FileRef& ref = Stream(64, kNtfsAttrIndexRoot, kNtfsNameI30, reader->indexRecordSize, 18);  // docs
  NtfsDirView* view = static_cast<NtfsDirView*>(screen.Show(ref, 0));
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[2].substr(0, 6), " [..] ");
  EXPECT_NE(rows[3].find("nested"), std::string::npos);
  EXPECT_NE(rows[4].find("report-2024.md"), std::string::npos);
  EXPECT_EQ(rows[5].substr(0, 29), "        [End of entries mark]");
  EXPECT_EQ(view->currentBlock.status, 0) << "no update sequence applied to a value";
}

TEST_F(NtfsDirViewTest, AnIndxRecordOnTheDevice) {
  test::RecordingReader nav(&device());
  const int64_t block = Put(test::SynBlock(3, {test::SynEntry{}}));
  FileRef& ref = Device(18);
  NtfsDirView* view = static_cast<NtfsDirView*>(screen.Show(ref, block, &nav));
  EXPECT_EQ(view->BlockLength(ReadOptions{}, block), 4096);
  EXPECT_EQ(view->NextBlock(block), block + 8) << "the next step is past the whole record";
  EXPECT_EQ(view->PreviousBlock(block + 5), block) << "a sector inside it belongs to it";
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[2].substr(0, 29), "rec.size: 8 sectors, vcn: 3  ") << "no entry names the directory";
  EXPECT_EQ(rows[3].substr(0, 29), "        [End of entries mark]");
  EXPECT_EQ(view->currentBlock.status, 0);
  screen.Key(kKeyEnter);
  EXPECT_TRUE(nav.commands.empty()) << "only the first block leads up";
  EXPECT_EQ(view->StatusHint(), 0u);
  Down(1);
  EXPECT_FALSE(view->entryValid) << "the end mark opens nothing";

  std::vector<test::SynEntry> entries;
  for (char16_t c = u'a'; c < u'h'; ++c) entries.push_back(test::SynEntry{std::u16string(24, c) + u".txt"});
  entries.push_back(test::SynEntry{});
  std::vector<uint8_t> torn = test::SynBlock(3, entries);
  torn[510] ^= 0xFF;  // inside the entries
  Put(torn);
  ASSERT_TRUE(EditorViewRefreshBlock(view));
  EXPECT_EQ(view->currentBlock.status, int32_t(kFsDamaged)) << "the update sequence does not hold";
  EXPECT_NE(Find(Rows(), "aaaaaaaaaaa....txt"), -1) << "and the entries are still shown";
}

std::vector<uint8_t> ListEntry(uint32_t type, uint16_t id, uint32_t record) {
  std::vector<uint8_t> e(32, 0);
  StoreLe32(e.data(), type);
  StoreLe16(e.data() + 4, 32);
  e[7] = 26;
  StoreLe32(e.data() + 16, record);
  StoreLe16(e.data() + 22, 1);
  StoreLe16(e.data() + 24, id);
  return e;
}

TEST_F(NtfsDirViewTest, TheAttributeListViewOpensTheAttributesItNames) {
  std::vector<uint8_t> list = ListEntry(0x10, 0, 90);
  for (const auto& more : {ListEntry(0x30, 3, 90), ListEntry(0x80, 2, 91)}) list.insert(list.end(), more.begin(), more.end());
  list.resize(512, 0);
  test::RecordingReader nav(&device());
  FileRef& ref = Device(19);
  EditorView* view = screen.Show(ref, Put(list), &nav);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[1].substr(0, 40), "[    0] 0x10   $STANDARD_INFORMATION: 90");
  EXPECT_EQ(rows[3].substr(0, 40), "[    2] 0x80                   $DATA: 91");
  EXPECT_EQ(view->UnitsInBlock(view->currentBlock), 3) << "the zeros after the list end it";
  Down(2);
  screen.Key(kKeyEnter);
  ASSERT_EQ(nav.commands.size(), 1u);
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kListed);
  EXPECT_EQ(nav.request.mftNumber, 91);
  EXPECT_EQ(nav.request.attrId, 2);
}

}  // namespace
}  // namespace zova
