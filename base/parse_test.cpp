#include "base/parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/endian.h"
#include "base/format_settings.h"

namespace zova {
namespace {

// A record of plain bytes, pre-filled so that untouched bytes show.
struct Record {
  uint8_t bytes[64];
  Record() { std::memset(bytes, 0xEE, sizeof bytes); }
  uint32_t u32(size_t at) const { return LoadLe32(bytes + at); }
  uint64_t u64(size_t at) const { return LoadLe64(bytes + at); }
  uint16_t u16(size_t at) const { return LoadLe16(bytes + at); }
  void pointer(size_t at, const void* p) { StoreLe64(bytes + at, uint64_t(reinterpret_cast<uintptr_t>(p))); }
};

int Parse(const char* text, const char* fmt, Record& r, bool position = false) {
  return ParseFormatted(text, fmt, r.bytes, sizeof r.bytes, position);
}

TEST(ParseFormatted, NumbersTable) {
  const struct {
    const char* text;
    const char* fmt;
    int result;
    uint64_t value;  // the first field, read at its value size
    int size;
  } cases[] = {
      {"  42", " %l", 0, 42, 4},
      {"42", " %l", 0, 42, 4},  // a blank in the format also matches none
      {"42abc", "%l", 1, 42, 4},
      {"42 x", "%l", 0, 42, 4},
      {"42,x", "%l", 0, 42, 4},
      {"42;x", "%l", 0, 42, 4},
      {"5;x", "%l;", 0, 5, 4},  // the last consumed character was a semicolon
      {"-5", "%l", 0, 0xFFFFFFFB, 4},
      {"-5", "%lu", -1, 0xEEEEEEEE, 4},
      {"+5", "%lu", 0, 5, 4},
      {"0x1F", "%l", 0, 31, 4},
      {"0X1f", "%u", 0, 31, 4},
      {"1F", "%lx", 0, 31, 4},
      {"101", "%lb", 0, 5, 4},
      {"17", "%lo", 0, 15, 4},
      {"0x1F", "%lo", 1, 0, 4},  // no "0x" for octal: 0, then a letter follows
      {"1\xC2\xA0" "234", "%~l", 0, 1234, 4},
      {"1\xC2\xA0" "234", "%l", 0, 1234, 4},  // the UTF-8 no-break space always separates
      {"1 234", "%l", 0, 1, 4},
      {"1 234", "% l", 0, 1234, 4},
      {"1  234", "% l", 0, 1, 4},  // never two separators in a row
      {"1,234,567", "%,l", 0, 1234567, 4},
      {"1x2", "%?l", 0, 12, 4},
      {"12", "%?l", 0, 12, 4},
      {"1234 5678", "% lx", 0, 0x12345678, 4},
      {"70000", "%h", -1, 0xEEEE, 2},
      {"65535", "%h", 0, 0xFFFF, 2},
      {"-32768", "%hi", 0, 0x8000, 2},
      {"-32769", "%h", -1, 0xEEEE, 2},
      {"4294967295", "%l", 0, 0xFFFFFFFF, 4},
      {"4294967296", "%l", -1, 0xEEEEEEEE, 4},
      {"-2147483648", "%l", 0, 0x80000000, 4},
      {"-2147483649", "%l", -1, 0xEEEEEEEE, 4},
      {"18446744073709551615", "%I", 0, ~0ull, 8},
      {"18446744073709551616", "%I", -1, 0xEEEEEEEEEEEEEEEEull, 8},
      {"+9223372036854775808", "%I", -1, 0xEEEEEEEEEEEEEEEEull, 8},
      {"-9223372036854775808", "%q", 0, 0x8000000000000000ull, 8},
      {"9223372036854775808", "%q", -1, 0xEEEEEEEEEEEEEEEEull, 8},
      {"123456789", "%lx", -1, 0xEEEEEEEE, 4},  // a ninth digit shifts bits out
      {"123456789", "%Ix", 0, 0x123456789ull, 8},
      {"FFFFFFFFFFFFFFFF", "%IX", 0, ~0ull, 8},
      {"12345", "%3l", 1, 123, 4},  // the width limits the digits
      {"1A", "%p", 0, 0x1A, 4},
      {"-1", "%p", -1, 0xEEEEEEEE, 4},
      {" 5", "%i", -1, 0xEEEEEEEE, 4},  // bare i: no blank skipping
      {"-7", "%i", 0, 0xFFFFFFF9, 4},
      {"0x10", "%i", 1, 0, 4},  // bare i: no "0x"
      {"", "%l", -1, 0xEEEEEEEE, 4},
      {"x", "%l", -1, 0xEEEEEEEE, 4},
  };
  for (const auto& c : cases) {
    Record r;
    EXPECT_EQ(Parse(c.text, c.fmt, r), c.result) << c.fmt << " on " << c.text;
    const uint64_t got = c.size == 2 ? r.u16(0) : c.size == 4 ? r.u32(0) : r.u64(0);
    EXPECT_EQ(got, c.value) << c.fmt << " on " << c.text;
  }
}

TEST(ParseFormatted, LiteralsWildcardsAndCounts) {
  Record r;
  EXPECT_EQ(Parse("scan_range=100-200", "scan_range=%I?%I", r), 0);
  EXPECT_EQ(r.u64(0), 100u);
  EXPECT_EQ(r.u64(8), 200u);
  EXPECT_EQ(Parse("abc=7", "*=%l", r), 0);
  EXPECT_EQ(r.u32(0), 7u);
  EXPECT_EQ(Parse("\xC3\xA9" "b", "?b", r), 0);  // one character, not one byte
  EXPECT_EQ(Parse("%", "%%", r), -1);
  EXPECT_EQ(Parse("abd", "abc", r), -1);
  EXPECT_EQ(Parse("abcd", "abc", r), -1);  // a letter follows the whole format
  EXPECT_EQ(Parse("1,x", "%l,%l", r), 1);
  EXPECT_EQ(Parse("1,2,x", "%l,%l,%l", r), 2);
  EXPECT_EQ(Parse("a \t b", "a b", r), 0);
  EXPECT_EQ(ParseFormatted("12 34", "%l %l", nullptr, false), 0);  // matching only
}

TEST(ParseFormatted, SlotLayoutFollowsTheFormatter) {
  Record r;
  EXPECT_EQ(Parse("-1 2", "%8$%l %$%l", r), 0);
  EXPECT_EQ(r.u64(0), ~0ull);  // a decimal fills its raised slot
  EXPECT_EQ(r.u32(8), 2u);
  Record h;
  EXPECT_EQ(Parse("FF 3", "%8$%lx %$%hd", h), 0);
  EXPECT_EQ(h.u32(0), 0xFFu);
  EXPECT_EQ(h.u32(4), 0xEEEEEEEEu);  // hex stores its value size only
  EXPECT_EQ(h.u16(8), 3u);
  Record q;
  EXPECT_EQ(Parse("1 2", "%16$%q %I", q), 0);
  EXPECT_EQ(q.u64(0), 1u);
  EXPECT_EQ(q.u64(8), 2u);  // "q" stays 8 bytes
  Record s;
  EXPECT_EQ(Parse("5", "%12#%l", s), 0);
  EXPECT_EQ(s.u32(12), 5u);
  EXPECT_EQ(s.u32(0), 0xEEEEEEEEu);
}

TEST(ParseFormatted, Strings) {
  char a[32], b[32];
  char16_t w[8];
  auto parse2 = [&](const char* text, const char* fmt) {
    Record r;
    r.pointer(0, a);
    r.pointer(8, b);
    std::memset(a, 'Z', sizeof a);
    std::memset(b, 'Z', sizeof b);
    return Parse(text, fmt, r);
  };
  EXPECT_EQ(parse2("", "%31s"), 0);
  EXPECT_STREQ(a, "");
  EXPECT_EQ(parse2("key=5 more", "%31s=%31s"), 0);
  EXPECT_STREQ(a, "key");
  EXPECT_STREQ(b, "5 more");
  EXPECT_EQ(parse2("\"a b\" rest", "%\"31s"), 0);
  EXPECT_STREQ(a, "a b");
  EXPECT_EQ(parse2("  plain text", "%\"31s"), 0);
  EXPECT_STREQ(a, "plain text");
  EXPECT_EQ(parse2("\"say \"\"hi\"\"\" x", "%\"31s %31s"), 0);
  EXPECT_STREQ(a, "say \"\"hi\"\"");
  EXPECT_STREQ(b, "x");
  EXPECT_EQ(parse2("ab cd", "%31s:%l"), 1);  // no ":" in the text: the value stops at a space
  EXPECT_STREQ(a, "ab");
  EXPECT_EQ(parse2("abcdef=1", "%.3s=%l"), 1);  // only the width is taken when text follows
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(parse2("abcdef", "%3s"), 0);  // at the format's end the value's end is kept
  EXPECT_STREQ(a, "def");
  EXPECT_EQ(parse2("abcdef", "%-3s"), 1);
  EXPECT_STREQ(a, "abc");

  Record r;
  r.pointer(0, w);
  EXPECT_EQ(Parse("abcdef\xC3\xA9", "%3W", r), 0);
  EXPECT_EQ(std::u16string(w), u"abc");
  EXPECT_EQ(Parse("\"x \xC3\xA9\"", "%\"7W", r), 0);
  EXPECT_EQ(std::u16string(w), u"x \u00E9");
}

TEST(ParseFormatted, DeviceDescriptorLine) {
  char16_t path[1024];
  uint8_t rec[40];
  StoreLe64(rec + 32, uint64_t(reinterpret_cast<uintptr_t>(path)));
  const char* fmt = "%l:%l:%l:%l:%l:%l:%I:%\"1023W";
  ASSERT_EQ(ParseFormatted("1:2:3:0x10:5:6:0x100000000:\"C:\\My Files\\d.img\"", fmt, rec, sizeof rec, false), 0);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(LoadLe32(rec + 4 * i), i == 3 ? 16u : i + 1);
  EXPECT_EQ(LoadLe64(rec + 24), 0x100000000ull);
  EXPECT_EQ(std::u16string(path), u"C:\\My Files\\d.img");
  ASSERT_EQ(ParseFormatted("1:2:3:4:5:6:7:D:\\x.img", fmt, rec, sizeof rec, false), 0);
  EXPECT_EQ(std::u16string(path), u"D:\\x.img");
}

TEST(ParseFormatted, RefusesStoresItCannotBound) {
  char a[4];
  Record r;
  r.pointer(0, a);
  EXPECT_EQ(Parse("abc", "%s", r), -1);  // no width: the capacity is unknown
  EXPECT_EQ(Parse("abc", "%.s", r), -1);
  EXPECT_EQ(Parse("abc", "%W", r), -1);
  Record null;
  null.pointer(0, nullptr);
  EXPECT_EQ(Parse("abc", "%3s", null), -1);
  EXPECT_EQ(ParseFormatted("abc", "%s", nullptr, false), 0);  // nothing stored: fine
  uint8_t small[4];
  EXPECT_EQ(ParseFormatted("1 2", "%l %l", small, sizeof small, false), 1);
  EXPECT_EQ(ParseFormatted("1", "%I", small, sizeof small, false), -1);
  EXPECT_EQ(ParseFormatted("1", "%8#%l", small, sizeof small, false), -1);
  EXPECT_EQ(ParseFormatted("abcdef", "%.c", small, sizeof small, false), -1);
  uint8_t big[8];
  EXPECT_EQ(ParseFormatted("abcdef", "%.c", big, sizeof big, false), 0);
  EXPECT_EQ(std::memcmp(big, "abcdef", 6), 0);
  EXPECT_EQ(ParseFormatted("abcdef", "%.c", static_cast<void*>(big), false), -1);  // size unknown
}

TEST(ParseFormatted, InlineBytes) {
  Record r;
  EXPECT_EQ(Parse("1F2A 5", "%2cx%l", r), 0);
  EXPECT_EQ(r.bytes[0], 0x1F);
  EXPECT_EQ(r.bytes[1], 0x2A);
  EXPECT_EQ(r.u32(4), 5u);  // two bytes take one 4-byte slot
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "a5";
  Record x;
  EXPECT_EQ(Parse((hex + " 9").c_str(), "%32cX %l", x), 0);
  EXPECT_EQ(x.bytes[31], 0xA5);
  EXPECT_EQ(x.u32(32), 9u);
  Record c;
  EXPECT_EQ(Parse("xy", "%c%c", c), 0);
  EXPECT_EQ(c.u32(0), uint32_t('x'));  // the slot is cleared first
  EXPECT_EQ(c.u32(4), uint32_t('y'));
  EXPECT_EQ(Parse("", "%c", c), -1);
  EXPECT_EQ(Parse("zz", "%cx", c), -1);
  Record shortHex;  // bytes past the digits are zero, the slot's tail untouched
  EXPECT_EQ(Parse("ab", "%3cx", shortHex), 0);
  EXPECT_EQ(shortHex.bytes[0], 0xAB);
  EXPECT_EQ(shortHex.bytes[1], 0);
  EXPECT_EQ(shortHex.bytes[2], 0);
  EXPECT_EQ(shortHex.bytes[3], 0xEE);
  EXPECT_EQ(ParseFormatted("ab;", "%2147483647cx", nullptr, 0, true), 2);  // a width near INT_MAX
  Record w;
  EXPECT_EQ(Parse("ab", "%5c%l", w), 1);
  EXPECT_EQ(std::memcmp(w.bytes, "ab   ", 5), 0);
}

TEST(ParseFormatted, PositionMode) {
  Record r;
  EXPECT_EQ(Parse("42  rest", "%l", r, true), 4);  // blanks after a final number
  EXPECT_EQ(Parse("vol[3]=xyz", "vol[%l]=", r, true), 7);
  EXPECT_EQ(Parse("5:6 \t", "%I:%l", r, true), 5);
  EXPECT_EQ(Parse("ab  ", "ab", r, true), 2);
  EXPECT_EQ(Parse("xyz", "", r, true), 0);
  EXPECT_EQ(Parse("vol(3)", "vol[%l]", r, true), -1);
  EXPECT_EQ(Parse("1,x", "%l,%l", r, true), -1);
}

TEST(ScanHelpers, BlankMatchAndSeparators) {
  const uint8_t saved = NbspByte();
  SetNbspByte(0xFF);
  EXPECT_FALSE(ScanBlankMatch('a', 0));
  EXPECT_TRUE(ScanBlankMatch('a', '?'));
  EXPECT_FALSE(ScanBlankMatch(0, '?'));
  EXPECT_TRUE(ScanBlankMatch('\t', ' '));
  EXPECT_TRUE(ScanBlankMatch(char(0xFF), '~'));
  EXPECT_TRUE(ScanBlankMatch(' ', char(0xFF)));
  EXPECT_FALSE(ScanBlankMatch('a', ' '));
  EXPECT_TRUE(ScanBlankMatch(',', ','));
  const char* t = "\xC2\xA0x";
  EXPECT_TRUE(ScanSkipGroupSeparator(&t, 0));
  EXPECT_STREQ(t, "x");
  EXPECT_FALSE(ScanSkipGroupSeparator(&t, 0));
  EXPECT_FALSE(ScanSkipGroupSeparator(&t, ','));
  EXPECT_TRUE(ScanSkipGroupSeparator(&t, '?'));
  EXPECT_FALSE(ScanSkipGroupSeparator(&t, '?'));  // never past the end
  EXPECT_TRUE(IsHexDigitChar('f') && IsHexDigitChar('F') && !IsHexDigitChar('g'));
  EXPECT_TRUE(IsOctalDigitChar('7') && !IsOctalDigitChar('8'));
  EXPECT_TRUE(IsBinaryDigitChar('1') && !IsBinaryDigitChar('2'));
  SetNbspByte(saved);
}

TEST(ParseFormatted, ReadsBackWhatTheFormatterWrote) {
  const char* fmt = "v=%l,%Ix,%~I,%hi,%8$%I:%4$%u";
  ArgRecord out;
  out.i32(-12).u64(0xDEADBEEF00ull).u64(1234567).u16(0x8001).u64(~0ull).u32(77);
  char line[128];
  ASSERT_GT(FormatNarrow(line, fmt, out, 127), 0);
  ArgRecord in;
  in.pad(out.size());
  ASSERT_EQ(ParseFormatted(line, fmt, in, false), 0) << line;
  EXPECT_EQ(std::memcmp(in.data(), out.data(), out.size()), 0) << line;
}

}  // namespace
}  // namespace zova
