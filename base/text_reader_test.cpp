#include "base/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mem.h"

namespace zova {
namespace {

// Every line a reader returns until it says false, and the line buffer then.
struct Lines {
  std::vector<std::string> lines;
  std::string last;
};

Lines ReadAllLines(TextReader& reader, bool raw = false) {
  Lines out;
  std::vector<char> line(reader.lineLimit + 1, 'x');
  while (TextReaderReadLineEx(&reader, line.data(), raw)) out.lines.emplace_back(line.data());
  out.last = line.data();
  return out;
}

// The text must outlive the reader.
TextReader MemoryReader(const std::string& text, uint32_t lineLimit = 64) {
  TextReader reader;
  EXPECT_TRUE(
      TextReaderInit(&reader, false, 0, 0, '[', lineLimit, int64_t(text.size()), const_cast<char*>(text.data())));
  return reader;
}

TEST(TextReaderMemory, SkipsBreaksAndStopsAtTheNextSection) {
  const std::string text = "a\r\n\r\nb\n\n\rc\r[next]\nd";
  TextReader reader = MemoryReader(text);
  const Lines got = ReadAllLines(reader);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(got.last, "[next]");
  EXPECT_EQ(TextReaderPosition(&reader), 18);
  // Raw reading goes through headers.
  TextReader raw = MemoryReader(text);
  EXPECT_EQ(ReadAllLines(raw, true).lines, (std::vector<std::string>{"a", "b", "c", "[next]", "d"}));
}

TEST(TextReaderMemory, CutsLongLinesAndDropsTheirRest) {
  const std::string text = "abcdefghij\nxy";
  TextReader reader = MemoryReader(text, 4);
  EXPECT_EQ(ReadAllLines(reader).lines, (std::vector<std::string>{"abcd", "xy"}));
}

TEST(TextReaderMemory, LengthMinusOneReadsToTheNul) {
  char text[] = "one\ntwo";
  TextReader reader;
  ASSERT_TRUE(TextReaderInit(&reader, false, 0, 0, 0, 16, -1, text));
  EXPECT_EQ(reader.totalSize, 7);
  EXPECT_EQ(ReadAllLines(reader).lines, (std::vector<std::string>{"one", "two"}));
}

TEST(TextReaderMemory, FindSectionReadAllAndRewind) {
  const std::string text = "; comment\n[first]\nx=1\n[second]\na\\\nb\n\nc\n[third]\n";
  TextReader reader = MemoryReader(text);
  char line[65] = "";
  ASSERT_TRUE(TextReaderFindSection(&reader, "[second]", line));
  EXPECT_STREQ(line, "[second]");
  uint32_t size = 0;
  char* all = TextReaderReadAll(&reader, line, &size);
  ASSERT_NE(all, nullptr);
  EXPECT_STREQ(all, "ab\r\nc\r\n");
  EXPECT_EQ(size, 8u);
  EXPECT_STREQ(line, "[third]");
  MemFreeAndNil(all);

  // The line buffer already holds the header: nothing is read.
  const int64_t here = TextReaderPosition(&reader);
  EXPECT_TRUE(TextReaderFindSection(&reader, "[third]", line));
  EXPECT_EQ(TextReaderPosition(&reader), here);

  EXPECT_TRUE(TextReaderFindSection(&reader, "[first]", line));
  EXPECT_TRUE(TextReaderReadLine(&reader, line));
  EXPECT_STREQ(line, "x=1");
  EXPECT_FALSE(TextReaderFindSection(&reader, "[missing]", line));

  TextReaderRewind(&reader, line);
  EXPECT_STREQ(line, "");
  ASSERT_TRUE(TextReaderFindLine(&reader, line));
  EXPECT_STREQ(line, "[first]");
  ASSERT_TRUE(TextReaderFindLine(&reader, line));
  EXPECT_STREQ(line, "[second]");
  TextReaderClose(&reader);
}

TEST(TextReaderMemory, ReadAllGrowsPastItsFirstBlock) {
  std::string text = "[s]\n";
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string l = "line number " + std::to_string(i);
    text += l + "\n";
    expected += l + "\r\n";
  }
  TextReader reader = MemoryReader(text);
  char line[65] = "";
  ASSERT_TRUE(TextReaderFindSection(&reader, "[s]", line));
  uint32_t size = 0;
  char* all = TextReaderReadAll(&reader, line, &size);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::string(all), expected);
  EXPECT_EQ(size, expected.size() + 1);
  MemFreeAndNil(all);
}

TEST(TextReaderMemory, OwnBufferAndSpareLineAreFreedOnClose) {
  TextReader reader;
  ASSERT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 8, 16, nullptr));
  ASSERT_NE(reader.spareLine, nullptr);
  EXPECT_FALSE(TextReaderReadLine(&reader, reader.spareLine));  // an all-zero text has one empty line, not returned
  TextReaderClose(&reader);
  EXPECT_EQ(reader.data, nullptr);
  EXPECT_EQ(reader.spareLine, nullptr);
}

}  // namespace
}  // namespace zova
