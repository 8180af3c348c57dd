/*
 * Feeds short log texts through the splitter and the reader, without a file or a window, and
 * checks the resulting ranges and summary. ReadLog does the run and collects the outcome in a
 * Read; Text turns the range list into a string that is easy to compare. Numbers in the logs are
 * absolute units, those in the expected strings are byte offsets from the base.
 */
#include "copy/copy_log_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zova {
namespace {

struct Read {
  bool ok = false;
  CopyLogSummary summary;
  CopyRangeList list;
  uint32_t unit = 0;
  int asked = 0;
};

// Ranges come out as "0-300C 300-310E", with C for copied and E for a read error.
std::string Text(const CopyRangeList& list) {
  std::string t;
  for (uint32_t i = 0; i < list.count(); ++i) {
    const CopyRange& r = list.at(i);
    if (!t.empty()) t += ' ';
    t += std::to_string(r.start) + "-" + std::to_string(r.end) + (r.kind == CopyRangeKind::kCopied ? "C" : "E");
  }
  return t;
}

// The log text through the splitter and the reader, as the file reader feeds
// them; answer is what the out-of-bounds question gets.
Read ReadLog(const std::string& log, int64_t base, int64_t size,
             CopyLogBoundsAnswer answer = CopyLogBoundsAnswer::kOmit) {
  Read r;
  // Set before the reader is built, as its constructor keeps this flag and resets the rest.
  r.summary.ask = true;
  CopyLogReader reader(base, size, 1, r.summary, r.list, [&](CopyLogSummary& s) {
    // Takes the part of CopyLogAskOutOfBounds: clearing the flag makes asked count questions, not
    // calls, since the reader calls this for each range that lies outside.
    if (s.ask) ++r.asked;
    s.ask = false;
    return answer;
  });
  CopyLogLineSplitter splitter;
  auto line = [&](std::string_view text) { return reader.Line(text); };
  r.ok = splitter.Feed(log, line) && splitter.Finish(line);
  if (r.ok) reader.Finish();
  r.unit = reader.unit();
  return r;
}

TEST(CopyLogReadTest, AnEmptyLogReadsAsNothing) {
  const Read r = ReadLog("", 0, 1000);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.list.count(), 0u);
  // No gap is reported although all 1000 bytes are uncovered, because Finish returns early when
  // nothing was reached.
  EXPECT_FALSE(r.summary.complete || r.summary.gapleft || r.summary.badleft);
  EXPECT_EQ(r.summary.reachedstart, 0);
  EXPECT_EQ(r.summary.reachedend, 0);
}

TEST(CopyLogReadTest, AStartLineWithNothingAfterItSuggestsNothing) {
  const Read alone = ReadLog("START 2024-05-01 10:00:00.00\r\n", 0, 4096);
  EXPECT_FALSE(alone.summary.gapleft);
  EXPECT_EQ(alone.summary.reachedend, 0);
  // After an earlier run, that run's reach decides.
  const Read r = ReadLog("START 2024-05-01 10:00:00.00\r\nlogsec=512\r\nC 1 > > 0 : 1\r\n"
                         "STOP 2024-05-01 10:00:01.00\r\nSTART 2024-05-01 10:00:02.00\r\n",
                         0, 4096);
  EXPECT_EQ(Text(r.list), "0-512C");
  EXPECT_TRUE(r.summary.gapleft);
  EXPECT_EQ(r.summary.suggestofs, 512);
}

// A later line replaces what an earlier one said about the same bytes.
TEST(CopyLogReadTest, LaterLinesWinAndSkippedRangesAreNotKept) {
  EXPECT_EQ(Text(ReadLog("E 1 > > 0 : 10\nC 1 > > 0 : 10\n", 0, 100).list), "0-10C");
  EXPECT_EQ(Text(ReadLog("C 1 > > 0 : 10\nE 1 > > 0 : 10\n", 0, 100).list), "0-10E");
  EXPECT_EQ(Text(ReadLog("S 1 > > 0 : 10\nC 1 > > 10 : 10\n", 0, 100).list), "10-20C");
}

TEST(CopyLogReadTest, TheDashFormEndsAtItsSecondNumber) {
  // In units of 512 the range runs from 10 * 512 = 5120 to 20 * 512 = 10240; 20 is an end here,
  // not a length.
  const Read r = ReadLog("logsec=512\nC 1 > > 10 -20\n", 0, 1 << 20);
  EXPECT_EQ(Text(r.list), "5120-10240C");
  EXPECT_EQ(r.unit, 512u);
}

TEST(CopyLogReadTest, LinesEndAtCrLfOrNulAndTheTextAtControlZ) {
  // The length of 56 is given because the string would otherwise end at the NUL. The literal is
  // split after \x1A because the C that follows would be read as another hex digit.
  const std::string log = std::string("C 1 > > 0 : 1\rC 1 > > 2 : 1\0C 1 > > 4 : 1\x1A" "C 1 > > 6 : 1\n", 56);
  EXPECT_EQ(Text(ReadLog(log, 0, 100).list), "0-1C 2-3C 4-5C");
}

TEST(CopyLogReadTest, AnOverlongLineNeverPassesForTwo) {
  const std::string tail = "C 1 > > 50 : 10";
  const std::string log = "C 1 > > 0 : 10" + std::string(5000, ' ') + tail + "\n" + "C 1 > > 20 : 1\n";
  // Were the dropped bytes handed on as a line of their own, 50-60C would be in the list too.
  EXPECT_EQ(Text(ReadLog(log, 0, 100).list), "0-10C 20-21C");
}

TEST(CopyLogReadTest, RangesOutsideTheSourceAskOnceAndAreClipped) {
  // The source covers 1000-1200. The third range lies wholly outside and is the first to ask; the
  // fourth is clipped to 0-10, which is already covered. The lines add up to 230 units, but
  // coverage stays at 200.
  const std::string log = "C 1 > > 1000 : 100\nC 1 > > 1100 : 100\nC 1 > > 1200 : 10\nC 1 > > 990 : 20\n";
  for (CopyLogBoundsAnswer answer : {CopyLogBoundsAnswer::kLoad, CopyLogBoundsAnswer::kOmit}) {
    const Read r = ReadLog(log, 1000, 200, answer);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.asked, 1);
    EXPECT_EQ(Text(r.list), "0-200C");
    EXPECT_TRUE(r.summary.complete) << "coverage, not the sum of what the lines say";
  }
  EXPECT_FALSE(ReadLog(log, 1000, 200, CopyLogBoundsAnswer::kCancel).ok);
}

TEST(CopyLogReadTest, ALogLongerThanTheSourceIsNotCompleteWhileGapsRemain) {
  // Clipping turns 80-580 into 80-100, so 50 + 20 = 70 of 100 are covered; unclipped, the sum of
  // 550 would have passed for complete.
  const Read r = ReadLog("C 1 > > 0 : 50\nC 1 > > 80 : 500\n", 0, 100);
  EXPECT_EQ(Text(r.list), "0-50C 80-100C");
  EXPECT_FALSE(r.summary.complete);
}

TEST(CopyLogReadTest, AnInterruptedRunSuggestsWhereItStopped) {
  const Read forward = ReadLog("START x\nC 1 > > 0 : 300\nE 1 > > 300 : 1\nC 1 > > 301 : 99\n", 0, 1000);
  EXPECT_TRUE(forward.summary.gapleft);
  EXPECT_EQ(forward.summary.suggestofs, 400);
  EXPECT_FALSE(forward.summary.lastrunreverse);

  // A reverse run moves downwards: 900-1000 is reached first, then 600-900, as 600 < 900. What is
  // left lies below 600.
  const Read reverse = ReadLog("START x\nC 1 < < 900 : 100\nC 1 < < 600 : 300\n", 0, 1000);
  EXPECT_TRUE(reverse.summary.gapleft);
  EXPECT_TRUE(reverse.summary.lastrunreverse);
  EXPECT_EQ(reverse.summary.suggestofs, 600);
}

TEST(CopyLogReadTest, ACompleteLogWithBadRangesPointsAtTheRetryAfterMoreLines) {
  // The third line brings the total to 300 + 10 + 690 = 1000, and no range follows it, so
  // pastcomplete stays false.
  const Read done = ReadLog("C 1 > > 0 : 300\nE 1 > > 300 : 10\nC 1 > > 310 : 690\n", 0, 1000);
  EXPECT_TRUE(done.summary.complete);
  EXPECT_FALSE(done.summary.pastcomplete);
  EXPECT_FALSE(done.summary.badleft);

  // A retry run that was stopped before it reached the bad range.
  const Read retry = ReadLog("C 1 > > 0 : 300\nE 1 > > 300 : 10\nC 1 > > 310 : 690\n"
                             "START x\nE 1 > > 300 : 5\nSTART y\nC 1 > > 100 : 100\n",
                             0, 1000);
  EXPECT_TRUE(retry.summary.pastcomplete);
  EXPECT_TRUE(retry.summary.badleft);
  // The last run reached 100-200, and the bad range up to 310 lies beyond 200.
  EXPECT_EQ(retry.summary.suggestofs, 200);
}

TEST(CopyLogReadTest, TheReachedLineOfASortedExportRestoresTheReachedRange) {
  // The L line ends at 100, no further than the C line, so it is taken only because its status
  // makes Reach start afresh. It sets the position but adds no range.
  const Read r = ReadLog("EXPORT START x\nC 0 > > 0 : 100\nL 0 > > 50 : 50\nEXPORT END x\n", 0, 1000);
  EXPECT_EQ(r.summary.reachedstart, 50);
  EXPECT_EQ(r.summary.reachedend, 100);
  EXPECT_TRUE(r.summary.gapleft);
  EXPECT_EQ(r.summary.suggestofs, 100);
}

}  // namespace
}  // namespace zova
