/*
 * Checks the raw line reader, the CR LF writer and the section reader over DOS handles, with files
 * on the simulated drive T:. Reader cases put their bytes into a host file, open it and compare
 * the lines that come back, some with buffers so small that refills fall inside lines and line
 * ends. The writer case reads the host file back after closing the handle. The section reader
 * takes over the handle it is given, whereas the raw reader leaves closing to the test.
 */
#include "base/dos_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_test_machine.h"
#include "base/format.h"
#include "base/mem.h"
#include "base/text_reader.h"

namespace zova {
namespace {

int OpenHostFile(DosTestMachine& m, const std::string& name, const std::string& bytes) {
  m.writeHostFile(name, bytes);
  const int h = DosOpenRead(("T:\\" + name).c_str(), kDosModeRead);
  EXPECT_GT(h, 0) << DosLastError;
  return h;
}

std::vector<std::string> RawLines(uint16_t handle, uint32_t size) {
  // line is one byte longer than the buffer: a piece of an overlong line can fill size bytes and
  // still needs its terminator.
  std::vector<char> buffer(size), line(size + 1);
  uint32_t unconsumed = 0;
  std::vector<std::string> lines;
  while (DosReadLineRaw(handle, line.data(), size, &unconsumed, buffer.data())) lines.emplace_back(line.data());
  // The end stays the end.
  EXPECT_FALSE(DosReadLineRaw(handle, line.data(), size, &unconsumed, buffer.data()));
  EXPECT_STREQ(line.data(), "");
  return lines;
}

TEST(DosReadLineRaw, LineEndsAndTheEndOfText) {
  DosTestMachine m;
  using V = std::vector<std::string>;
  // In a CR CR LF b the first CR ends a, and the second pairs with the LF to make one empty line.
  // LF CR is no pair, so a LF CR b gives an empty line too.
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"ab\ncd\n", {"ab", "cd"}},
      {"ab\ncd", {"ab", "cd"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {std::string("a\0b\n", 4), {"a", "b"}},
      {"ab\x1A"
       "cd\r\n",
       {"ab"}},
      {"\x1A"
       "ab",
       {}},
      {"", {}},
      {"\r\n", {""}},
  };
  // A buffer of 3 puts line ends on refill boundaries; 64 holds everything.
  for (uint32_t size : {3u, 64u}) {
    for (const Case& c : cases) {
      const int h = OpenHostFile(m, "lines.txt", c.bytes);
      EXPECT_EQ(RawLines(uint16_t(h), size), c.lines) << "size " << size << ": " << c.bytes;
      DosCloseHandle(uint16_t(h));
    }
  }
}

TEST(DosReadLineRaw, OverlongLinesComeInPiecesAndCrLfAcrossARefill) {
  DosTestMachine m;
  int h = OpenHostFile(m, "long.txt", "abcdefghij\nk");
  // With 4 bytes stored, a fifth that is not a line end stays unconsumed and opens the next piece,
  // so nothing is lost between abcd and efgh.
  EXPECT_EQ(RawLines(uint16_t(h), 4), (std::vector<std::string>{"abcd", "efgh", "ij", "k"}));
  DosCloseHandle(uint16_t(h));
  // CR is the last byte of a buffer, LF the first of the next.
  h = OpenHostFile(m, "split.txt", "abc\r\nxyz");
  // Consuming the CR empties the buffer and refills it at once, so the check for a following LF
  // already sees the new bytes.
  EXPECT_EQ(RawLines(uint16_t(h), 4), (std::vector<std::string>{"abc", "xyz"}));
  DosCloseHandle(uint16_t(h));
}

TEST(DosWriteLine, WritesTextAndCrLf) {
  DosTestMachine m;
  const int h = DosExtendedOpen("T:\\out.txt", 0x2002, kDosActionCreateOrTruncate, 0x20, DosLfnFlags, nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(DosWriteTextCrLf(uint16_t(h), "hello", -1), 7);
  EXPECT_EQ(DosWriteTextCrLf(uint16_t(h), "", -1), 2);
  EXPECT_TRUE(DosWriteLine(uint16_t(h), "abcdef", 3));

  char buffer[16];
  ArgRecord args;
  args.ptr("key").u32(42);
  EXPECT_TRUE(DosWriteFormattedLine(uint16_t(h), "%s=%d", args, 16, buffer));
  EXPECT_TRUE(DosWriteFormattedLine(uint16_t(h), "%s=%d", args, 7, buffer));  // cut to 4 bytes
  const size_t before = m.calls().size();
  // 3 bytes leave no room for text, so the call fails before reaching DOS, as the unchanged call
  // count shows.
  EXPECT_FALSE(DosWriteFormattedLine(uint16_t(h), "%s=%d", args, 3, buffer));
  EXPECT_EQ(m.calls().size(), before);
  DosCloseHandle(uint16_t(h));
  EXPECT_EQ(m.readHostFile("out.txt"), "hello\r\n\r\nabc\r\nkey=42\r\nkey=\r\n");

  EXPECT_EQ(DosWriteTextCrLf(uint16_t(h), "x", 1), 0);
  EXPECT_FALSE(DosWriteFormattedLine(uint16_t(h), "%s=%d", args, 16, buffer));
}

// What the hooks record is static because they are functions without an object. It outlives a
// test, so a second user would have to reset the counters as well as percents.
struct ProgressLog {
  static inline std::vector<int> percents;
  static inline int opened = 0;
  static inline int closed = 0;
  static void* Open() {
    ++opened;
    return &percents;
  }
  static void Show(void*, TextArg, int percent) { percents.push_back(percent); }
  static void Close(void*) { ++closed; }
};

TEST(TextReaderFile, SectionsAndTheEndOfASection) {
  DosTestMachine m;
  const int h = OpenHostFile(m, "s.ini", "[one]\r\ntext\r\n\r\n[two]\r\nmore\r\n[three]");
  TextReader reader;
  char line[513];
  ASSERT_TRUE(TextReaderOpenBuf(&reader, uint16_t(h), nullptr, 0, '[', 512));
  line[0] = 0;
  ASSERT_TRUE(TextReaderFindSection(&reader, "[one]", line));
  EXPECT_TRUE(TextReaderReadLine(&reader, line));
  EXPECT_STREQ(line, "text");
  // 7 bytes of [one] and CR LF, then 6 of text and CR LF: the position counts consumed lines, not
  // what the buffer has read ahead.
  EXPECT_EQ(TextReaderPosition(&reader), 13);
  // The empty line is passed over, and the next header ends the section: false, with the header
  // left in line.
  EXPECT_FALSE(TextReaderReadLine(&reader, line));
  EXPECT_STREQ(line, "[two]");
  ASSERT_TRUE(TextReaderFindSection(&reader, "[three]", line));
  EXPECT_FALSE(TextReaderReadLine(&reader, line));
  EXPECT_EQ(TextReaderPosition(&reader), 35);
  ASSERT_TRUE(TextReaderFindSection(&reader, "[two]", line));
  uint32_t size = 0;
  char* all = TextReaderReadAll(&reader, line, &size);
  ASSERT_NE(all, nullptr);
  EXPECT_STREQ(all, "more\r\n");
  MemFreeAndNil(all);
  TextReaderClose(&reader);
  EXPECT_EQ(reader.handle, 0);
  EXPECT_FALSE(DosCloseHandle(uint16_t(h)));  // the reader closed it
}

TEST(TextReaderFile, FormatCheckRefusesFilesThatAreNoSectionFiles) {
  DosTestMachine m;
  struct Case {
    const char* bytes;
    bool found;
  } cases[] = {
      {"hello\n[one]\n", false},     {"; note\n[one]\n", true}, {"# note\n[one]\n", true},
      {"\n\n[zero]\n[one]\n", true}, {"oops\n[one]\n", true},  // begins with the header's first byte
  };
  const char* headers[] = {"[one]", "[one]", "[one]", "[one]", "o"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int h = OpenHostFile(m, "c.ini", cases[i].bytes);
    char buffer[64], line[65] = "";
    TextReader reader;
    ASSERT_TRUE(TextReaderOpenBuf(&reader, uint16_t(h), buffer, 0, '[', sizeof buffer));
    EXPECT_EQ(TextReaderFindSection(&reader, headers[i], line), cases[i].found) << cases[i].bytes;
    TextReaderClose(&reader);
  }
}

TEST(TextReaderFile, ProgressIsShownEvery256LinesWithTheFilePosition) {
  DosTestMachine m;
  std::string text;
  // Four digits for all i keep the lines equally long, which the percentages below rely on.
  for (int i = 0; i < 600; ++i) text += "line " + std::to_string(1000 + i) + "\r\n";  // 11 bytes each
  const int h = OpenHostFile(m, "p.txt", text);
  static const TextReaderProgressHooks hooks = {ProgressLog::Open, ProgressLog::Show, ProgressLog::Close};
  SetTextReaderProgressHooks(&hooks);
  ProgressLog::percents.clear();
  TextReader reader;
  ASSERT_TRUE(TextReaderOpenBuf(&reader, uint16_t(h), nullptr, TextPtr("Loading"), '[', 200));
  EXPECT_EQ(reader.totalSize, int64_t(text.size()));
  ASSERT_NE(reader.spareLine, nullptr);
  int lines = 0;
  while (TextReaderReadLine(&reader, reader.spareLine)) ++lines;
  EXPECT_EQ(lines, 600);
  EXPECT_EQ(TextReaderPosition(&reader), int64_t(text.size()));
  TextReaderClose(&reader);
  SetTextReaderProgressHooks(nullptr);
  // Of the multiples of 256 only 256 and 512 lie within 600 lines: 2816 and 5632 of 6600 bytes,
  // rounded down to 42 and 85 percent.
  EXPECT_EQ(ProgressLog::percents, (std::vector<int>{256 * 11 * 100 / 6600, 512 * 11 * 100 / 6600}));
  EXPECT_EQ(ProgressLog::opened, 1);
  EXPECT_EQ(ProgressLog::closed, 1);
}

}  // namespace
}  // namespace zova
