/*
 * Runs the log writers against a real file on the test machine's T: drive and compares the text
 * read back. The fixture opens the file and sets up one item; a test then switches modes in
 * run_.log, sends events in the order a recovery would, and calls Text(), which closes the file.
 * The cases cover CSV and text layout, shared rows, escaping, merged error ranges, switched-off
 * actions and failing writes.
 */
#include "recovery/recovery_log.h"

#include <gtest/gtest.h>

#include "base/crc.h"
#include "recovery/recovery_test_support.h"

namespace zova {
namespace {

using test::DirItem;
using test::RecoveryMachine;
using test::TestVolume;

// A report file on T: and a run with one current item.
class RecoveryLogTest : public ::testing::Test {
 protected:
  explicit RecoveryLogTest() : machine_(volume_.Image()) {
    options_.createReport = 1;
    run_.options = &options_;
    run_.volume = &volume_;
    run_.log.listFile = uint16_t(DosExtendedOpen("T:\\log.txt", 2, 0x12, 0, DosLfnFlags, nullptr));
    run_.log.itemRows = run_.log.logActions = run_.log.logErrorPositions = run_.log.utf8Output = true;
    SetEntry(u"a.txt", 5);
  }
  // The record is cleared first, which ends the copied name with a zero and leaves the other three
  // times at 0, so they print as dashes.
  void SetEntry(const std::u16string& name, int64_t size) {
    run_.entry = ItemFileRecord{};
    std::copy(name.begin(), name.end(), run_.entry.name);
    run_.entry.size = size;
    run_.entry.attributes = 0x20;
    // In 100 ns steps since 1601 this is 2022-06-18 04:26:40, the value of kTime.
    run_.entry.modified = 133000000000000000;
  }
  // Closes the file before reading it and drops the handle, so anything logged afterwards goes
  // nowhere. Call it after the last event.
  std::string Text() {
    DosCloseHandle(run_.log.listFile);
    run_.log.listFile = kNoRecoveryFile;
    return machine_.ReadT("log.txt");
  }
  // The start event opens the item's row and the finish event adds the status and ends it.
  void FileFinished(int64_t size) {
    RecoveryLogWriteAction(run_, true, LogKind::kFileStart, nullptr, 0, 0, 0, 0);
    RecoveryLogWriteAction(run_, true, LogKind::kFileFinished, nullptr, 0, 0, size, 0);
  }

  // Has to stay above machine_, which the constructor builds from this volume's image.
  TestVolume volume_{DirItem(u"", {})};
  RecoveryMachine machine_;
  RecoveryOptions options_;
  RecoveryRun run_;
};

constexpr char kTime[] = "2022-06-18 04:26:40.000";
constexpr char kNoTime[] = "---------- --:--:--.---";

// The leading tab is the empty LOG column and the two tabs after the name enclose the empty ACTION
// column. 3610A686 is the CRC-32 of "hello".
TEST_F(RecoveryLogTest, CsvRowOfAFileWithBytesAndCrc) {
  run_.log.csvMode = true;
  run_.log.logBytes = true;
  run_.digests.crc32 = true;
  RecoveryCsvWriteHeader(run_);
  Crc32Begin(run_.digests.crcState);
  Crc32Step(run_.digests.crcState, "hello", 5);
  FileFinished(5);
  const std::string expected = std::string(
                                   "LOG\tCREATION TIME\tWRITE TIME\tACCESS TIME\tCHANGE TIME\tSIZE\tFLAGS\tPATH NAME\t"
                                   "ACTION\tSTATUS\tBYTES\tCRC-32\r\n") +
                               "\t" + kNoTime + "\t" + kTime + "\t" + kNoTime + "\t" + kNoTime +
                               "\t5\t-\ta.txt\t\tOK\t5\t3610A686\r\n";
  EXPECT_EQ(Text(), expected);
}

// Both actions fall into column 8 and are joined by " = ". The part's status ends that row, so the
// finish needs a second one: seven tabs lead to the path column, where the new name stands.
TEST_F(RecoveryLogTest, RenameAndSplitShareTheFilesRow) {
  run_.log.csvMode = true;
  run_.wide.name = u"b.txt";
  RecoveryLogWriteAction(run_, true, LogKind::kFileStart, nullptr, 0, 0, 0, 0);
  RecoveryLogWriteAction(run_, true, EventKind(7), u"b.txt", 0, 0, 0, kLogStatusAutoRename);
  RecoveryLogWriteAction(run_, true, LogKind::kPartFinished, u"b.txt.002", 0, 0, 100, 0);
  RecoveryLogWriteAction(run_, true, LogKind::kFileFinished, nullptr, 0, 0, 150, 0);
  const std::string item = std::string("\t") + kNoTime + "\t" + kTime + "\t" + kNoTime + "\t" + kNoTime + "\t5\t-\ta.txt";
  EXPECT_EQ(Text(), item + "\tRenamed > b.txt = Splitted > b.txt.002\tSPLIT 100\r\n" + "\t\t\t\t\t\t\tb.txt\t\tOK\r\n");
}

TEST_F(RecoveryLogTest, TextModeLinesUnderTheItem) {
  run_.log.logBytes = true;
  FileFinished(5);
  const std::string text = Text();
  // Two times of 23 characters and the two-blank separator: the creation time, which is unset, and
  // then the write time.
  EXPECT_EQ(text.substr(0, 23 * 2 + 2), std::string(kNoTime) + "  " + kTime);
  EXPECT_NE(text.find("a.txt\r\n  OK"), std::string::npos) << text;
  EXPECT_NE(text.find("Bytes: 5"), std::string::npos) << text;
}

TEST_F(RecoveryLogTest, ControlCharactersOfNamesCannotForgeRows) {
  for (const bool csv : {true, false}) {
    // Text() closed the file in the round before, and a fresh state also puts the column back to
    // 0.
    run_.log = RecoveryLogState{};
    run_.log.listFile = uint16_t(DosExtendedOpen("T:\\log.txt", 2, 0x12, 0, DosLfnFlags, nullptr));
    run_.log.itemRows = run_.log.logActions = run_.log.utf8Output = true;
    run_.log.csvMode = csv;
    SetEntry(u"a\nOK\tb\"\r\x1b.txt", 5);
    FileFinished(5);
    const std::string text = Text();
    // \x5f is an underscore: in CSV the quote, the carriage return and the escape character give
    // three in a row, while text mode keeps the quote.
    EXPECT_NE(text.find(csv ? "a_OK_b__\x5f.txt" : "a_OK_b\"__.txt"), std::string::npos) << text;
    // CSV has one line for the item and its status; text mode puts the status on a second line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), csv ? 1 : 2) << text;
  }
}

// The first error begins 512 bytes into its chunk and the second chunk ends at 8192, so the merged
// range has 8192 - 512 = 7680 bytes. The last two ranges touch at 13312 but stay apart, as their
// kind and status differ.
TEST_F(RecoveryLogTest, ConsecutiveErrorRangesMergeUntilACleanChunk) {
  RecoveryLogWriteAction(run_, true, LogKind::kFileStart, nullptr, 0, 0, 0, 0);
  RecoveryLogWriteAction(run_, true, LogKind::kDeviceError, nullptr, 512, 4096, 0, kLogStatusIgnore);
  RecoveryLogWriteAction(run_, true, LogKind::kDeviceError, nullptr, 0, 4096, 4096, kLogStatusIgnore);
  RecoveryLogWriteAction(run_, true, LogKind::kCleanChunk, nullptr, 4096, 4096, 8192, 23);
  RecoveryLogWriteAction(run_, true, LogKind::kDeviceError, nullptr, 0, 1024, 12288, 3);
  RecoveryLogWriteAction(run_, true, LogKind::kOtherError, nullptr, 0, 1024, 13312, kLogStatusIgnore);
  // Writes the range that is still pending; without it the last error would be absent from the
  // text.
  RecoveryLogFlushErrorPositions(run_);
  const std::string text = Text();
  EXPECT_NE(text.find("I/O error @512, bytes: 7680\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("I/O error @12288, bytes: 1024. File is hidden\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FS error @13312, bytes: 1024\r\n"), std::string::npos) << text;
}

// The rename, the open error and the completion line disappear, but the status of the item is
// still logged.
TEST_F(RecoveryLogTest, WithoutActionsOnlyRowsStatusesAndRanges) {
  run_.log.logActions = false;
  RecoveryLogWriteAction(run_, true, LogKind::kFileStart, nullptr, 0, 0, 0, 0);
  RecoveryLogWriteAction(run_, true, EventKind(7), u"b.txt", 0, 0, 0, kLogStatusAutoRename);
  RecoveryLogWriteAction(run_, true, LogKind::kOpenError, nullptr, 0, 0, -1, 1);
  RecoveryLogWriteAction(run_, true, LogKind::kFileFinished, nullptr, 0, 0, 5, 0);
  RecoveryLogWriteAction(run_, false, LogKind::kRunCompleted, nullptr, 0, 0, 0, 0);
  const std::string text = Text();
  EXPECT_EQ(text.find("Renamed"), std::string::npos) << text;
  EXPECT_EQ(text.find("Fail to open"), std::string::npos) << text;
  EXPECT_EQ(text.find("Completed"), std::string::npos) << text;
  EXPECT_NE(text.find("OK"), std::string::npos) << text;
}

TEST_F(RecoveryLogTest, AFailedWriteAsksAndTheRunCanStop) {
  test::ScriptedAsker asker;
  asker.Answer(kMsgChooseAction, {0});
  // The closed handle stays in run_.log on purpose, since kNoRecoveryFile would skip the write and
  // raise no question.
  DosCloseHandle(run_.log.listFile);  // writes now fail
  RecoveryEventPolicy policy;
  run_.eventPolicy = &policy;
  RecoveryLogTextLine(run_, TextPtr("x"), nullptr);
  EXPECT_EQ(asker.messages.front(), kMsgCouldNotWriteTo);
  EXPECT_FALSE(run_.aborted);  // OK goes on without the line
  // While the writes keep failing nobody is asked again.
  RecoveryLogTextLine(run_, TextPtr("y"), nullptr);
  RecoveryLogWriteAction(run_, false, LogKind::kRunCompleted, nullptr, 0, 0, 0, 0);
  // Three log calls, one question: the first failure sets writeFailing and no write succeeds to
  // clear it.
  EXPECT_EQ(asker.Count(kMsgCouldNotWriteTo), 1);
  EXPECT_FALSE(run_.aborted);
  run_.log.listFile = kNoRecoveryFile;
}

}  // namespace
}  // namespace zova
