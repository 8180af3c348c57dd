/*
 * Tests the formatter from outside: each test packs arguments into a record, formats them and
 * compares the text that comes back. Narrow and Wide do the call and check the terminator, and
 * RunNarrowCases feeds them tables of format, argument builder and expected text. The builders
 * must append values in the order the formatter takes them, with stars before the value they
 * belong to. Tests that change the program-wide settings hold a SettingsGuard, so the order in
 * which tests run does not matter to them.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/format_settings.h"

namespace zova {
namespace {

// The buffers are one unit larger than this, because the NUL may stand at index maxlen.
constexpr int kRoom = 255;

std::string Narrow(const char* fmt, const ArgRecord& args, int maxlen = kRoom) {
  char buf[kRoom + 1];
  // The fill makes a missing NUL show up as 'Z' at buf[n], and the strlen check below catches a
  // NUL that came too early.
  std::memset(buf, 'Z', sizeof buf);
  const int n = FormatNarrow(buf, fmt, args, maxlen);
  EXPECT_EQ(buf[n], 0) << fmt;
  EXPECT_EQ(std::strlen(buf), size_t(n)) << fmt;
  return std::string(buf, size_t(n));
}

std::u16string Wide(const char* fmt, const ArgRecord& args, int maxlen = kRoom) {
  char16_t buf[kRoom + 1];
  std::fill(buf, buf + kRoom + 1, u'Z');
  const int n = FormatWide(buf, fmt, args, maxlen);
  EXPECT_EQ(buf[n], 0) << fmt;
  return std::u16string(buf, size_t(n));
}

// Restores the state the formatter reads after a test changed it.
class SettingsGuard {
 public:
  // Saves the current values, so it must be constructed before a test changes any of them. The
  // destructor also runs when a failed ASSERT returns early.
  SettingsGuard() : nbsp_(NbspByte()), k_(KilobyteSetting()), unitFirst_(SizeUnitFirst()) {}
  ~SettingsGuard() {
    SetNbspByte(nbsp_);
    SetKilobyteSetting(k_);
    SetSizeUnitFirst(unitFirst_);
  }

 private:
  uint8_t nbsp_;
  uint32_t k_;
  bool unitFirst_;
};

// One row of a narrow test. The builder fills a fresh record, and maxlen is given only where a row
// is about running out of room.
struct Case {
  const char* fmt;
  std::function<void(ArgRecord&)> args;
  const char* out;
  int maxlen = kRoom;
};

void RunNarrowCases(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    ArgRecord a;
    // Rows with nullptr hold an empty std::function, which would throw if called; they run on an
    // empty record.
    if (cases[i].args) cases[i].args(a);
    EXPECT_EQ(Narrow(cases[i].fmt, a, cases[i].maxlen), cases[i].out) << "case " << i << ": " << cases[i].fmt;
  }
}

TEST(FormatNarrow, IntegerConversions) {
  SettingsGuard guard;
  // Several rows expect 0xFF between groups, so the byte is set here and not left to what ran
  // before.
  SetNbspByte(0xFF);
  // The width counts digits and not separators: "% 6d" pads 1234 to 6 and then adds the separator,
  // which makes 7 units, and "% 07d" gives "0 001 234". Hex and binary digits group by four,
  // decimal ones by three. A sign does count: "%05d" of -42 is "-0042".
  const Case cases[] = {
      {"%hd|%h|%hi", [](ArgRecord& a) { a.u16(0xFFFF).u16(0xFFFF).u16(0xFFFF); }, "65535|65535|-1"},
      {"%08p", [](ArgRecord& a) { a.u32(0x1A2B); }, "00001A2B"},
      {"%lx %X %o", [](ArgRecord& a) { a.u32(0xABCD).u32(0xABCD).u32(255); }, "abcd ABCD ff"},
      {"%~I", [](ArgRecord& a) { a.u64(1234567); }, "1\xFF" "234\xFF" "567"},
      {"% 8lx", [](ArgRecord& a) { a.u32(0x12345678); }, "1234 5678"},
      {"% 6d|", [](ArgRecord& a) { a.u32(1234); }, "  1 234|"},
      {"% 08x", [](ArgRecord& a) { a.u32(0x12AB); }, "0000 12ab"},
      {"% 07d", [](ArgRecord& a) { a.u32(1234); }, "0 001 234"},
      {"% Id", [](ArgRecord& a) { a.u64(0x8000000000000000ull); }, "-9 223 372 036 854 775 808"},
      {"%d %ld", [](ArgRecord& a) { a.u32(0x80000000u).u32(uint32_t(-7)); }, "-2147483648 -7"},
      {"%+u %+u", [](ArgRecord& a) { a.u32(4000000000u).u32(0); }, "+4000000000 +0"},
      {"%+ld|%10+I|", [](ArgRecord& a) { a.u32(5).u64(7); }, "+5|        +7|"},
      {"%-5d|%5d|%05d", [](ArgRecord& a) { a.u32(42).u32(42).u32(uint32_t(-42)); }, "42   |   42|-0042"},
      {"%x %Ix %IX", [](ArgRecord& a) { a.u32(0).u64(0x100000000ull).u64(0x1000000ABull); }, "0 100000000 1000000AB"},
      {"%b %Ib", [](ArgRecord& a) { a.u32(5).u64(0x100000001ull); }, "101 100000000000000000000000000000001"},
      {"%'d %,u %\"d", [](ArgRecord& a) { a.u32(1234567).u32(1000).u32(12); }, "1'234'567 1,000 12"},
      {"% Ib", [](ArgRecord& a) { a.u64(0x1F); }, "1 1111"},
      {"%Qd %Q %qd", [](ArgRecord& a) { a.u64(~0ull).u64(~0ull).u64(~0ull); }, "-1 18446744073709551615 -1"},
      // "*" takes the low 16 bits, signed; a negative width gives no padding.
      {"%*d|%*d|", [](ArgRecord& a) { a.i32(5).u32(42).i32(-5).u32(42); }, "   42|42|"},
      {"%*.*s|", [](ArgRecord& a) { a.u32(0x10006).i32(2).ptr("abcdef"); }, "    ..|"},
  };
  RunNarrowCases(cases, std::size(cases));
}

// The double-quote flag is expected to act only on text that is empty or holds a space, so "ab"
// stays bare. A null text pointer ends output there.
TEST(FormatNarrow, TextAndEscapes) {
  SettingsGuard guard;
  SetNbspByte(0xFF);
  // In the formats a doubled backslash is one backslash for the formatter, so the escape is
  // handled at run time. A precision keeps the end of a text that is too long, or its start with
  // "-". Three units go to the dots, so "%.5s" of "abcdefgh" is "...gh", and a precision of 2
  // leaves just two dots.
  const Case cases[] = {
      {"%%|\\t|a\\^b\\$c|\\\\|\\~|~", nullptr, "%|\\t|abc|\\|~|\xFF"},
      {"ab\\", nullptr, "ab\\"},
      {"a\\nb", nullptr, "a\r\nb"},
      {"a\\nb", nullptr, "a", 2},  // the line break must fit whole
      {"a\\nb", nullptr, "a\r\n", 3},
      {"abcdef", nullptr, "abc", 3},
      {"abc", nullptr, "", 0},
      {"%s|%-4s|%4s|", [](ArgRecord& a) { a.ptr("xy").ptr("xy").ptr("xy"); }, "xy|xy  |  xy|"},
      {"%\"s %\"s %\"s", [](ArgRecord& a) { a.ptr("").ptr("a b").ptr("ab"); }, "\"\" \"a b\" ab"},
      {"%.5s %-.5s", [](ArgRecord& a) { a.ptr("abcdefgh").ptr("abcdefgh"); }, "...gh ab..."},
      {"%\".7s|", [](ArgRecord& a) { a.ptr("ab cdefgh"); }, "\"...gh\"|"},
      {"%.2s", [](ArgRecord& a) { a.ptr("abcdef"); }, ".."},
      {"%8.5s|", [](ArgRecord& a) { a.ptr("abcdefgh"); }, "   ...gh|"},
      // Whole characters only: the two-byte letters are never split.
      {"%.4s", [](ArgRecord& a) { a.ptr("\xC3\xA9\xC3\xA9\xC3\xA9"); }, "..."},
      {"%.5s", [](ArgRecord& a) { a.ptr("\xC3\xA9\xC3\xA9\xC3\xA9"); }, "...\xC3\xA9"},
      {"%.6s", [](ArgRecord& a) { a.ptr("\xC3\xA9\xC3\xA9\xC3\xA9"); }, "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"%s|", [](ArgRecord& a) { a.ptr("a\xC3\xA9z"); }, "a", 2},
      {"%sX", [](ArgRecord& a) { a.ptr("abcdef"); }, "abc", 3},
      {"ab%scd", [](ArgRecord& a) { a.ptr(nullptr); }, "ab"},
      {"%W", [](ArgRecord& a) { a.ptr(u"\u00E9\U0001F600"); }, "\xC3\xA9\xF0\x9F\x98\x80"},
      {"%s8|%sc", [](ArgRecord& a) { a.ptr("u8").ptr("c8"); }, "u8|c8"},
      {"a%#b", nullptr, "ab"},
  };
  RunNarrowCases(cases, std::size(cases));
}

// A conversion that is unknown or does not fit leaves no trace, so the expected text is what came
// before it. In "ab%5dcd" with room for 6, four units are left for a width of 5 and not even the
// padding is written.
TEST(FormatNarrow, OutputEndsAtUnknownConversionsAndMissingRoom) {
  const Case cases[] = {
      {"ab%Vcd", [](ArgRecord& a) { a.u32(1); }, "ab"},
      {"ab%icd", [](ArgRecord& a) { a.u32(1); }, "ab"},
      {"ab%zcd", nullptr, "ab"},
      {"ab%", nullptr, "ab"},
      {"ab%+-5dcd", [](ArgRecord& a) { a.u32(1); }, "ab"},  // "+" before "-" ends the flags
      {"ab%dcd", [](ArgRecord& a) { a.u32(12345); }, "ab", 4},
      {"ab%5dcd", [](ArgRecord& a) { a.u32(1); }, "ab", 6},
      {"%d%d", [](ArgRecord& a) { a.u32(1).u32(2); }, "1", 1},
  };
  RunNarrowCases(cases, std::size(cases));
}

TEST(FormatNarrow, InlineBytes) {
  // The zero byte shows both forms: raw output turns it into a space, hex output into 00.
  const uint8_t abc[] = {0x41, 0x00, 0x42, 0x43};
  // Six bytes do not fill two 4-byte slots, so bytes() pads them to 8 and the "%u" after them must
  // still find its value.
  const uint8_t six[] = {1, 2, 0xAB, 4, 5, 0xFF};
  // With room for 3, "%3cx" writes one pair of digits, since a second pair would need a fourth
  // unit.
  const Case cases[] = {
      {"%4c%u", [&](ArgRecord& a) { a.bytes(abc, 4).u32(7); }, "A BC7"},
      {"%c%c%u", [](ArgRecord& a) { a.u32('Z').u32('y').u32(3); }, "Zy3"},
      {"%6cx|%u", [&](ArgRecord& a) { a.bytes(six, 6).u32(9); }, "0102ab0405ff|9"},
      {"%2cX%u", [&](ArgRecord& a) { a.bytes(six + 2, 2).u32(1); }, "AB041"},
      {"%*csx%u", [&](ArgRecord& a) { a.u32(2).bytes(abc, 2).u32(5); }, "\\x41\\x005"},
      {"%.3c%u", [](ArgRecord& a) { a.bytes("BC", 3).u32(8); }, "BC 8"},
      {"%0.0c", [&](ArgRecord& a) { a.bytes("wxyz", 4); }, "wxy", 3},  // the whole room
      {"%3cx", [&](ArgRecord& a) { a.bytes(six, 3); }, "01", 3},  // cut to whole bytes
      {"a%cx", [](ArgRecord& a) { a.u32(0xAB); }, "a", 2},
  };
  RunNarrowCases(cases, std::size(cases));
}

TEST(FormatNarrow, RaisedSlotSizes) {
  // Two 8-byte values, eight 4-byte values, one 8-byte, four 4-byte: 72 bytes.
  const char* fmt = "%8$%I:%I:%4$%u:%u:%u:%u:%u:%u:%u:%u:%8$%I:%4$%u:%u:%u:%u";
  ArgRecord a;
  a.u64(1).u64(2);
  // These go in as plain 4-byte values because "%4$" has lowered the minimum again before they are
  // read.
  for (uint32_t i = 3; i <= 10; ++i) a.u32(i);
  a.u64(11);
  for (uint32_t i = 12; i <= 15; ++i) a.u32(i);
  ASSERT_EQ(a.size(), 72u);
  EXPECT_EQ(Narrow(fmt, a), "1:2:3:4:5:6:7:8:9:10:11:12:13:14:15");
  // One byte short: the last value is missing and output ends before it.
  EXPECT_EQ(FormatCore(nullptr, fmt, a.data(), 71, kRoom, false), 0);
  char buf[kRoom + 1];
  // The first 14 values take 68 bytes, so a limit of 71 leaves 3, too few for the last one. The
  // colon before it is already out.
  FormatCore(buf, fmt, a.data(), 71, kRoom, false);
  EXPECT_STREQ(buf, "1:2:3:4:5:6:7:8:9:10:11:12:13:14:");

  // slot(5, 8) stores the value and zero fill, because "%u" under "%8$" steps over 8 bytes but
  // uses the low 4. The "%2$" row shows that a minimum never shrinks a slot: "%u" still takes 4. A
  // pointer under "%16$" needs pad(8) after its own 8 bytes.
  const Case cases[] = {
      // Integer slots take the larger of n and their size; "%$" restores.
      {"%8$%u %hd %$%u", [](ArgRecord& a) { a.slot(5, 8).slot(6, 8).u32(7); }, "5 6 7"},
      {"%2$%hd %u", [](ArgRecord& a) { a.u16(1).u32(2); }, "1 2"},
      // "q" and "Q" stay 8 under a 16-byte minimum; "I" and pointers take 16.
      {"%16$%q %Q %I %s", [](ArgRecord& a) { a.u64(1).u64(2).slot(3, 16).ptr("t").pad(8); }, "1 2 3 t"},
      {"%8$%*d|%c%u", [](ArgRecord& a) { a.slot(3, 8).slot(4, 8).slot('k', 8).slot(1, 8); }, "  4|k1"},
      {"%8$%6c%u", [](ArgRecord& a) { a.bytes("abcdef", 6, 8).slot(2, 8); }, "abcdef2"},
  };
  RunNarrowCases(cases, std::size(cases));
}

TEST(FormatNarrow, ReadsNeverPassTheRecordEnd) {
  // The inline buffer is far larger than the 4 bytes stored, so a read past the end would not
  // crash here but show up as extra output.
  ArgRecord a;
  a.u32(5);
  EXPECT_EQ(Narrow("%u|%u|", a), "5|");
  EXPECT_EQ(Narrow("%Iu", a), "");
  EXPECT_EQ(Narrow("%s", a), "");  // a pointer slot is 8 bytes
  EXPECT_EQ(Narrow("%8c", a), "");
  // The star takes the only 4 bytes, so the number itself is missing and its width is never used.
  EXPECT_EQ(Narrow("%*d", a), "");
  ArgRecord empty;
  EXPECT_EQ(Narrow("text only", empty), "text only");
}

TEST(FormatNarrow, Sizes) {
  SettingsGuard guard;
  SetNbspByte(0xFF);
  // With 1024 the value 1536 is exactly 1.50, which the rows below reuse at different widths.
  SetKilobyteSetting(1024);
  SetSizeUnitFirst(false);
  // The width also chooses the form: "1.50", a no-break space and "KiB" need 8 units, so a width
  // of 7 shortens the unit to "K" and a width of 5 drops the space too. 0xFFFF is just under 64
  // times 1024 and rounds to "64.0", keeping three digits.
  const Case cases[] = {
      {"%IV", [](ArgRecord& a) { a.u64(1536); }, "1.50\xFFKiB"},
      {"%5IV|%7IV", [](ArgRecord& a) { a.u64(1536).u64(1536); }, "1.50K| 1.50\xFFK"},
      {"%IV|%+IV", [](ArgRecord& a) { a.u64(uint64_t(-1536)).u64(0); }, "-1.50\xFFKiB|+0"},
      {"%10IV|%-10IV|", [](ArgRecord& a) { a.u64(999).u64(999); }, "     999\xFF" "B|999\xFF" "B     |"},
      {"%10.7IV|", [](ArgRecord& a) { a.u64(1536); }, " 1.50\xFFK|"},
      {"%hV %lV", [](ArgRecord& a) { a.u16(0xFFFF).u32(0xFFFFFFFF); }, "64.0\xFFKiB 4.00\xFFGiB"},
      {"%IV", [](ArgRecord& a) { a.u64(1536); }, "1.50K", 5},  // asked at the room
      {"ab%IV", [](ArgRecord& a) { a.u64(1536); }, "ab", 6},  // needs 5 units
      {"%+IV", [](ArgRecord& a) { a.u64(1536); }, "", 5},  // 6 with a sign
  };
  RunNarrowCases(cases, std::size(cases));
  // Switched on only after the table has run, since its rows expect the number first.
  SetSizeUnitFirst(true);
  ArgRecord a;
  a.u64(1536);
  EXPECT_EQ(Narrow("%IV", a), "KiB\xFF" "1.50");
}

TEST(FormatWide, OutputForms) {
  SettingsGuard guard;
  SetNbspByte(0xFF);
  SetKilobyteSetting(1000);
  ArgRecord a;
  // The same number is stored twice because "%~I" and "%" with a raw 0xFF byte must give the same
  // grouping. Plain "%s" reads UTF-16 in wide output, so it gets a u"" text, while "%s8" gets
  // UTF-8 bytes.
  a.u32(0xABCD).u64(1234567).u64(1234567).u64(1500).ptr(u"w\u00E9").ptr("n\xC3\xA9").ptr(u"W").u32(0xE9);
  EXPECT_EQ(Wide("%lx %~I %\xFFI %IV %s %s8 %W %c~", a),
            u"ABCD 1\u00A0" u"234\u00A0" u"567 1\u00A0" u"234\u00A0" u"567 "
            u"1.50\u00A0kB w\u00E9 n\u00E9 W \u00E9\u00A0");
  ArgRecord none;
  // The 0xFF byte is not valid UTF-8 and is expected to come out as an underscore.
  EXPECT_EQ(Wide("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|\xFF" "a", none), u"\u00E9\u20AC\U0001F600|_a");
}

TEST(FormatWide, TruncationKeepsSurrogatePairs) {
  ArgRecord none;
  // The middle character needs two wide units. With room for 2, "a" leaves one, so the pair is
  // left out whole and one unit stays unused.
  EXPECT_EQ(Wide("a\xF0\x9F\x98\x80" "b", none, 2), u"a");
  EXPECT_EQ(Wide("a\xF0\x9F\x98\x80" "b", none, 3), u"a\U0001F600");
  EXPECT_EQ(Wide("abcdef", none, 4), u"abcd");
  ArgRecord a;
  a.ptr(u"ab\U0001F600").ptr(u"ab\U0001F600");
  EXPECT_EQ(Wide("%sX", a, 3), u"ab");
  EXPECT_EQ(Wide("%.3s", a), u"...");  // the pair does not fit the 0 units left
  ArgRecord b;
  b.ptr("\xF0\x9F\x98\x80" "z");
  EXPECT_EQ(Wide("%s8", b, 1), u"");
  ArgRecord c;
  c.ptr(u"x\U0001F600yzw");
  // The text has 6 units, so 5 leave two beside the dots: x takes one, and the pair does not fit
  // the other.
  EXPECT_EQ(Wide("%-.5s", c), u"x...");
  char narrow[8];
  ArgRecord d;
  d.ptr(u"\U0001F600xyz");
  EXPECT_EQ(FormatNarrow(narrow, "%W|", d, 3), 0);  // four UTF-8 bytes do not fit in 3
  EXPECT_STREQ(narrow, "");
}

// In "%12c%c%8$%12c" the first 12 bytes take three 4-byte slots, the single c takes one, and the
// last 12 bytes take two slots of 8, six letters in all.
TEST(FormatSignature, ListsArgumentsInOrder) {
  struct {
    const char* fmt;
    const char16_t* sig;
  } cases[] = {
      {"%~I%IV%s%*c", u"QQw!ll"},
      {"text \\n %% ~ %hd %-8lu %s8 %W %#", u"hlaw#"},
      {"%16$%I%$%I%8$%I", u"IQQ"},
      {"%12c%c%8$%12c", u"lll" u"l" u"ll"},
      {"%*.*s", u"!l!lw"},
      {"%d%z%d", u""},
      {"%d%i", u""},
      {"\\%d", u"l"},
  };
  for (const auto& c : cases) {
    char16_t buf[64];
    const int n = FormatSignatureWide(buf, c.fmt, 63);
    EXPECT_EQ(std::u16string(buf, size_t(n)), c.sig) << c.fmt;
  }
  char narrow[8];
  // Null args must reach signature mode through the overload without a record length too; 7 leaves
  // the eighth byte for the NUL.
  EXPECT_EQ(FormatCore(narrow, "%d%s", nullptr, 7, false), 2);
  EXPECT_STREQ(narrow, "lw");
  char16_t small[3];
  // Four letters are due but two fit. The result counts the units written, unlike snprintf, which
  // returns the length needed.
  EXPECT_EQ(FormatSignatureWide(small, "%d%d%d%d", 2), 2);
  EXPECT_EQ(std::u16string(small), u"ll");
}

TEST(ArgRecord, LaysOutSlotsAndGrowsPastTheInlineBuffer) {
  ArgRecord a;
  // Nothing is aligned: the u32 starts at offset 2 and the pointer at offset 6, each with its
  // lowest byte first.
  a.u16(0x0102).u32(0x03040506).ptr(reinterpret_cast<const void*>(uintptr_t(0x1122334455667788ull)));
  a.bytes("xyz", 3).slot(0xAB, 12);
  ASSERT_EQ(a.size(), 2u + 4u + 8u + 4u + 12u);
  // Covers 22 of the 30 bytes, up to the fourth byte of the 12-byte slot.
  const uint8_t expect[] = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x88, 0x77, 0x66, 0x55, 0x44,
                            0x33, 0x22, 0x11, 'x',  'y',  'z',  0,    0xAB, 0,    0,    0};
  EXPECT_EQ(std::memcmp(a.data(), expect, sizeof expect), 0);
  ArgRecord big;
  // 64 of these values fill the 256 inline bytes, so the 65th moves the record to the heap.
  for (uint32_t i = 0; i < 100; ++i) big.u32(i);
  ASSERT_TRUE(big.ok());
  ASSERT_EQ(big.size(), 400u);
  std::string fmt;
  for (int i = 0; i < 100; ++i) fmt += "%u,";
  std::string out(1000, 'Z');
  // The text has 290 units, 10 numbers of two with their comma and 90 of three, so the limit of
  // 999 does not cut it.
  const int n = FormatNarrow(out.data(), fmt.c_str(), big, 999);
  EXPECT_EQ(out.substr(0, 10), "0,1,2,3,4,");
  EXPECT_EQ(out.substr(size_t(n) - 3, 3), "99,");
}

}  // namespace
}  // namespace zova
