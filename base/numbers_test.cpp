#include "base/numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format_settings.h"

namespace zova {
namespace {

std::string Integer(char letter, uint64_t value, bool is64, IntegerStyle style, int room = 64) {
  char buf[65];
  const int n = FormatInteger(letter, buf, room, style, value, is64, false);
  EXPECT_EQ(buf[n], 0);
  return n ? std::string(buf, size_t(n)) : "<none>";
}

IntegerStyle Style(int width, bool zero = false, bool left = false, bool plus = false, uint16_t sep = 0) {
  IntegerStyle s;
  s.width = width;
  s.zero = zero;
  s.left = left;
  s.plus = plus;
  s.separator = sep;
  return s;
}

TEST(FormatInteger, Layouts) {
  EXPECT_EQ(Integer('d', 1234, false, Style(6, false, false, false, ' ')), "  1 234");
  EXPECT_EQ(Integer('x', 0x12AB, false, Style(8, true, false, false, ' ')), "0000 12ab");
  EXPECT_EQ(Integer('d', 0x8000000000000000ull, true, Style(0, false, false, false, ' ')),
            "-9 223 372 036 854 775 808");
  EXPECT_EQ(Integer('d', 0x80000000u, false, Style(0)), "-2147483648");
  EXPECT_EQ(Integer('i', 0xFFFFFFFFu, false, Style(0)), "-1");
  EXPECT_EQ(Integer('u', 0xFFFFFFFFu, false, Style(0)), "4294967295");
  EXPECT_EQ(Integer('d', 0x1FFFFFFFFull, false, Style(0)), "-1");  // only the low half counts
  EXPECT_EQ(Integer('u', 4000000000u, false, Style(0, false, false, true)), "+4000000000");
  EXPECT_EQ(Integer('d', 7, false, Style(4, false, true, true)), "+7  ");
  EXPECT_EQ(Integer('b', 0x5, false, Style(8, true)), "00000101");
  EXPECT_EQ(Integer('b', 0xF0F, false, Style(0, false, false, false, '_')), "1111_0000_1111");
  EXPECT_EQ(Integer('X', 0xABCDEF0123ull, true, Style(0, false, false, false, ' ')), "AB CDEF 0123");
  EXPECT_EQ(Integer('x', 0x100000000ull, true, Style(0)), "100000000");
  EXPECT_EQ(Integer('x', 0x100000000ull, false, Style(0)), "0");
  // The zero fill keeps grouping; decimal every fourth position, hex every fifth.
  EXPECT_EQ(Integer('d', 5, false, Style(7, true, false, false, ',')), "0,000,005");
  EXPECT_EQ(Integer('X', 0xA, false, Style(9, true, false, false, ' ')), "0 0000 000A");
}

TEST(FormatInteger, RoomAndWideDigits) {
  EXPECT_EQ(Integer('d', 12345, false, Style(0), 5), "12345");
  EXPECT_EQ(Integer('d', 12345, false, Style(0), 4), "<none>");
  EXPECT_EQ(Integer('d', 1, false, Style(6), 5), "<none>");  // the padded width must fit
  EXPECT_EQ(Integer('d', 1, false, Style(4, false, false, false, ' '), 4), "<none>");  // 4 digits take 5
  EXPECT_EQ(Integer('d', 1, false, Style(0), 0), "<none>");
  EXPECT_EQ(Integer('d', uint32_t(-5), false, Style(0), 1), "<none>");  // a sign needs one more unit
  char16_t wide[16];
  ASSERT_EQ(FormatInteger('x', wide, 15, Style(0, false, false, false, 0xA0), 0xABCDEF, false, true), 7);
  EXPECT_EQ(std::u16string(wide), u"AB\u00A0" u"CDEF");
  ASSERT_EQ(FormatInteger('o', wide, 15, Style(0), 0xff, false, true), 2);
  EXPECT_EQ(std::u16string(wide), u"FF");
}

TEST(UInt64ToDecimal, GroupsAndRoom) {
  char buf[32];
  EXPECT_EQ(UInt64ToDecimal(buf, 0, 31, false, ~0ull), 20);
  EXPECT_STREQ(buf, "18446744073709551615");
  EXPECT_EQ(UInt64ToDecimal(buf, ' ', 31, false, ~0ull), 26);
  EXPECT_STREQ(buf, "18 446 744 073 709 551 615");
  EXPECT_EQ(UInt64ToDecimal(buf, 0, 19, false, ~0ull), 0);
  EXPECT_EQ(UInt64ToDecimal(buf, ' ', 25, false, ~0ull), 0);
  EXPECT_EQ(UInt64ToDecimal(buf, ' ', 1, false, 0), 1);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(UInt64ToDecimal(buf, ' ', 31, false, 100000), 7);
  EXPECT_STREQ(buf, "100 000");
  EXPECT_EQ(FormatHex32(buf, 0x1F, 31, true, kHexDigitsLower, false), 8);
  EXPECT_STREQ(buf, "0000001f");
  EXPECT_EQ(FormatHex32(buf, 0, 31, false, kHexDigitsLower, false), 1);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(FormatHex32(buf, 0x1F, 7, true, kHexDigitsLower, false), 0);
  EXPECT_EQ(FormatBinary32(buf, 6, 31, false, false), 3);
  EXPECT_STREQ(buf, "110");
}

TEST(UInt64ToDecimal, AgreesWithTheLibraryAcrossDigitCounts) {
  std::vector<uint64_t> values = {0, 1, 9, 99, 100, 101, 0xFFFFFFFFull, 0x100000000ull, ~0ull};
  for (uint64_t p = 10; p <= 1000000000000000000ull; p *= 10) {
    values.push_back(p - 1);
    values.push_back(p);
    values.push_back(p + 1);
  }
  values.push_back(10000000000000000000ull);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 2000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    values.push_back(x >> (i % 64));
  }
  for (const uint64_t v : values) {
    char buf[32];
    ASSERT_EQ(UInt64ToDecimal(buf, 0, 31, false, v), int(std::to_string(v).size())) << v;
    ASSERT_EQ(std::string(buf), std::to_string(v)) << v;
  }
}

class SizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    k_ = KilobyteSetting();
    nbsp_ = NbspByte();
    unitFirst_ = SizeUnitFirst();
    SetNbspByte('_');
    SetSizeUnitFirst(false);
  }
  void TearDown() override {
    SetKilobyteSetting(k_);
    SetNbspByte(nbsp_);
    SetSizeUnitFirst(unitFirst_);
  }
  static std::string Size(uint64_t value, int width) {
    char buf[kSizeTextBytes];
    const int n = FormatSizeWithUnit(buf, width, value);
    EXPECT_EQ(buf[n], 0);
    return std::string(buf, size_t(n));
  }

 private:
  uint32_t k_ = 0;
  uint8_t nbsp_ = 0;
  bool unitFirst_ = false;
};

TEST_F(SizeTest, Decimal) {
  SetKilobyteSetting(1000);
  const struct {
    uint64_t value;
    int width;
    const char* text;
  } cases[] = {
      {0, 9, "0"},
      {999, 9, "999_B"},
      {999, 6, "999_"},
      {999, 5, "999"},
      {1000, 9, "1.00_kB"},
      {1005, 9, "1.01_kB"},
      {99949, 9, "99.9_kB"},
      {99950, 9, "100_kB"},
      {999499, 9, "999_kB"},
      {999500, 9, "1.00_MB"},
      {10000001, 9, "10.0_MB"},
      {1000000000000ull, 9, "1.00_TB"},
      {~0ull, 9, "18.4_EB"},
      {~0ull, 5, "18.4E"},
  };
  for (const auto& c : cases) EXPECT_EQ(Size(c.value, c.width), c.text) << c.value << " at " << c.width;
  EXPECT_FALSE(SetKilobyteSetting(1023));
  EXPECT_EQ(KilobyteSetting(), 1000u);
}

TEST_F(SizeTest, Binary) {
  SetKilobyteSetting(1024);
  const struct {
    uint64_t value;
    int width;
    const char* text;
  } cases[] = {
      {1023, 9, "1023_B"},
      {1024, 9, "1.00_KiB"},
      {1536, 9, "1.50_KiB"},
      {1536, 5, "1.50K"},
      {1536, 7, "1.50_K"},
      {1048063, 9, "1023_KiB"},
      {1048064, 9, "1.00_MiB"},  // rounds to 1024 K, so it moves up a unit
      {0x7FFFFFFFFFFFFFFFull, 9, "8.00_EiB"},
      {~0ull, 9, "16.0_EiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(Size(c.value, c.width), c.text) << c.value << " at " << c.width;
  SetSizeUnitFirst(true);
  EXPECT_EQ(Size(1536, 9), "KiB_1.50");
  EXPECT_EQ(Size(1536, 5), "K1.50");
  EXPECT_EQ(Size(12, 9), "B_12");
}

}  // namespace
}  // namespace zova
