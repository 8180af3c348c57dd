// The NTFS write tools run through the opened volume, as the panels run
// them: the folder and items of the file panel resolved to records, the run
// held in the device's changes, the view listed again afterwards; checked on
// the image after Apply with ntfs-3g's ntfsfix and The Sleuth Kit.
#include "fs/ntfs/ntfs_volume_tools.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/message_ids.h"
#include "device/change_levels.h"
#include "device/write_paths.h"
#include "fs/ntfs/ntfs_test_write.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "base/endian.h"
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/navigator.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::ScriptedQuestions;
using test::WriteVolume;

// Each test gets its own unpacked image, a volume opened on it and a fake list panel, then calls
// Run as a panel would. What the tools ask is answered from q, and what they told the desktop is
// read from views. On-disk checks come after ApplyAndRelease, because until then a run exists only
// among the device's pending changes.
class NtfsVolumeToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NTFS_TOOLS();
    v.Unpack(test::kNtfsImage);
    // Taken before Attach, so the tests that must leave the volume alone can compare every byte at
    // the end.
    before = v.Bytes();
    ASSERT_TRUE(v.Attach());
    Open();
  }
  // Some tests have already called Close by now. A second call does nothing, since every step of
  // it accepts an empty state.
  void TearDown() override { Close(); }

  // The volume and its file panel listing the root, as after opening it.
  void Open() {
    volume = std::make_unique<NtfsVolume>(v.reader());
    // The navigator holds a bare pointer to the volume, so Close has to clear it before the volume
    // is destroyed.
    v.reader().Navigator().volume = volume.get();
    VolumeEnsureExtraRoot(*volume);
    list = std::make_unique<test::FakePanel>(*volume, kPanelKindFileList);
    views.panels = {list.get()};
    ASSERT_TRUE(VolumeOpenNode(*volume, kVfsRootNode, 0));
    // The tools take their folder from this cursor, not from an argument. Seeking it to another
    // node is how a test opens a folder in the panel.
    ASSERT_TRUE(volume->VolumeCursorSeek(*list->listingCursor, kVfsRootNode, true));
    // Without this flag the panel counts as listing no folder, and the write tools refuse to run.
    list->cursorPositioned = true;
  }
  // Goes from the users to the used: the views forget the panel, the panel goes, then the volume.
  // The test on volume also keeps a second call from asking v for a reader after Detach.
  void Close() {
    views.panels.clear();
    list.reset();
    if (volume) v.reader().Navigator().volume = nullptr;
    volume.reset();
  }
  // Applied as the user applies the device's changes, then let go of for
  // the outside tools.
  void ApplyAndRelease() {
    EXPECT_TRUE(v.Pending()) << "the run is held in the device's changes";
    if (v.Pending()) {
      EXPECT_TRUE(v.Apply());
    }
    // The volume works on the attached reader, so it has to go before Detach.
    Close();
    v.Detach();
  }
  bool Run(uint16_t command) { return volume->VolumePanelCommand(nullptr, true, command, list.get(), nullptr); }

  // The items a folder (the root) lists now, by name; read from the index
  // entries alone, as the panel reads them, unless deep.
  std::map<std::u16string, VfsItemId> RootItems(int32_t node = kVfsRootNode, bool deep = true) {
    // A name found both as an entry and as a child node ends up with the node's id, because
    // children are added last. Tests that take .node of a folder to open it need that id. Items
    // whose details can't be read are left out.
    std::map<std::u16string, VfsItemId> out;
    // Opens the node again, so a folder that the refresh marked as not loaded is listed from the
    // present index.
    VolumeOpenNode(*volume, node, 0);
    auto add = [&](VfsItemId id) {
      VfsEntryRecord r;
      FsStatus s = kFsOk;
      if (volume->VolumeReadItemDetails(id, r, s, kVfsReadComplete, deep, 0)) out[r.name] = id;
    };
    const VfsNodeRow& row = volume->Row(node);
    for (int32_t e = 0; e < row.entries.Count(); ++e) add({node, e});
    for (int32_t i = 0; i < row.children.Count(); ++i)
      if (row.children.At(i) > kVfsRootNode) add({row.children.At(i), kVfsNodeItem});
    return out;
  }
  void ExpectClean() {
    std::string report;
    EXPECT_TRUE(v.FsckClean(&report)) << report;
  }

  // Members are destroyed from the bottom up: the panel before the volume it points to, and the
  // volume before v with its device and reader. Keep that order when adding one.
  WriteVolume v;
  ScriptedQuestions q;
  test::RecordingViews views;
  std::unique_ptr<NtfsVolume> volume;
  std::unique_ptr<test::FakePanel> list;
  std::vector<uint8_t> before;
};

TEST_F(NtfsVolumeToolsTest, CreateDirectoryInTheListedFolderAndListItAgain) {
  ASSERT_EQ(RootItems().count(u"NEWDIR"), 0u);
  q.name = u"NEWDIR";
  EXPECT_TRUE(Run(kCmdNtfsCreateDirectory));
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(q.shown.empty()) << "asked or told " << q.shown.front();
  EXPECT_EQ(RootItems().count(u"NEWDIR"), 1u) << "the folder is listed again from its changed index";
  // 535 is kNoticeToolChanged, which is local to the tools' source file and can't be named here.
  EXPECT_TRUE(std::count(views.notices.begin(), views.notices.end(), 535)) << "the desktop is told";
  ApplyAndRelease();
  ExpectClean();
  EXPECT_EQ(v.CountListed("NEWDIR"), 1);
  const auto fls = v.Fls();
  EXPECT_TRUE(std::any_of(fls.begin(), fls.end(), [](const auto& l) { return l.path == "NEWDIR" && l.directory; }));
}

TEST_F(NtfsVolumeToolsTest, CopyFileIntoTheListedFolder) {
  // Too large for a FILE record, so the copy has to take clusters and write a run list.
  std::vector<uint8_t> data(70000);
  // With i * 7 alone the bytes would repeat every 256; i / 251 shifts them. Byte 0 is 0 and byte
  // 256 is 1, so neighbouring blocks differ and a misplaced one changes the MD5.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 251);
  v.folder().WriteBytes("copied.bin", data);
  q.source = u"T:\\copied.bin";
  EXPECT_TRUE(Run(kCmdNtfsCopyFileIn));
  EXPECT_EQ(RootItems().count(u"copied.bin"), 1u);
  ApplyAndRelease();
  ExpectClean();
  EXPECT_EQ(v.CountListed("copied.bin"), 1);
  EXPECT_EQ(v.IcatMd5(v.Address("copied.bin")), test::Md5Of(data));
}

TEST_F(NtfsVolumeToolsTest, DeleteTheCurrentItemByTheNameItIsListedUnder) {
  const auto items = RootItems();
  ASSERT_EQ(items.count(u"hardlink-to-readme.txt"), 1u);
  // With a current item, NtfsDeleteItems takes that one and does not look at the marks.
  list->currentState = kPanelItemCurrent;
  list->currentItem = items.at(u"hardlink-to-readme.txt");
  const std::string readme = v.IcatMd5(v.Address("README.TXT"));
  EXPECT_TRUE(Run(kCmdNtfsRemove));
  ASSERT_EQ(q.shown, (std::vector<uint16_t>{kMsgDeleteAsk}));
  // Both names lead to one MFT record, so the question must show the name the item was picked by.
  // The delete item carries parent and name along with the record for this reason.
  EXPECT_EQ(q.texts.front().line, u"hardlink-to-readme.txt");
  const auto after = RootItems();
  EXPECT_EQ(after.count(u"hardlink-to-readme.txt"), 0u);
  EXPECT_EQ(after.count(u"README.TXT"), 1u);
  ApplyAndRelease();
  ExpectClean();
  EXPECT_EQ(v.CountListed("hardlink-to-readme.txt"), 0);
  EXPECT_EQ(v.IcatMd5(v.Address("README.TXT")), readme) << "the other link keeps the data";
}

TEST_F(NtfsVolumeToolsTest, MarkedItemsWithOneRefusedDeleteNothing) {
  const auto items = RootItems();
  const auto system = RootItems(kVfsMetaDataNode);
  ASSERT_TRUE(items.count(u"README.TXT") && system.count(u"$MFT"));
  list->currentState = kPanelNothingCurrent;
  // README.TXT stands first, so a delete that worked item by item would have removed it before
  // meeting $MFT.
  list->rows = {items.at(u"README.TXT"), system.at(u"$MFT")};
  for (const VfsItemId id : list->rows) VfsSelectItem(*volume, id, VfsMarkMode::Mark);
  EXPECT_FALSE(Run(kCmdNtfsRemove));
  // The message shows that $MFT was resolved to a record and refused by the delete command. A
  // refusal inside NtfsDeleteItems would give an empty list and no message.
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgCannotDeleteMft}));
  EXPECT_FALSE(v.Pending());
  // ApplyAndRelease expects pending changes, and here there must be none, so the volume is closed
  // and detached directly.
  Close();
  v.Detach();
  EXPECT_TRUE(v.Bytes() == before);
}

TEST_F(NtfsVolumeToolsTest, MarkedItemsAreDeletedTogether) {
  const auto items = RootItems();
  list->currentState = kPanelNothingCurrent;
  // The unmarked item sits among the marked ones to show that the walk over the rows picks by
  // mark.
  list->rows = {items.at(u"empty.txt"), items.at(u"README.TXT"), items.at(u"fragmented.bin")};
  VfsSelectItem(*volume, items.at(u"empty.txt"), VfsMarkMode::Mark);
  VfsSelectItem(*volume, items.at(u"fragmented.bin"), VfsMarkMode::Mark);
  EXPECT_TRUE(Run(kCmdNtfsRemove));
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgDeleteAsk})) << "one question for both";
  const auto after = RootItems();
  EXPECT_EQ(after.count(u"empty.txt") + after.count(u"fragmented.bin"), 0u);
  EXPECT_EQ(after.count(u"README.TXT"), 1u) << "an item not marked stays";
  ApplyAndRelease();
  ExpectClean();
  EXPECT_EQ(v.CountListed("empty.txt") + v.CountListed("fragmented.bin"), 0);
  EXPECT_EQ(v.CountListed("README.TXT"), 1);
}

TEST_F(NtfsVolumeToolsTest, RepairTheListedFolderKeepsItsNames) {
  // Read from the image by the outside tool, once before the run and once after Apply. A multiset
  // is used so that a doubled name shows up as well as a lost one.
  const auto names = [&] {
    std::multiset<std::string> out;
    for (const auto& l : v.Fls())
      if (!l.deleted && l.path.rfind("compressed/", 0) == 0) out.insert(l.path);
    return out;
  };
  const std::multiset<std::string> was = names();
  // Two empty sets would compare equal at the end and prove nothing.
  ASSERT_FALSE(was.empty());
  const int32_t node = RootItems().at(u"compressed").node;
  ASSERT_TRUE(volume->VolumeCursorSeek(*list->listingCursor, node, true));
  EXPECT_TRUE(Run(kCmdNtfsRepairDirectory));
  EXPECT_EQ(q.shown, (std::vector<uint16_t>{kMsgRepairAsk}));
  const std::u16string path = q.texts.front().line;
  // Compares from the last backslash on, that separator included; what the path has before it is
  // left open.
  EXPECT_EQ(path.substr(path.find_last_of(u'\\')), u"\\compressed") << "asked with the folder's path";
  ApplyAndRelease();
  ExpectClean();
  EXPECT_EQ(names(), was);
}

TEST_F(NtfsVolumeToolsTest, ToolsRefusedInSearchResultsAndWithoutAListedFolder) {
  list->searchMode = true;
  q.name = u"NEWDIR";
  EXPECT_FALSE(Run(kCmdNtfsCreateDirectory));
  // Search mode is taken back first, so the second refusal can come only from the missing folder.
  list->searchMode = false;
  list->cursorPositioned = false;
  EXPECT_FALSE(Run(kCmdNtfsCreateDirectory));
  // The check on panel and folder comes before the tool starts, so the user is not even asked for
  // a name.
  EXPECT_TRUE(q.dialogs.empty());
  EXPECT_FALSE(v.Pending());
}

// Every name of a folder, with whether it is a folder.
std::map<std::u16string, bool> Names(const std::map<std::u16string, VfsItemId>& items) {
  // Ids are left out because they can hold an entry's position, which moves when the index
  // changes. Two listings can be compared by name and kind only.
  std::map<std::u16string, bool> out;
  for (const auto& [name, id] : items) out[name] = VfsItemIsNode(id);
  return out;
}

TEST_F(NtfsVolumeToolsTest, UndoingTheRunReadsTheVolumeAsBefore) {
  const std::map<std::u16string, bool> was = Names(RootItems(kVfsRootNode, false));
  q.name = u"NEWDIR";
  ASSERT_TRUE(Run(kCmdNtfsCreateDirectory));
  std::map<std::u16string, bool> with = was;
  with[u"NEWDIR"] = true;
  EXPECT_EQ(Names(RootItems(kVfsRootNode, false)), with) << "the folders behind the new entry moved in the index";
  DevUndoRedoStep(v.device(), true);
  // The shell's notice reaches the tree panel and the list panel alike.
  volume->VolumeDeviceChanged(nullptr);
  volume->VolumeDeviceChanged(list.get());
  // The run sent the first notice and the undo the second. The second VolumeDeviceChanged call
  // finds the tree already up to date and must not send a third.
  EXPECT_EQ(std::count(views.notices.begin(), views.notices.end(), 535), 2) << "one run, one refresh";
  EXPECT_EQ(Names(RootItems(kVfsRootNode, false)), was)
      << "the listing on screen is made again after the undo, each folder by its entry's place in the index now";
  // The tools run on the volume as it reads now: the name is free again.
  q.shown.clear();
  EXPECT_TRUE(Run(kCmdNtfsCreateDirectory));
  EXPECT_TRUE(q.shown.empty()) << "asked or told " << q.shown.front();
  ApplyAndRelease();
  ExpectClean();
  EXPECT_EQ(v.CountListed("NEWDIR"), 1);
}

TEST_F(NtfsVolumeToolsTest, DiscardingTheRunListsTheOpenFolderAgain) {
  const int32_t node = RootItems().at(u"compressed").node;
  ASSERT_TRUE(volume->VolumeCursorSeek(*list->listingCursor, node, true));
  q.name = u"INNER";
  ASSERT_TRUE(Run(kCmdNtfsCreateDirectory));
  ASSERT_EQ(RootItems(node).count(u"INNER"), 1u);
  // A device notice with no change behind it must not lose what the run added.
  volume->VolumeDeviceChanged(list.get());
  EXPECT_EQ(RootItems(node).count(u"INNER"), 1u) << "nothing changed since the run";
  DevChangesModified(v.device());  // the Discard answer of the changes question
  volume->VolumeDeviceChanged(list.get());
  EXPECT_EQ(RootItems(node).count(u"INNER"), 0u);
  // The plain view keeps its node numbers through a refresh, so the number taken before the run
  // still names the folder.
  EXPECT_EQ(list->listed, node) << "the panel lists the same folder";
  Close();
  v.Detach();
  EXPECT_TRUE(v.Bytes() == before);
}

// After a run the tree shows the root and the list its folder again.
TEST_F(NtfsVolumeToolsTest, AfterARunTheTreeShowsTheRootAndTheListItsFolder) {
  test::FakePanel tree(*volume, kPanelKindDirTree);
  views.panels = {list.get(), &tree};
  const int32_t node = RootItems().at(u"compressed").node;
  ASSERT_TRUE(volume->VolumeCursorSeek(*list->listingCursor, node, true));
  // Both panels start inside the folder, so the tree has to be moved to the root for the check to
  // hold.
  tree.listed = list->listed = node;
  q.name = u"ONE";
  ASSERT_TRUE(Run(kCmdNtfsCreateDirectory));
  EXPECT_EQ(tree.listed, kVfsRootNode);
  EXPECT_EQ(list->listed, node);
}

// An assembled tree goes back to the plain listing, whose nodes are new:
// both panels show the root.
TEST_F(NtfsVolumeToolsTest, AfterARunInAnAssembledTreeBothPanelsShowTheRoot) {
  test::FakePanel tree(*volume, kPanelKindDirTree);
  views.panels = {list.get(), &tree};
  ASSERT_TRUE(volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  ASSERT_FALSE(volume->PlainView());
  // This number belongs to the assembled tree. The refresh clears that tree and falls back to the
  // root, which is why both panels end there.
  const int32_t node = RootItems().at(u"compressed").node;
  ASSERT_TRUE(volume->VolumeCursorSeek(*list->listingCursor, node, true));
  tree.listed = list->listed = node;
  q.name = u"TWO";
  ASSERT_TRUE(Run(kCmdNtfsCreateDirectory));
  EXPECT_TRUE(volume->PlainView());
  EXPECT_EQ(tree.listed, kVfsRootNode);
  EXPECT_EQ(list->listed, kVfsRootNode);
  views.panels = {list.get()};
  // The folder is looked up anew by name, since the old number died with the assembled tree.
  EXPECT_EQ(RootItems(RootItems().at(u"compressed").node).count(u"TWO"), 1u);
}

// The records the walk found for one file gather under a node keyed by it;
// the list is made from them. A gathered node as the walk leaves one for
// the records of README.TXT.
TEST_F(NtfsVolumeToolsTest, CreateAttributeListFromTheRecordsOfAGatheredFile) {
  // stoul stops at the first character that is no digit, so an address written 64-128-1 gives
  // record 64.
  const uint32_t readme = uint32_t(std::stoul(v.Address("README.TXT")));
  q.savePath = u"T:\\ATTRLIST.BIN";
  const auto saved = v.folder() / "ATTRLIST.BIN";
  EXPECT_FALSE(Run(kCmdNtfsCreateAttrList)) << "the plain view holds no gathered files";
  ASSERT_TRUE(volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  NtfsPlacement p;
  p.parentRecord = int32_t(readme);
  // The tool accepts a node only when its second key has the kNtfsGatheredKey bit.
  p.parentKey2 = kNtfsGatheredKey | 1;
  p.record = int32_t(readme);
  // Only entries whose word has this source code are collected, and their value is taken as the
  // MFT record number.
  p.word = kNtfsSourceMft;
  p.value = int32_t(readme);
  int32_t node = -1;
  ASSERT_GE(NtfsAddFileEntry(*volume, node, p), 0);
  ASSERT_TRUE(volume->InRange(node));
  ASSERT_TRUE(volume->VolumeCursorSeek(*list->listingCursor, kVfsRootNode, true));
  EXPECT_FALSE(Run(kCmdNtfsCreateAttrList)) << "a folder is no gathered file";
  ASSERT_TRUE(volume->VolumeCursorSeek(*list->listingCursor, node, true));
  list->searchMode = true;
  EXPECT_FALSE(Run(kCmdNtfsCreateAttrList)) << "not from search results";
  list->searchMode = false;
  // Checked after all three refusals and before the run that succeeds, so none of them can have
  // left a file.
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_TRUE(Run(kCmdNtfsCreateAttrList));
  EXPECT_TRUE(q.shown.empty());
  const std::vector<uint8_t> bytes = test::ReadBytes(saved);
  ASSERT_GE(bytes.size(), 3u * 32u) << "$STANDARD_INFORMATION, $FILE_NAME, $DATA at least";
  constexpr size_t kLengthAt = 4, kRecordAt = 16;
  uint32_t type = 0;
  for (size_t at = 0; at + 32 <= bytes.size(); at += LoadLe16(bytes.data() + at + kLengthAt)) {
    // The loop steps by this length, so a value of 0 would keep it in place forever; the assert
    // ends the test first.
    ASSERT_GE(LoadLe16(bytes.data() + at + kLengthAt), 32u);
    EXPECT_GE(LoadLe32(bytes.data() + at), type) << "sorted by type";
    type = LoadLe32(bytes.data() + at);
    // The low four bytes of the 8-byte file reference, enough to compare the record number without
    // its sequence.
    EXPECT_EQ(LoadLe32(bytes.data() + at + kRecordAt), readme);
  }
  EXPECT_EQ(LoadLe32(bytes.data()), uint32_t(kNtfsAttrStandardInfo));
  EXPECT_FALSE(v.Pending()) << "nothing is written to the volume";
}

}  // namespace
}  // namespace zova
