/*
 * Drives the MFT record view by key presses over a test image and compares the screen rows, the
 * cursor state and the requests sent to the navigation. Most tests open $MFT's data with one
 * record per block; two open the whole device, where blocks are sectors and the view must find the
 * records itself. Screen row 0 is the title, so row r of the view is rows[r + 1].
 */
#include "fs/ntfs/editor/ui/mft_record_view.h"

#include <gtest/gtest.h>

#include "device/write_paths.h"
#include "editor/editor_state.h"
#include "fs/ntfs/editor/ui/ntfs_view_test_support.h"
#include "fs/ntfs/ntfs_nav_request.h"

namespace zova {
namespace {

constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeySpace = 0x3900;
// The $MFT starts at byte 16384 and its records take 1024 bytes each, so record 71 lies at byte
// 89088, which is sector 174.
constexpr int64_t kRecord71At = 16384 + 71 * 1024;  // README.TXT on the device

class MftRecordViewTest : public test::NtfsViewTest {
 protected:
  // $MFT's records through the reader, one per block.
  MftRecordView* Records(int64_t record, FsReader* nav = nullptr) {
    // Record 0 is the $MFT itself, and its data opened with the record size as block size makes
    // block numbers equal record numbers.
    FileRef& ref = Stream(0, kNtfsAttrData, {}, reader->mftRecordSize, 17);
    view = static_cast<MftRecordView*>(screen.Show(ref, record, nav));
    return view;
  }
  // A newly shown record has the cursor on the header, so n presses reach attribute n while
  // nothing above is expanded.
  void Down(int n) {
    for (int i = 0; i < n; ++i) screen.Key(kKeyDown);
  }
  MftRecordView* view = nullptr;
};

// README.TXT, as the record navigation would show it: its record among
// the MFT's, the fixups applied before anything is shown.
TEST_F(MftRecordViewTest, ARecordShowsItsAttributesAndOneElementExpands) {
  Records(71);
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[1].substr(0, 31), " /   2 sectors/ MFT No: 71 (1) ");
  EXPECT_NE(rows[3].find("$FILE_NAME: hardlink-to-readme.txt"), std::string::npos) << rows[3];
  EXPECT_NE(rows[6].find("$DATA: size:68"), std::string::npos) << rows[6];
  EXPECT_EQ(rows[7].substr(0, 28), "    [End of attributes mark]");
  EXPECT_EQ(view->currentBlock.rangeEnd, 584) << "the record's used size ends the object";

  // From the header to the second attribute, the first $FILE_NAME.
  Down(2);
  screen.Key(kKeySpace);
  rows = Rows();
  EXPECT_NE(rows[4].find("FileName: hardlink-to-readme.txt"), std::string::npos) << rows[4];
  EXPECT_NE(rows[5].find("Directory: 5 (5)"), std::string::npos) << rows[5];
  EXPECT_NE(rows[12].find("Attributes: --------------------------A-----"), std::string::npos) << rows[12];
  // The 11 detail lines fill rows 4 to 14.
  EXPECT_NE(rows[15].find("$FILE_NAME: README.TXT"), std::string::npos) << "the next attribute below the details";

  screen.Key(kKeyPgDn);
  ASSERT_NE(view->currentBlock.number, 71);
  EXPECT_EQ(view->UnitsInBlock(view->currentBlock), 6) << "another record shows no expansion";
  screen.Key(kKeyPgUp);
  screen.Key(0x4700);  // Home
  ASSERT_EQ(view->currentBlock.number, 71);
  // 7 rows of the collapsed record and 11 details.
  EXPECT_EQ(view->UnitsInBlock(view->currentBlock), 18) << "and the expansion is back with its record";

  Down(3);  // the "Directory" line
  screen.Key(kKeySpace);
  // A block of -1 means that nothing is expanded.
  EXPECT_EQ(view->expansion.block, -1) << "Space inside the expansion collapses it";
  EXPECT_EQ(view->cursorRow, 2) << "onto the element's own line";
}

TEST_F(MftRecordViewTest, SpaceShowsTheRunsOfANonResidentAttributeAndNothingOfAnEmptyOne) {
  Records(76);  // fragmented.bin
  Down(4);
  EXPECT_EQ(view->cursorKind, MftKind::kNonResident);
  // The expand bit alone, without the number that stands for opening the attribute.
  EXPECT_EQ(view->StatusHint(), 0x40000u) << "without a navigation Enter opens nothing";
  screen.Key(kKeySpace);
  const std::vector<std::string> rows = Rows();
  const int runs = Find(rows, "         +0:          4 cluster(s) @        444");
  ASSERT_GT(runs, 0);
  EXPECT_EQ(Find(rows, "data size: 32868"), runs - 2);
  // The first run covers 4 clusters, so the second starts at +4 within the file while its place on
  // the volume jumps from 447 to 450.
  EXPECT_EQ(Find(rows, "         +4:          5 cluster(s) @        450"), runs + 1);
  EXPECT_EQ(Find(rows, "         [end of list]"), runs + 2);

  Records(74);  // empty.txt: its $DATA holds nothing
  Down(4);
  EXPECT_FALSE(view->expandable);
  screen.Key(kKeySpace);
  // Space was pressed, but an attribute that cannot be expanded must not leave an expansion
  // behind.
  EXPECT_EQ(view->expansion.block, -1);
}

TEST_F(MftRecordViewTest, AResidentValueExpandsIntoLinesOfTheRecord) {
  Records(71);
  Down(5);
  screen.Key(kKeySpace);
  const std::vector<std::string> rows = Rows();
  const int first = Find(rows, "    01F0: ");
  ASSERT_GT(first, 0);
  // The letters "ol" lie at 1FEh and 1FFh, the two bytes the fixups replace.
  EXPECT_EQ(rows[size_t(first)].substr(68, 8), "Test vol") << "the stride's end as the fixups restored it";
  EXPECT_EQ(rows[size_t(first)].substr(13, 24), std::string(24, ' ')) << "the value starts at 1F8h";
  // The 68 bytes end before 23Ch, so the last line is 0230, four below the first.
  EXPECT_EQ(rows[size_t(first) + 4].substr(4, 5), "0230:");
}

TEST_F(MftRecordViewTest, OnTheWholeDeviceARecordIsAsLongAsItsUpdateSequenceSays) {
  FileRef& ref = Device(17);
  // Block numbers on the device are sectors, hence the division by 512.
  view = static_cast<MftRecordView*>(screen.Show(ref, kRecord71At / 512));
  EXPECT_EQ(view->BlockLength(ReadOptions{}, kRecord71At / 512), 1024);
  EXPECT_EQ(view->BlockLength(ReadOptions{}, 0), 1024) << "no record there: a sector, at least 1 KiB";
  EXPECT_EQ(Rows()[1].substr(0, 31), " /   2 sectors/ MFT No: 71 (1) ");
  EXPECT_EQ(view->currentBlock.status, 0);

  const uint8_t torn = 0x55;  // a stride end that no longer holds the sequence number
  // Byte 510 is the first of the two at the end of the record's first 512-byte stride, so one
  // changed byte is enough to break the match.
  ASSERT_EQ(DevWriteVirtual(device(), &torn, 1, 0, 0, kRecord71At + 510), kDevOk);
  // The block was loaded before the write and has to be read again to notice it.
  ASSERT_TRUE(EditorViewRefreshBlock(view));
  EXPECT_EQ(view->currentBlock.status, int32_t(kFsDamaged)) << "a record in use whose fixups fail";
  Rows();
  EXPECT_EQ(Attr(1, 3), EditorColors()[8]) << "drawn in the invalid colour";
  EXPECT_NE(Rows()[2].find("$STANDARD_INFORMATION"), std::string::npos) << "and still shown";
}

// Over the device's sectors the view steps from record to record: the
// second sector of a record is never shown as a record of its own.
TEST_F(MftRecordViewTest, OnTheWholeDeviceTheViewStepsOverWholeRecords) {
  FileRef& ref = Device(17);
  constexpr int64_t kAt = kRecord71At / 512;
  view = static_cast<MftRecordView*>(screen.Show(ref, kAt));
  EXPECT_EQ(view->NextBlock(kAt), kAt + 2);
  EXPECT_EQ(view->PreviousBlock(kAt + 2), kAt);
  // Stepping back from the middle of record 71 finds its own start, not record 70.
  EXPECT_EQ(view->PreviousBlock(kAt + 1), kAt) << "a record's second sector belongs to it";
  EXPECT_EQ(view->NextBlock(0), 1) << "no record at the boot sector: one sector on";
  for (const std::string& row : Rows()) EXPECT_EQ(row.find("MFT No: -1"), std::string::npos) << row;
  screen.Key(kKeyPgDn);
  // Records start on even sectors here: the table begins at sector 32 and each record takes 2.
  EXPECT_EQ(view->currentBlock.number % 2, kAt % 2) << "on a record's first sector";
  EXPECT_NE(Rows()[1].find("MFT No: 7"), std::string::npos) << Rows()[1];
  const int64_t after = view->currentBlock.number;
  EXPECT_EQ(after, kAt + 2);
  // Page Up may first move inside the record, so it is pressed until the block changes, at most
  // four times.
  for (int i = 0; i < 4 && view->currentBlock.number == after; ++i) screen.Key(kKeyPgUp);
  EXPECT_EQ(view->currentBlock.number, kAt) << "back at record 71's start";
  screen.Key(kKeyPgUp);
  EXPECT_EQ(view->currentBlock.number, kAt - 2) << "record 70";
}

TEST_F(MftRecordViewTest, ARecordNotInUseIsDimmed) {
  Records(80);  // deleted-file.txt
  EXPECT_FALSE(view->currentBlock.inObject);
  EXPECT_NE(Rows()[1].find("MFT No: 80"), std::string::npos);
  // Only the low half of the attribute, the text colour, is compared.
  EXPECT_EQ(Attr(1, 3) & 0x0F, EditorColors()[10] & 0x0F);
}

TEST_F(MftRecordViewTest, EnterHandsTheElementsLinkToTheNavigation) {
  // Stands in for the volume's reader and keeps the commands and the last request, so the test
  // sees what Enter sent without anything being opened.
  test::RecordingReader nav(&device());
  Records(71, &nav);
  EXPECT_EQ(view->StatusHint(), 0u) << "the navigation is not the object's reader";
  screen.Key(kKeyEnter);
  ASSERT_EQ(nav.commands, std::vector<int16_t>{13104});
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kRecordFile);
  EXPECT_EQ(*nav.request.block, 71);
  // The request also carries the record's byte position on the device, not just its number.
  EXPECT_EQ(nav.request.devicePosition, kRecord71At);

  Down(2);
  EXPECT_EQ(view->StatusHint(), 1854u | 0x40000u);
  screen.Key(kKeyEnter);
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kAttribute);
  EXPECT_EQ(nav.request.attrId, 4);
  screen.Key(kKeySpace);
  Down(1);  // "FileName"
  // On a detail line the hint offers only the expansion, although Enter still opens the attribute.
  EXPECT_EQ(view->StatusHint(), 0x40000u);
  screen.Key(kKeyEnter);
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kAttribute) << "the name opens the attribute";
  Down(1);  // "Directory"
  EXPECT_EQ(view->StatusHint(), 1842u);
  screen.Key(kKeyEnter);
  EXPECT_EQ(nav.request.mode, NtfsNavMode::kParent);
  // The low byte of the parent reference: record 5, the root folder.
  EXPECT_EQ(nav.value[0], 5) << "the $FILE_NAME value: its parent reference";
  // Byte 64 of the value is the name length in units, and "hardlink-to-readme.txt" has 22.
  EXPECT_EQ(nav.value[64], 22) << "and the name's length";
  // One command each for the header, the attribute, its name line and its directory line.
  EXPECT_EQ(nav.commands.size(), 4u);

  // Shown again without a navigation, so the count of commands must stay at 4.
  Records(71);
  screen.Key(kKeyEnter);
  EXPECT_EQ(nav.commands.size(), 4u) << "without a navigation Enter is not taken";
}

}  // namespace
}  // namespace zova
