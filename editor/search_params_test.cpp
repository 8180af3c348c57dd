#include "editor/search_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/edit_buffer.h"

namespace zova {
namespace {

SearchPattern Bytes(const std::string& bytes) {
  SearchPattern p;
  p.length = int32_t(bytes.size());
  std::memcpy(p.bytes, bytes.data(), bytes.size());
  return p;
}

TEST(SearchParamsTest, TheHistoryKeeps32AndMovesARepeatedPatternUp) {
  SearchParams params;
  for (int i = 0; i < 33; ++i) SearchHistoryAdd(params, Bytes("p" + std::to_string(i)));
  ASSERT_EQ(params.history.size(), 32u);
  EXPECT_EQ(params.history.front().bytes, std::vector<uint8_t>({'p', '3', '2'}));
  EXPECT_EQ(params.history.back().bytes, std::vector<uint8_t>({'p', '1'})) << "p0 was pushed out";
  SearchHistoryAdd(params, Bytes("p5"));
  EXPECT_EQ(params.history.size(), 32u);
  EXPECT_EQ(params.history.front().bytes, std::vector<uint8_t>({'p', '5'}));
  EXPECT_EQ(params.history.back().bytes, std::vector<uint8_t>({'p', '1'})) << "nothing else dropped";
  SearchPattern wide = Bytes("p5");
  wide.unicode = true;
  SearchHistoryAdd(params, wide);
  EXPECT_TRUE(params.history[0].unicode);
  EXPECT_FALSE(params.history[1].unicode) << "the same bytes as UTF-16 are another entry";
}

TEST(SearchParamsTest, ABlockCopiedInTheEditorIsOfferedOnce) {
  EditorClipboard& c = EditorClipboardBlock();
  c.data.assign(16, 0x41);
  c.data[3] = 0x07;
  ++c.generation;
  SearchPattern p = Bytes("old");
  p.caseSensitive = true;
  p.repetitions = 3;
  ASSERT_TRUE(SearchTakeClipboard(p));
  EXPECT_EQ(p.length, 16);
  EXPECT_EQ(p.bytes[3], 0x07);
  EXPECT_TRUE(p.hexFocus);
  EXPECT_FALSE(p.caseSensitive);
  EXPECT_EQ(p.repetitions, 0);
  EXPECT_EQ(std::u16string(p.text), u"AAA.AAAAAAAAAAAA") << "control characters as dots";
  EXPECT_FALSE(SearchTakeClipboard(p)) << "the same block again";
  c.data.assign(1026, 0);
  ++c.generation;
  EXPECT_FALSE(SearchTakeClipboard(p)) << "too long for a pattern";
  EditorClipboardBlock() = EditorClipboard{};
}

TEST(SearchParamsTest, UnusablePatternsAndFieldConversions) {
  SearchPattern p = Bytes("0123456789012345678901234567890123456789");
  EXPECT_TRUE(SearchPatternUsable(p));
  p.repetitions = 2000;
  EXPECT_FALSE(SearchPatternUsable(p)) << "80,000 bytes";
  EXPECT_FALSE(SearchPatternUsable(Bytes("")));
  SearchPattern one = Bytes("A");
  one.unicode = true;
  EXPECT_FALSE(SearchPatternUsable(one));

  uint8_t bytes[16] = {};
  EXPECT_EQ(SearchTextToBytes(u"Ab", 2, true, bytes, 16), 4);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(SearchTextToBytes(u"Ab", 2, false, bytes, 16), 2);
  EXPECT_EQ(bytes[1], 'b');
  char16_t text[8] = {};
  EXPECT_EQ(SearchBytesToText(reinterpret_cast<const uint8_t*>("A\0b\0"), 4, true, text, 8), 2);
  EXPECT_EQ(std::u16string(text, 2), u"Ab");

  EXPECT_EQ(SearchBytesToHex(reinterpret_cast<const uint8_t*>("\x0a\xff"), 2), u"0A FF");
  EXPECT_EQ(SearchHexToBytes(u"0a ff10", bytes, 16), 3);
  EXPECT_EQ(bytes[2], 0x10);
  EXPECT_EQ(SearchHexToBytes(u"0a f", bytes, 16), -1) << "a lone digit";
  EXPECT_EQ(SearchHexToBytes(u"zz", bytes, 16), -1);
  EXPECT_EQ(SearchHexToBytes(u"01 02 03", bytes, 2), -1) << "more than fits";
}

}  // namespace
}  // namespace zova
