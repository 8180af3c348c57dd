#include "base/path_shorten.h"

#include <gtest/gtest.h>

#include <string>

namespace zova {
namespace {

std::u16string Shorten(const std::u16string& text, bool keep, int width, int length = -1) {
  char16_t out[64];
  const int n = ShortenPathText(text.c_str(), length, out, keep, width);
  EXPECT_EQ(out[n], 0);
  return std::u16string(out, size_t(n));
}

TEST(ShortenPathText, CutsToTheWidthWithEllipsisAndExtension) {
  const std::u16string name = u"abcdefghijklmnop.txt";  // 20 units
  struct Case {
    bool keep;
    int width;
    std::u16string out;
  } cases[] = {
      {true, 12, u"abcde....txt"},
      {false, 12, u"abcdefghi..."},
      {true, 3, u"ab."},
      {false, 1, u"."},
      {true, 0, u""},
      {true, 20, name},
      {true, 99, name},
      {true, 8, u"abcde..."},
      {true, 9, u"ab....txt"},
      {true, -5, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Shorten(name, c.keep, c.width), c.out) << c.width << " keep " << c.keep;
}

TEST(ShortenPathText, HonoursAGivenLengthAndShortTexts) {
  EXPECT_EQ(Shorten(u"abcdefghij", false, 6, 8), u"abc...");
  EXPECT_EQ(Shorten(u"a.b", true, 2), u"a.");
  // An extension is only looked for within the text.
  EXPECT_EQ(Shorten(u"abcdefg", true, 5), u"ab...");
}

TEST(WPathExtLength, StopsAtSeparatorsAndReach) {
  const std::u16string s = u"dir.x\\file.tx";
  const char16_t* end = s.c_str() + s.size();
  EXPECT_EQ(WPathExtLength(end, 5), 3);
  EXPECT_EQ(WPathExtLength(end, 2), 0);
  const std::u16string t = u"c:.x\\abcdef";
  EXPECT_EQ(WPathExtLength(t.c_str() + t.size(), 10), 0);
}

}  // namespace
}  // namespace zova
