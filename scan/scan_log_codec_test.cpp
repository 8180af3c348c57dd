/*
 * Checks the scan-log record codec by sending lists through ScanLogWriteRecords and handing the
 * text to ScanLogParseRecords. Write and Parse wrap the two calls for plain lists, while tests
 * that need groups, a stopping sink or their own start of the value call the codec directly. Fixed
 * texts pin the format itself, random lists check that the two sides agree, and damaged texts
 * check where the parser stops. The compact form is tested at level 0; the compatibility forms
 * need a ScanLogCompatOverride in scope around the write.
 */
#include "scan/scan_log_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scan/scan_log_test_support.h"

namespace zova {
namespace {

using Records = std::vector<std::vector<int64_t>>;

// The returned source keeps a reference, so the list must outlive it. It copies as many values as
// the record holds and ignores k, so each row must be exactly as wide as the k given to the
// writer.
ScanLogRecordSource PlainSource(const Records& records) {
  return [&records](int64_t* values, int32_t index, int32_t) {
    for (size_t i = 0; i < records[index].size(); ++i) values[i] = records[index][i];
    return true;
  };
}

// Writes a plain list. A refused write is reported but does not stop the test, so the caller then
// compares whatever text was produced.
std::string Write(const Records& records, int k, const char* itemKey = nullptr, const char* key = "k=") {
  WrittenLog log;
  EXPECT_TRUE(ScanLogWriteRecords(log.Out(), key, itemKey, PlainSource(records), k, false, int32_t(records.size()),
                                  nullptr));
  return log.text;
}

struct Parsed {
  int32_t result = 0;
  Records records;
};

// Only the first line is fetched here; the parser pulls continuation lines itself through
// lines.Reader(). A text without a line gives result 0 and no records, which looks the same as an
// empty list.
Parsed Parse(const std::string& text, int k, const char* delimiter = nullptr) {
  LogLines lines(text);
  Parsed out;
  if (!lines.Next()) return out;
  out.result = ScanLogParseRecords(
      lines.Reader(), lines.Line(), lines.Value(),
      [&](const int64_t* values, int32_t) {
        out.records.emplace_back(values, values + k);
        return true;
      },
      k, 0, delimiter);
  return out;
}

// Converts nothing: it only spares the callers the nested vector type, and the values are what the
// literals say.
Records Hex(std::initializer_list<std::initializer_list<int64_t>> rows) {
  Records r;
  for (auto row : rows) r.emplace_back(row);
  return r;
}

TEST(ScanLogCodec, WorkedExamplesAreWrittenExactlyAndReadBack) {
  struct Case {
    Records records;
    const char* text;
  };
  // The steps are 0x50, 7, 0x333, over and over. After "0" and "L0" (absolute 0x50), "n" adds 7,
  // "j33" adds 0x333 and "l0" adds 0x50, which makes five records. "@@6*3" replays those last six
  // characters three times, three records each: 5 + 9 = 14.
  Records single;
  for (int64_t v : {0x0, 0x50, 0x57, 0x38a, 0x3da, 0x3e1, 0x714, 0x764, 0x76b, 0xa9e, 0xaee, 0xaf5, 0xe28, 0xe78})
    single.push_back({v});
  // Both fields go up and down by the same amount. "m4" adds 0x64 and "h" adds 1, then "--" takes
  // both steps back. The repeat count includes the record already written, so "*7" gives 2 + 7 = 9
  // records.
  Records alternating;
  for (int i = 0; i < 9; ++i) alternating.push_back(i % 2 ? std::vector<int64_t>{0xc8, 2} : std::vector<int64_t>{0x64, 1});
  // In the first case "k}" is a step of 4 x 512 = 0x800. Each of the three "+" is one later
  // record's first field, repeating that step; the last record also has "~O0" for absolute 0x80
  // and "~i" for 1 + 2 = 3.
  const Case cases[] = {
      {Hex({{0x800, 0x100, 1}, {0x1000, 0x100, 1}, {0x1800, 0x100, 1}, {0x2000, 0x100, 1}, {0x2800, 0x80, 3}}),
       "k=\"5;800:100:1k}..+++~O0~i\"\r\n"},
      {Hex({{0x3f, 8}, {0x7f, 8}, {0xbf, 8}, {0xff, 8}, {0x13f, 8}, {0x17f, 8}}), "k=\"6;3f:8k0.+*4\"\r\n"},
      {alternating, "k=\"9;64:1m4h--*7\"\r\n"},
      {single, "k=\"14;0L0nj33l0@@6*3\"\r\n"},
  };
  for (const Case& c : cases) {
    int k = int(c.records[0].size());
    std::string text = Write(c.records, k);
    EXPECT_EQ(text, c.text);
    // Reads the expected text, not the writer's output, so a fault in the writer cannot hide one
    // in the parser.
    Parsed p = Parse(c.text, k);
    EXPECT_EQ(p.result, int32_t(c.records.size())) << c.text;
    EXPECT_EQ(p.records, c.records) << c.text;
  }
}

TEST(ScanLogCodec, EmptyListsAndSmallRules) {
  EXPECT_EQ(Write({}, 2), "k=\"0;\"\r\n");
  EXPECT_EQ(Write({}, 2, "!"), "k=!\"0;\"\r\n");
  EXPECT_EQ(Parse("k=\"0;\"", 2).result, 0);
  // A grouped list has nothing before its first ";"; its closing number stands after the last one.
  WrittenLog grouped;
  ASSERT_TRUE(ScanLogWriteRecords(grouped.Out(), "g=", nullptr, [](int64_t*, int32_t, int32_t) { return false; }, 2,
                                  true, 0, nullptr));
  EXPECT_EQ(grouped.text, "g=\";;0\"\r\n");
  // A value that changes by exactly itself is absolute (0x1000 = 1 x 4096:
  // "H{"); a field that would make the record empty is "+".
  EXPECT_EQ(Write(Hex({{0}, {0x1000}}), 1), "k=\"2;0H{\"\r\n");
  EXPECT_EQ(Write(Hex({{5, 7}, {5, 7}, {5, 7}}), 2), "k=\"3;5:7.++\"\r\n");
  // Differences of 2^26 or more are absolute.
  EXPECT_EQ(Write(Hex({{0x10000000}, {0x14000000}}), 1), "k=\"2;10000000H4000{\"\r\n");
}

TEST(ScanLogCodec, AdjacentFieldsLeavingRunsAreTold) {
  // Field 1 stays in its run while field 2 leaves it: the "~" carries the
  // index so that field 1 does not take it.
  Records r = Hex({{1, 5, 9}, {2, 5, 9}, {3, 5, 9}, {4, 5, 9}, {5, 5, 20}});
  std::string text = Write(r, 3);
  // The text check alone shows only that the index is there; the round trip shows that 20 lands in
  // field 2 and that field 1 keeps its 5.
  EXPECT_NE(text.find("~2"), std::string::npos) << text;
  EXPECT_EQ(Parse(text, 3).records, r);
}

// Lists of every shape the scanners write, and some they do not.
Records RandomList(std::mt19937_64& rng, int k, int count) {
  Records out;
  std::vector<int64_t> cur(size_t(k), 0), step(size_t(k), 0);
  // Pattern 0 draws nearly all values at random and pattern 5 also replays whole earlier records.
  // Patterns 1 to 4 behave alike: values mostly climb by their steps.
  int pattern = int(rng() % 6);
  std::vector<std::vector<int64_t>> cycle;
  for (int r = 0; r < count; ++r) {
    for (int i = 0; i < k; ++i) {
      uint64_t roll = rng() % 100;
      if (pattern == 0 || roll < 5) {
        // Anything, extremes included.
        static const int64_t kEdges[] = {0, 1, -1, std::numeric_limits<int64_t>::max(),
                                         std::numeric_limits<int64_t>::min(), int64_t(1) << 26, -(int64_t(1) << 26),
                                         0x2000000, 0x2000001, 4096, -512};
        cur[size_t(i)] = roll < 3 ? kEdges[rng() % std::size(kEdges)] : int64_t(rng());
      } else if (roll < 15) {
        // A new step is chosen but the value stays as it is for this record, so a difference of
        // zero interrupts the run. Multiples of 4096 and 512 give the writer a chance to use the
        // "{" and "}" units.
        step[size_t(i)] = int64_t(rng() % 3 == 0 ? (rng() % 64) * 4096 : rng() % 2 ? (rng() % 9) * 512 : rng() % 300) *
                          (rng() % 4 == 0 ? -1 : 1);
      } else {
        // Added as unsigned, because a step on top of an extreme such as the largest int64_t would
        // overflow a signed sum, which is undefined.
        cur[size_t(i)] = int64_t(uint64_t(cur[size_t(i)]) + uint64_t(step[size_t(i)]));
      }
    }
    // out holds r records here, so r >= 3 guarantees the up to three that cycle copies. The cycle
    // is filled once per list. cur has moved on even when a replayed record is written instead, so
    // the next ordinary record may jump.
    if (pattern == 5 && r >= 3 && rng() % 3) {
      if (cycle.empty())
        for (size_t j = 0, n = 1 + rng() % 3; j < n; ++j) cycle.push_back(out[out.size() - 1 - j]);
      out.push_back(cycle[size_t(r) % cycle.size()]);
      continue;
    }
    out.push_back(cur);
  }
  return out;
}

TEST(ScanLogCodec, AnyListReadsBackInEveryForm) {
  // The fixed seed lets a failing list be produced again.
  std::mt19937_64 rng(47);
  for (int round = 0; round < 3000; ++round) {
    int k = 1 + int(rng() % kScanLogMaxFields);
    int count = int(rng() % 120);
    Records r = RandomList(rng, k, count);
    std::string compact = Write(r, k, "!");
    Parsed p = Parse(compact, k, "!");
    ASSERT_EQ(p.result, count) << compact;
    ASSERT_EQ(p.records, r) << compact;
    EXPECT_EQ(Write(p.records, k, "!"), compact);  // written again: the same text
    // Walks the physical lines, stepping over each "\r\n". If the last line end were missing, next
    // would be npos and the difference huge, so the assertion leaves the test before at can wrap.
    for (size_t at = 0, next; at < compact.size(); at = next + 2) {
      next = compact.find("\r\n", at);
      ASSERT_LT(next - at, 80u + 22u * 17u) << compact;
    }
    if (round % 10) continue;
    // The compatibility form is one line, which the reader takes whole only
    // up to its line limit.
    ScanLogCompatOverride compat(1);
    std::string hex = Write(r, k);
    // A backslash continues a list on another line, and this form must stay on one.
    EXPECT_EQ(hex.find("\\"), std::string::npos);
    if (hex.size() <= LogLines::kLineLimit) {
      EXPECT_EQ(Parse(hex, k).records, r) << hex;
    }
    // At level 1 the marker is left out of the text. Parse still gets "!", and it is the absence
    // of the marker that tells the parser to read decimal.
    std::string decimal = Write(r, k, "!");
    EXPECT_EQ(decimal.find('!'), std::string::npos);
    if (decimal.size() <= LogLines::kLineLimit) {
      EXPECT_EQ(Parse(decimal, k, "!").records, r) << decimal;
    }
  }
}

TEST(ScanLogCodec, RepetitiveListsCollapseAndReadBack) {
  std::mt19937_64 rng(4747);
  std::map<std::string, int> seen;
  for (int round = 0; round < 3000; ++round) {
    int k = 1 + int(rng() % 3);
    Records unit;
    // The bound is drawn anew on each pass. The first pass always succeeds, so unit is never empty
    // and the modulo by its size below is valid; it never exceeds five rows.
    for (int j = 0; j < 1 + int(rng() % 5); ++j) {
      std::vector<int64_t> row;
      for (int i = 0; i < k; ++i) row.push_back(int64_t(rng() % 5) * (rng() % 2 ? 512 : 1));
      unit.push_back(row);
    }
    // Values that climb by a repeating pattern of steps, so that the record
    // texts repeat while the values do not.
    Records r;
    std::vector<int64_t> cur(size_t(k), 0);
    int count = 2 + int(rng() % 200);
    for (int n = 0; n < count; ++n) {
      const auto& s = unit[size_t(n) % unit.size()];
      for (int i = 0; i < k; ++i) cur[size_t(i)] += s[size_t(i)];
      r.push_back(cur);
      // Changes one step for the records that follow, so some repetitions break off in the middle
      // of a list.
      if (rng() % 40 == 0) unit[rng() % unit.size()][0] += 1;
    }
    std::string text = Write(r, k);
    Parsed p = Parse(text, k);
    ASSERT_EQ(p.records, r) << text;
    // Adds 0 or 1 per text, so the totals count lists that contain a mark, not the marks. The
    // check after the loop keeps this test from passing on lists that never collapse.
    for (const char* m : {"*", "@@", "@", "?"}) seen[m] += text.find(m) != std::string::npos;
  }
  // Every kind of back reference was written (and read back).
  for (const char* m : {"*", "@@", "@", "?"}) EXPECT_GT(seen[m], 10) << m;
}

TEST(ScanLogCodec, GroupedListsReadBack) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 500; ++round) {
    // Stops at 16 because a grouped record gives up one place, values[0], and the writer refuses
    // 17 fields here.
    int k = 1 + int(rng() % 16);
    int groups = 1 + int(rng() % 40);
    std::vector<Records> items(static_cast<size_t>(groups));
    for (auto& g : items) g = RandomList(rng, k, int(rng() % 6));
    // The writer asks a grouped source two kinds of question: a negative sub wants the group's
    // item count in values[0], any other wants that item's fields from values[1] on.
    auto source = [&](int64_t* values, int32_t group, int32_t sub) {
      if (sub < 0) {
        values[0] = int64_t(items[size_t(group)].size());
        return true;
      }
      for (int i = 0; i < k; ++i) values[1 + i] = items[size_t(group)][size_t(sub)][size_t(i)];
      return true;
    };
    for (int level : {0, 1}) {
      ScanLogCompatOverride compat(level);
      WrittenLog log;
      ASSERT_TRUE(ScanLogWriteRecords(log.Out(), "g=", nullptr, source, k, true, groups, nullptr));
      // Sized in advance so that a group without items, for which no record arrives, still
      // compares equal as an empty list.
      std::vector<Records> back(static_cast<size_t>(groups));
      bool ended = false;
      LogLines lines(log.text);
      ASSERT_TRUE(lines.Next());
      int32_t got = ScanLogParseRecords(
          lines.Reader(), lines.Line(), lines.Value(),
          [&](const int64_t* values, int32_t group) {
            // A null values pointer marks the end of a grouped list and carries no record, so it
            // must be tested before values is read.
            if (!values) {
              ended = true;
              return true;
            }
            back[size_t(group)].emplace_back(values + 1, values + 1 + k);
            return true;
          },
          k, groups, nullptr);
      size_t total = 0;
      for (auto& g : items) total += g.size();
      // The result counts records over all groups, not groups, and the end call is not included.
      EXPECT_EQ(got, int32_t(total)) << log.text;
      EXPECT_TRUE(ended) << log.text;
      EXPECT_EQ(back, items) << log.text;
    }
  }
}

TEST(ScanLogCodec, LinePerRecordAndWriterRefusals) {
  Records r = Hex({{1, -2}, {0x3000000, 4}});
  {
    ScanLogCompatOverride compat(1);
    EXPECT_EQ(Write(r, 2, "dir[%l]="), "dir[0]=1:-2\r\ndir[1]=0x3000000:4\r\n");
    // Even without records, the line-per-record form writes a line end.
    EXPECT_EQ(Write({}, 2, "dir[%l]="), "\r\n");
  }
  // At level 0 with a key, the compact form is written and the item key
  // plays no part.
  EXPECT_EQ(Write(r, 2, "dir[%l]="), Write(r, 2));
  WrittenLog log;
  // Three refusals: a grouped list with only an item key, 18 fields in a plain list, and 17 in a
  // grouped one. All must come before any output, which the check for empty text confirms.
  EXPECT_FALSE(ScanLogWriteRecords(log.Out(), nullptr, "dir[%l]=", PlainSource(r), 2, true, 2, nullptr));
  EXPECT_FALSE(ScanLogWriteRecords(log.Out(), "k=", nullptr, PlainSource(r), 18, false, 2, nullptr));
  EXPECT_FALSE(ScanLogWriteRecords(log.Out(), "k=", nullptr, PlainSource(r), 17, true, 2, nullptr));
  EXPECT_EQ(log.text, "");
  log.fail = true;
  EXPECT_FALSE(ScanLogWriteRecords(log.Out(), "k=", nullptr, PlainSource(r), 2, false, 2, nullptr));
}

TEST(ScanLogCodec, LongKeysAndWideRecordsFitTheLine) {
  std::string key(200, 'k');
  key += "=";
  std::string marker(200, '!');
  Records r;
  r.push_back(std::vector<int64_t>(17, std::numeric_limits<int64_t>::min()));
  r.push_back(std::vector<int64_t>(17, std::numeric_limits<int64_t>::max()));
  std::string text = Write(r, 17, marker.c_str(), key.c_str());
  // Key and marker are cut to 128 characters; the records are all there.
  EXPECT_EQ(text.find('='), std::string::npos);
  EXPECT_EQ(text.substr(0, 128), key.substr(0, 128));
  LogLines lines(text);
  ASSERT_TRUE(lines.Next());
  Records back;
  // The value begins at offset 256, after 128 characters of key and 128 of marker. Since the
  // marker is already skipped, the delimiter is null and the numbers are read as hexadecimal.
  int32_t got = ScanLogParseRecords(
      lines.Reader(), lines.Line(), lines.Line() + 256,
      [&](const int64_t* v, int32_t) {
        back.emplace_back(v, v + 17);
        return true;
      },
      17, 0, nullptr);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(back, r);
}

TEST(ScanLogCodec, BadListsStopWithWhatWasRead) {
  struct Case {
    const char* text;
    int k;
    // 0 for a plain list, else the number of groups. Indexes start at 0, so with 5 groups an index
    // of 5 is already out of range.
    int32_t groups;
    // -1 when the header or the arguments are refused, otherwise the number of records delivered
    // before the damage. "9;1:2,3:4,5" promises nine, but its third record lacks a field, so the
    // result is 2.
    int32_t result;
  };
  const Case cases[] = {
      {"k=5;1:2", 2, 0, -1},                     // no header
      {"k=\"x;1:2\"", 2, 0, -1},                 // no count
      {"k=\"2;1:2\"", 18, 0, -1},                // too many fields
      {"k=\"99999999999;1\"", 1, 0, -1},         // count beyond 32 bits
      {"k=\"-1;1\"", 1, 0, -1},
      {"k=\"1:2\"", 2, 3, -1},                   // grouped without ";"
      {"k=\"3;1:2*\"", 2, 0, 1},                 // "*" without a count
      {"k=\"9;1:2*1\"", 2, 0, 1},                // a repeat count below 2
      {"k=\"9;1:2@FFFF?1\"", 2, 0, 1},           // reaches before the line
      {"k=\"9;1:2@3?4\"", 2, 0, 1},              // L above D
      {"k=\"9;1:2@0?0\"", 2, 0, 1},
      {"k=\"9;1:2?1\"", 2, 0, 1},                // "?" without a replay
      {"k=\"9;1vFFFFFFF{\"", 1, 0, 1},           // 8-digit delta x 4096
      {"k=\"9;1-FFFFFFFF\"", 1, 0, 1},           // above int32
      {"k=\"9;1:VFFFFFFFFFFFFFFF{\"", 1, 0, 1},  // 16-digit absolute x 4096
      {"k=\"9;1:-8000000000000000\"", 1, 0, 2},  // exactly INT64_MIN
      {"k=\"9;1:8000000000000000\"", 1, 0, 1},   // above INT64_MAX
      {"k=\"9;1:2\\", 2, 0, 1},                  // truncated continuation
      {"k=\"9;1:2,3:4,5\"", 2, 0, 2},            // record cut short
      {"k=\"3;*2\"", 1, 0, 0},                   // "*" at a record's start
      {"k=\";0:1:2*FFFFFFFF;1\"", 2, 5, 1},      // a repeat count beyond 31 bits
      {"k=\";0:1:2..++*FFFFFF;1\"", 2, 5, 1 << 24},  // grouped: at most the cap
      {"k=\";1:1:2,0:1:2;2\"", 2, 5, 1},         // group index goes back
      {"k=\";1:1:2,5:1:2;2\"", 2, 5, 1},         // group index beyond the groups
      {"k=\"2147483647;0.\"", 1, 0, 2},            // then a record that reads nothing
  };
  for (const Case& c : cases) {
    LogLines lines(std::string(c.text) + "\r\n");
    ASSERT_TRUE(lines.Next());
    int32_t got = ScanLogParseRecords(
        lines.Reader(), lines.Line(), lines.Value(), [](const int64_t*, int32_t) { return true; }, c.k, c.groups,
        nullptr);
    EXPECT_EQ(got, c.result) << c.text;
  }
}

TEST(ScanLogCodec, ReadNumberAndDelimiter) {
  // The number counts only after an opening quote. A marker before the quote is accepted if it is
  // named and may also be missing, but without the quote the result is -1.
  EXPECT_EQ(ScanLogReadNumber("\"12;", nullptr), 12);
  EXPECT_EQ(ScanLogReadNumber("!\"12;", "!"), 12);
  EXPECT_EQ(ScanLogReadNumber("\"12;", "!"), 12);
  EXPECT_EQ(ScanLogReadNumber("12;", nullptr), -1);
  // With a delimiter that is missing, numbers are decimal (0x taken too).
  Parsed p = Parse("k=\"2;10:-3,0x10:7\"", 2, "!");
  EXPECT_EQ(p.records, Hex({{10, -3}, {16, 7}}));
  // Now the marker is present, so the same digits are hexadecimal and "10" becomes 16.
  p = Parse("k=!\"2;10:-3,10:7\"", 2, "!");
  EXPECT_EQ(p.records, Hex({{16, -3}, {16, 7}}));
}

TEST(ScanLogCodec, SinkCanStopTheParse) {
  Records r = Hex({{1}, {2}, {3}, {4}});
  std::string text = Write(r, 1);
  LogLines lines(text);
  ASSERT_TRUE(lines.Next());
  int calls = 0;
  // The sink returns true for the first record and false for the second. The record it stops at
  // has been delivered and still counts, hence 2 and not 1.
  int32_t got = ScanLogParseRecords(
      lines.Reader(), lines.Line(), lines.Value(), [&](const int64_t*, int32_t) { return ++calls < 2; }, 1, 0,
      nullptr);
  EXPECT_EQ(got, 2);
}

}  // namespace
}  // namespace zova
