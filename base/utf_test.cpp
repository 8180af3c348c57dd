#include "base/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace zova {
namespace {

std::string ToUtf8(std::u16string_view s, int dstMax = 64) {
  char buf[128];
  const int n = WideToUtf8(s.data(), buf, int(s.size()), dstMax);
  return std::string(buf, size_t(n));
}

std::u16string ToWide(std::string_view s, int maxUnits = 64) {
  char16_t buf[128];
  const int n = Utf8ToWideN(s.data(), buf, int(s.size()), maxUnits);
  EXPECT_EQ(buf[n], 0);
  return std::u16string(buf, size_t(n));
}

TEST(WideToUtf8, EncodesEachLengthAndPairs) {
  EXPECT_EQ(ToUtf8(u"A"), "A");
  EXPECT_EQ(ToUtf8(u"\u00e9"), "\xc3\xa9");
  EXPECT_EQ(ToUtf8(u"\u65e5"), "\xe6\x97\xa5");
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
}

TEST(WideToUtf8, LoneHighSurrogateAtEndOfCountIsThreeBytes) {
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  char buf[16];
  EXPECT_EQ(WideToUtf8(pair, buf, 1, 15), 3);
  EXPECT_EQ(std::string(buf), "\xed\xa0\xbd");
  EXPECT_EQ(WideToUtf8(pair, buf, 2, 15), 4);
  EXPECT_EQ(WideToUtf8(pair, buf, -1, 15), 4);
}

TEST(WideToUtf8, CharacterThatDoesNotFitIsNotWritten) {
  EXPECT_EQ(ToUtf8(u"a\u00e9", 2), "a");
  EXPECT_EQ(ToUtf8(u"ab\U0001F600", 5), "ab");
  // Measuring without a destination counts every byte.
  EXPECT_EQ(WideToUtf8Core(u"a\u00e9\U0001F600", nullptr, -1, 0), 7);
}

TEST(WideToUtf8, StopsAtNulInsideCount) {
  const char16_t s[] = {'a', 0, 'b'};
  EXPECT_EQ(ToUtf8(std::u16string_view(s, 3)), "a");
}

TEST(Utf8ToWide, InvalidInputGivesUnderscores) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"A\x80\x80" "B", u"A_B"},
      {"\xf4\x90\x80\x80", u"_"},              // above 10FFFFh
      {"\xf8\x80" "x", u"_x"},                  // F8h never leads
      {"\xe6\x97", u"_"},                       // lead byte cut short
      {"\xc3", u"_"},
      {"\xf0\x80\x80\x80", u"_"},               // overlong four-byte form
      {"\xc0\x80", std::u16string(1, u'\0')},   // overlong two-byte form decoded by its bits
      {"\xed\xa0\xbd", u"\xd83d"},              // surrogate bits kept, as the encoder writes them
      {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff"},
  };
  for (const auto& c : cases) {
    char16_t buf[16];
    const int n = Utf8ToWideN(c.in.data(), buf, int(c.in.size()), 15);
    EXPECT_EQ(std::u16string(buf, size_t(n)), c.out) << c.in;
  }
}

TEST(Utf8ToWide, RoundTripsValidText) {
  const std::u16string text = u"Ünïcödé файл 日本 \U0001F600.txt";
  EXPECT_EQ(ToWide(ToUtf8(text)), text);
}

TEST(Utf8ToWide, NulInCountedTextEndsOrBecomesUnderscore) {
  const char s[] = {'a', 0, 'b'};
  char16_t buf[8];
  EXPECT_EQ(Utf8ToWideCore(s, buf, 3, false, 7), 1);
  EXPECT_EQ(Utf8ToWideCore(s, buf, 3, true, 7), 3);
  EXPECT_EQ(std::u16string(buf), u"a_b");
}

TEST(Utf8ToWide, PairNeedingTwoUnitsWithOneLeftIsNotWritten) {
  char16_t buf[8];
  EXPECT_EQ(Utf8ToWideN("ab\xf0\x9f\x98\x80", buf, -1, 3), 2);
  EXPECT_EQ(std::u16string(buf), u"ab");
  EXPECT_EQ(Utf8ToWideN("ab\xf0\x9f\x98\x80", buf, -1, 4), 4);
}

TEST(Utf8ToWide, CountingAndCutPosition) {
  const char* s = "a\xc3\xa9\xf0\x9f\x98\x80z";  // 1 + 1 + 2 + 1 units, 1 + 2 + 4 + 1 bytes
  EXPECT_EQ(Utf8ToWideN(s, nullptr, -1, 0), 5);
  EXPECT_EQ(Utf8ToWideN(s, nullptr, -1, -2), 3);  // "a" and "é" fit into 2 units
  EXPECT_EQ(Utf8ToWideN(s, nullptr, -1, -3), 3);  // the pair does not fit into 3
  EXPECT_EQ(Utf8ToWideN(s, nullptr, -1, -4), 7);
  EXPECT_EQ(Utf8ToWideN(s, nullptr, -1, -100), 8);
}

}  // namespace
}  // namespace zova
