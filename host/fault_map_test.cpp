/*
 * Feeds fault map text through ParseFaultMap or LoadFaultMap and checks the ranges that come out.
 * RangesOf reads the map back through atOrAfter alone, and ExpectRanges compares the result with a
 * literal list, so the overlap rules are tested on what a reader of the map would see. Malformed
 * input is judged by its error text, which must name the line and, for files, the path.
 */
#include "host/fault_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/emulated_disk_test_files.h"

namespace zova {
namespace {

// Each end is exclusive, so asking again at r->end finds the next range even when it starts right
// there. For [100, 105) and [105, 107) the questions are 0, 105 and 107, and the last one gets
// null.
std::vector<FaultRange> RangesOf(const FaultMap& map) {
  std::vector<FaultRange> out;
  for (const FaultRange* r = map.atOrAfter(0); r; r = map.atOrAfter(r->end)) out.push_back(*r);
  return out;
}

struct R {
  uint64_t first, end;
  FaultKind kind;
  uint32_t value;
};

// The size check has to be an ASSERT: it returns from this helper before got[i] could run past the
// end. It doesn't stop the calling test.
void ExpectRanges(const FaultMap& map, const std::vector<R>& want) {
  std::vector<FaultRange> got = RangesOf(map);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].first, want[i].first);
    EXPECT_EQ(got[i].end, want[i].end);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].value, want[i].value);
  }
}

TEST(FaultMapTest, ParsesEveryKindWithCommentsBlankLinesHexAndCrlf) {
  FaultMap map;
  std::string error;
  // The last line has no newline, so the end of the text must end a line too. 0xC8 is 200.
  ASSERT_TRUE(ParseFaultMap("# bad area of the test disk\n"
                            "\n"
                            "100 2 unc\r\n"
                            "  0xC8\t1\tidnf   # moved sector\n"
                            "300 3 slow=250\n"
                            "400 1 flaky=2",
                            map, error))
      << error;
  ExpectRanges(map, {{100, 102, FaultKind::kUncorrectable, 0},
                     {200, 201, FaultKind::kNotFound, 0},
                     {300, 303, FaultKind::kSlow, 250},
                     {400, 401, FaultKind::kFlaky, 2}});
  EXPECT_EQ(map.atOrAfter(101)->first, 100u);  // inside a range
  EXPECT_EQ(map.atOrAfter(102)->first, 200u);  // between ranges: the next one
  // 401 is the exclusive end of the last range, so no range holds it or follows it.
  EXPECT_EQ(map.atOrAfter(401), nullptr);
}

TEST(FaultMapTest, LaterLineWinsWhereRangesOverlap) {
  const FaultKind U = FaultKind::kUncorrectable, N = FaultKind::kNotFound, S = FaultKind::kSlow;
  // In turn, the later line splits a range in two, covers one whole, cuts off a start, cuts off an
  // end, bridges two ranges with the gap between them, and replaces one exactly.
  struct Case {
    const char* text;
    std::vector<R> want;
  } cases[] = {
      {"100 10 unc\n105 2 idnf\n", {{100, 105, U, 0}, {105, 107, N, 0}, {107, 110, U, 0}}},
      {"105 2 idnf\n100 10 unc\n", {{100, 110, U, 0}}},
      {"100 10 unc\n95 10 idnf\n", {{95, 105, N, 0}, {105, 110, U, 0}}},
      {"100 10 unc\n105 10 idnf\n", {{100, 105, U, 0}, {105, 115, N, 0}}},
      {"100 5 unc\n110 5 unc\n103 10 slow=7\n", {{100, 103, U, 0}, {103, 113, S, 7}, {113, 115, U, 0}}},
      {"100 5 unc\n100 5 idnf\n", {{100, 105, N, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FaultMap map;
    std::string error;
    ASSERT_TRUE(ParseFaultMap(c.text, map, error)) << error;
    ExpectRanges(map, c.want);
  }
}

TEST(FaultMapTest, RejectsMalformedLinesNamingTheLine) {
  // 18446744073709551615 is the largest uint64_t, so a count of 2 would overflow the end of the
  // range. 4294967296 is one more than the uint32_t value can hold.
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"10 5", "expected FIRST_LBA COUNT KIND"},
      {"10 5 unc extra", "expected FIRST_LBA COUNT KIND"},
      {"ten 5 unc", "bad first sector"},
      {"-1 5 unc", "bad first sector"},
      {"10 0 unc", "bad sector count"},
      {"10 5x unc", "bad sector count"},
      {"18446744073709551615 2 unc", "past the last possible sector"},
      {"10 5 bad", "unknown kind \"bad\""},
      {"10 5 UNC", "unknown kind"},
      {"10 5 slow", "unknown kind"},
      {"10 5 slow=", "slow= needs milliseconds"},
      {"10 5 slow=fast", "slow= needs milliseconds"},
      {"10 5 slow=60001", "slow= needs milliseconds"},
      {"10 5 flaky=", "flaky= needs a number"},
      {"10 5 flaky=4294967296", "flaky= needs a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FaultMap map;
    std::string error;
    // The bad line comes third, after a comment and a good line, which shows that comment lines
    // are counted. The good line after it must not hide the failure.
    EXPECT_FALSE(ParseFaultMap(std::string("# header\n1 1 unc\n") + c.line + "\n4 1 unc\n", map, error));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(FaultMapTest, LoadNamesTheFileInEveryError) {
  TempDiskFiles files;
  FaultMap map;
  std::string error;
  const std::string bad = files.writeText("bad.map", "1 1 unc\n\n2 2 idnf\n3 x unc\n");
  EXPECT_FALSE(LoadFaultMap(bad, map, error));
  EXPECT_NE(error.find(bad + " line 4: bad sector count"), std::string::npos) << error;

  EXPECT_FALSE(LoadFaultMap(files.dir() + "/missing.map", map, error));
  EXPECT_NE(error.find("missing.map"), std::string::npos) << error;
  EXPECT_FALSE(LoadFaultMap(files.dir(), map, error));
  EXPECT_NE(error.find("not a readable text file"), std::string::npos) << error;

  // A new map, because a failed parse leaves the earlier one unusable.
  FaultMap good;
  ASSERT_TRUE(LoadFaultMap(files.writeText("good.map", "7 3 flaky=1\n"), good, error)) << error;
  ExpectRanges(good, {{7, 10, FaultKind::kFlaky, 1}});
}

}  // namespace
}  // namespace zova
