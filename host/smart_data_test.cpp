/*
 * Checks the SMART table parser from both sides: one text that must give exact values, and a list
 * of bad texts that must fail with a message naming the line, the column or the reason.
 */
#include "host/smart_data.h"

#include <gtest/gtest.h>

#include <string>

namespace zova {
namespace {

TEST(SmartDataTest, ParsesAttributeLines) {
  SmartAttributes got;
  std::string error;
  // The text mixes a comment line, a blank line, tabs, a CRLF end and hexadecimal values. Its last
  // line holds the largest raw value and flags allowed, one below the limits that the next test
  // hits.
  ASSERT_TRUE(
      ParseSmartAttributes("# worn drive\n\n  5 90 88 36 0x12 0x33  # reallocated\r\n"
                           "194\t40\t55\t0\t41\n9 1 1 0 281474976710655 65535\n",
                           got, error))
      << error;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 5);
  EXPECT_EQ(got[0].current, 90);
  EXPECT_EQ(got[0].worst, 88);
  EXPECT_EQ(got[0].threshold, 36);
  EXPECT_EQ(got[0].raw, 0x12u);
  EXPECT_EQ(got[0].flags, 0x33);
  EXPECT_EQ(got[1].flags, kSmartDefaultFlags);
  EXPECT_EQ(got[2].raw, (1ull << 48) - 1);
  EXPECT_EQ(got[2].flags, 0xFFFF);
}

TEST(SmartDataTest, RejectsBadLinesSayingWhereAndWhy) {
  std::string thirtyOne;
  // The IDs all differ, so the count is what fails and not the duplicate check, which runs first.
  for (int id = 1; id <= 31; ++id) thirtyOne += std::to_string(id) + " 100 100 0 0\n";
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {"5 90 90 36\n", "line 1: expected ID CURRENT WORST THRESHOLD RAW"},
      {"\n5 90 90 36 0 0x32 7\n", "line 2: expected"},
      {"0 90 90 36 0\n", "ID 0 marks an empty entry"},
      {"256 90 90 36 0\n", "ID \"256\" is out of range"},
      {"5 300 90 36 0\n", "CURRENT \"300\""},
      {"5 90 90 36 281474976710656\n", "RAW"},
      {"5 90 90 36 0 0x10000\n", "FLAGS"},
      {"5 90 90 -1 0\n", "THRESHOLD \"-1\""},
      {"5 ninety 90 36 0\n", "CURRENT \"ninety\""},
      {"5 90 90 36 0\n5 1 1 1 1\n", "line 2: ID 5 is given twice"},
      {thirtyOne, "line 31: more than 30 attributes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with one entry, so a parser that cleared or filled the table before failing would be
    // noticed.
    SmartAttributes got = {{1, 0, 1, 1, 1, 1}};
    std::string error;
    EXPECT_FALSE(ParseSmartAttributes(c.text, got, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(got.size(), 1u) << "the table is left as it was";
  }
  SmartAttributes got;
  std::string error;
  EXPECT_FALSE(LoadSmartAttributes("/nonexistent/worn.smart", got, error));
  EXPECT_NE(error.find("/nonexistent/worn.smart"), std::string::npos) << error;
}

}  // namespace
}  // namespace zova
