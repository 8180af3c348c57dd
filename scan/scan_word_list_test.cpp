/*
 * Checks the log lines by round trip: lists are written to a text, read back, compared and in two
 * tests written again, where the second text has to equal the first. Further tests feed
 * hand-written lines, short, overlong or malformed, and check which words, items and alternatives
 * changed. Arrays are filled with a marker value before reading, so an untouched word can be told
 * from one set to zero.
 */
#include "scan/scan_word_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scan_log_test_support.h"

namespace zova {
namespace {

// Next has to come first, since the list reader starts from the line already in the buffer and
// uses the reader only for continuations. Words still 0xEEEEEEEE afterwards were not written.
std::vector<uint32_t> ReadWords(const std::string& text, const char* key, int32_t n) {
  LogLines lines(text);
  std::vector<uint32_t> words(size_t(n), 0xEEEEEEEE);
  EXPECT_TRUE(lines.Next());
  EXPECT_TRUE(ScanLogReadWordList(lines.Reader(), key, lines.Line(), n, words.data()));
  return words;
}

TEST(ScanWordList, TenFlagWordsMakeOneLine) {
  WrittenLog log;
  std::vector<uint32_t> v(10, 3);
  ASSERT_TRUE(ScanLogWriteWordList(log.Out(), "module_flags=", 10, v.data(), true));
  EXPECT_EQ(log.text, "module_flags=\"10;0x3,0x3,0x3,0x3,0x3,0x3,0x3,0x3,0x3,0x3,\"\r\n");
  // The header module_flags="10; takes 17 characters, ten entries of four take 40 and the closing
  // quote one: 58, plus CR LF. The length stays below 80, so nothing is continued.
  EXPECT_EQ(log.text.size(), 58u + 2);
  EXPECT_EQ(ReadWords(log.text, "module_flags=", 10), v);
}

TEST(ScanWordList, LongListsContinueAndReadBack) {
  for (bool hex : {true, false}) {
    WrittenLog log;
    // The largest word gives the longest entry in both forms, 11 characters: 0xFFFFFFFF, and
    // 4294967295, with their commas.
    std::vector<uint32_t> v(40, 0xFFFFFFFF);
    ASSERT_TRUE(ScanLogWriteWordList(log.Out(), "k=", 40, v.data(), hex));
    EXPECT_GT(std::count(log.text.begin(), log.text.end(), '\\'), 2);
    // A line is below 80 characters before its last entry, so 79 plus 11 plus the backslash gives
    // at most 91.
    for (size_t at = 0, next; (next = log.text.find("\r\n", at)) != std::string::npos; at = next + 2)
      EXPECT_LE(next - at, 92u);
    std::vector<uint32_t> back = ReadWords(log.text, "k=", 40);
    EXPECT_EQ(back, v);
    WrittenLog again;
    ASSERT_TRUE(ScanLogWriteWordList(again.Out(), "k=", 40, back.data(), hex));
    EXPECT_EQ(again.text, log.text);
  }
}

TEST(ScanWordList, ShortAndLongListsFillTheArray) {
  std::vector<uint32_t> twelve(12);
  for (uint32_t i = 0; i < 12; ++i) twelve[i] = i + 1;
  WrittenLog log;
  ASSERT_TRUE(ScanLogWriteWordList(log.Out(), "k=", 12, twelve.data(), false));
  // Twelve words are in the log but only ten are asked for: the surplus is ignored and the array
  // is not overrun.
  EXPECT_EQ(ReadWords(log.text, "k=", 10), std::vector<uint32_t>(twelve.begin(), twelve.begin() + 10));
  std::vector<uint32_t> three = {7, 8, 9};
  std::vector<uint32_t> want = {7, 8, 9, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadWords("k=\"3;7,8,9,\"", "k=", 10), want);
  // Another key: false; no header: true, nothing touched.
  LogLines lines("x=\"3;1,2,3,\"");
  ASSERT_TRUE(lines.Next());
  uint32_t w[2] = {5, 5};
  EXPECT_FALSE(ScanLogReadWordList(lines.Reader(), "k=", lines.Line(), 2, w));
  EXPECT_EQ(ReadWords("k=3;1,2", "k=", 2), std::vector<uint32_t>(2, 0xEEEEEEEE));
  // A malformed value ends reading; the rest is left as it was.
  EXPECT_EQ(ReadWords("k=\"3;1,x,3,\"", "k=", 3), (std::vector<uint32_t>{1, 0xEEEEEEEE, 0xEEEEEEEE}));
}

// The reference value has its top bit set and the last field is negative, so a round trip also
// covers the signed spelling of unsigned words.
FsFragmentAlternative Alt(int64_t start, uint32_t cluster, int32_t total, int32_t primary) {
  FsFragmentAlternative a;
  a.start = start;
  a.clusterValue = cluster;
  a.referenceValue = 0x80000001u;
  a.checkCount = 3;
  a.totalVotes = total;
  a.primaryVotes = primary;
  a.unrefutedPrimary = -1;
  return a;
}

// The order of the arguments matters: b is the loaded list, and only its flags and confirmed
// pointer are checked, as the log line carries neither.
void SameAlternatives(const ScanAlternativeList& a, const ScanAlternativeList& b) {
  ASSERT_EQ(a.count, b.count);
  for (int32_t i = 0; i < a.count; ++i) {
    const FsFragmentAlternative &x = a.items[i], &y = b.items[i];
    EXPECT_EQ(x.start, y.start);
    EXPECT_EQ(x.clusterValue, y.clusterValue);
    EXPECT_EQ(x.referenceValue, y.referenceValue);
    EXPECT_EQ(x.checkCount, y.checkCount);
    EXPECT_EQ(x.totalVotes, y.totalVotes);
    EXPECT_EQ(x.primaryVotes, y.primaryVotes);
    EXPECT_EQ(x.unrefutedPrimary, y.unrefutedPrimary);
    EXPECT_EQ(y.flags, kAlternativeKept);
    EXPECT_EQ(y.confirmed, nullptr);
  }
}

// Reads every "blkv[" line of the text into the table.
void LoadBlocks(const std::string& text, ScanTable& table, int32_t& items, int32_t limit, std::string* problem) {
  // One call takes a whole list with its continuation lines, so Next lands on the following blkv
  // line. A continuation left unread would lack the prefix and fail the expectation.
  LogLines lines(text);
  while (lines.Next()) EXPECT_TRUE(ScanLogReadBlocks(lines.Reader(), lines.Line(), table, items, limit, problem));
}

TEST(ScanWordList, BlocksWrittenLoadedAndWrittenAgainAreTheSame) {
  ScanTable t;
  ASSERT_TRUE(ScanTableGrow(t, 50, 0));
  for (int item : {4, 9, 30}) {
    int32_t g = ScanGroupOfItem(t, item, nullptr);
    ASSERT_GE(g, 0);
    if (item == 9) continue;  // a group without alternatives writes no line
    // Record 30 gets twelve alternatives so that its line has to continue, record 4 only two. The
    // shift by 33 makes the starts larger than 32 bits.
    for (int i = 0; i < (item == 30 ? 12 : 2); ++i)
      ASSERT_GE(ScanAlternativeAppend(t.groups[g].alternatives, Alt(int64_t(i) << 33, 4096, 10 + i, i)), 0);
  }
  // A negative start has to survive being written as a 64-bit hex pattern.
  t.groups[0].alternatives.items[1].start = -1;
  WrittenLog log;
  ASSERT_TRUE(ScanLogWriteBlocks(log.Out(), t));
  EXPECT_EQ(log.text.rfind("blkv[4]=\"2;0x0:4096:-2147483647:3:10:0:-1,0xffffffffffffffff:4096:", 0), 0u)
      << log.text;
  EXPECT_NE(log.text.find("\\\r\n"), std::string::npos);  // group 30's line continues

  ScanTable back;
  // Starts smaller than the table written, so that record 30 forces growth from 10 items to 31,
  // while record 4 fits without it.
  ASSERT_TRUE(ScanTableGrow(back, 10, 0));
  int32_t items = 10;
  std::string problem;
  LoadBlocks(log.text, back, items, 50, &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(items, 31);
  EXPECT_EQ(back.itemCount, 31);
  // Record 9 wrote no line, so its group does not come back, and group 2 of the first table is
  // matched with group 1 of the second.
  ASSERT_EQ(back.groupCount, 2);
  SameAlternatives(t.groups[0].alternatives, back.groups[0].alternatives);
  SameAlternatives(t.groups[2].alternatives, back.groups[1].alternatives);
  EXPECT_TRUE(back.groups[1].alternativesLoaded);
  // The totals of record 30 run from 10 + 0 to 10 + 11 and its primary votes from 0 to 11, hence
  // 21 and 11.
  EXPECT_EQ(back.groups[1].largestTotalVotes, 21);
  EXPECT_EQ(back.groups[1].largestPrimaryVotes, 11);
  WrittenLog again;
  ASSERT_TRUE(ScanLogWriteBlocks(again.Out(), back));
  EXPECT_EQ(again.text, log.text);
  // Loading the line again replaces the group's alternatives.
  LoadBlocks(log.text, back, items, 50, &problem);
  // Twelve and not 24: the second load drops the earlier entries before it appends.
  EXPECT_EQ(back.groups[1].alternatives.count, 12);
}

TEST(ScanWordList, BadBlockLinesAreRefusedWithTheLine) {
  struct Case {
    const char* text;
    // The expected return value. It is also true for a refused blkv line; false means that the
    // header did not parse as one.
    bool isBlocks;
    int32_t itemsAfter;
    int32_t alternatives;  // of the group of record 5, -1: no group
    bool problem;
  };
  // Each line meets a fresh table of 10 items and a limit of 100 records. Record 70 is therefore
  // allowed and grows the items to 71, while record 100 is the first one outside.
  const Case cases[] = {
      {"blkv[5]=\"0;\"", true, 10, -1, false},                       // count 0 touches nothing
      {"blkv[5]=\"2;0x10:1:2:3:4:5:6,0x20:1:2:3:4:5:6,\"", true, 10, 2, false},
      {"blkv[5]=\"3;0x10:1:2:3:4:5:6,0x20:1:2\"", true, 10, 1, false},  // malformed entry: what was read
      {"blkv[5]=\"3;0x10:1:2:3:4:5:6,\\", true, 10, 1, false},          // truncated continuation
      {"blkv[-1]=\"1;0x10:1:2:3:4:5:6,\"", true, 10, -1, true},
      {"blkv[2147483647]=\"1;0x10:1:2:3:4:5:6,\"", true, 10, -1, true},
      {"blkv[100]=\"1;0x10:1:2:3:4:5:6,\"", true, 10, -1, true},            // beyond the section's records
      {"blkv[5]=\"2147483648;0x10:1:2:3:4:5:6,\"", true, 10, -1, true},    // c = 2^31
      {"blkv[5]=\"-3;0x10:1:2:3:4:5:6,\"", true, 10, -1, true},
      {"blkv[5]=\"2147483647;0x10:1:2:3:4:5:6,\"", true, 10, 1, false},    // a count is only a bound
      {"blkv[70]=\"1;0x10:1:2:3:4:5:6,\"", true, 71, -1, false},           // grows the items
      {"blkv[5]=1;0x10", false, 10, -1, false},
      {"blkx[5]=\"1;\"", false, 10, -1, false},
  };
  for (const Case& c : cases) {
    ScanTable t;
    ASSERT_TRUE(ScanTableGrow(t, 10, 0));
    int32_t items = 10;
    std::string problem;
    LogLines lines(std::string(c.text) + "\r\n");
    ASSERT_TRUE(lines.Next());
    EXPECT_EQ(ScanLogReadBlocks(lines.Reader(), lines.Line(), t, items, 100, &problem), c.isBlocks) << c.text;
    EXPECT_EQ(items, c.itemsAfter) << c.text;
    // The item's word is used as the index of its group. The lookup is made only when the table
    // has something for record 5, so that refused lines and lines for other records give -1.
    int32_t g = ScanTableHasItem(t, 5) ? int32_t(t.itemWords[5]) : -1;
    EXPECT_EQ(g < 0 ? -1 : t.groups[g].alternatives.count, c.alternatives) << c.text;
    EXPECT_EQ(!problem.empty(), c.problem) << c.text;
    if (c.problem) {
      EXPECT_EQ(problem.rfind("line 1: ", 0), 0u) << problem;
    }
  }
}

}  // namespace
}  // namespace zova
