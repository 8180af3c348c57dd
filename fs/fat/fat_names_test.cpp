// The names shown for entries: 8.3 display forms, the case byte, long names
// and the names of lost items.
#include "fs/fat/fat_names.h"

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "fs/fat/fat_entry_builders.h"

namespace zova {
namespace {

using test::ShortEntry;

std::u16string ShortName(const char* name11, uint8_t caseFlags = 0, int limit = kFatShortNameDisplayMax,
                         bool shorten = false) {
  char16_t out[kFatShortNameDisplayMax + 1];
  const int n = FatShortNameToWide(reinterpret_cast<const uint8_t*>(name11), caseFlags, out, limit, shorten);
  EXPECT_EQ(out[n], 0);
  return std::u16string(out, size_t(n));
}

TEST(FatShortName, DisplayForms) {
  struct Case {
    const char* name;
    uint8_t caseFlags;
    int limit;
    bool shorten;
    const char16_t* expected;
  } const cases[] = {
      {"README  TXT", 0, 12, false, u"README.TXT"},
      {"MAKEFILE   ", 0, 12, false, u"MAKEFILE"},
      {"A       B  ", 0, 12, false, u"A.B"},
      {"EMPTY   TXT", kFatCaseLowerBase | kFatCaseLowerExtension, 12, false, u"empty.txt"},
      {"README  TXT", kFatCaseLowerBase, 12, false, u"readme.TXT"},
      {"README  TXT", kFatCaseLowerExtension, 12, false, u"README.txt"},
      {"ABCDEFGHTXT", 0, 10, true, u"ABCD...TXT"},
      {"ABCDEFGHTXT", 0, 10, false, u"ABCDEFG..."},
      {"ABCDEFGHTXT", 0, 4, false, u"ABC."},
      {"           ", 0, 12, false, u"_"},
      {"\xE5NNER   TXT", 0, 12, false, u"_NNER.TXT"},
      {"\x05NNER   TXT", 0, 12, false, u"_NNER.TXT"},
      {"A*B?    T:T", 0, 12, false, u"A_B_.T_T"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortName(c.name, c.caseFlags, c.limit, c.shorten), c.expected) << c.name;
}

TEST(FatShortName, HighBytesGoThroughTheInterfaceCodePage) {
  CodepageDefaultsInit();  // CP850 as the interface code page
  EXPECT_EQ(ShortName("\x9A" "BER    TXT"), u"\u00dcBER.TXT");
}

TEST(FatEntryName, LongNameOrShortName) {
  const auto e = ShortEntry("EMPTY   TXT", kFatAttrArchive, 0, 0);
  uint8_t withCase[32];
  std::copy(e.begin(), e.end(), withCase);
  withCase[12] = kFatCaseLowerBase | kFatCaseLowerExtension;
  char16_t out[64] = {};
  EXPECT_EQ(FatEntryWideName(withCase, nullptr, 0, false, 40, out), 9);
  EXPECT_EQ(std::u16string(out), u"empty.txt");

  // Long names are kept as stored, whatever units they hold.
  const std::u16string stored = u"a/b:c\u0001.txt";
  EXPECT_EQ(FatEntryWideName(withCase, stored.data(), int(stored.size()), false, 40, out), int(stored.size()));
  EXPECT_EQ(std::u16string(out), stored);

  const std::u16string longName = u"A long file name with spaces.txt";
  const int n = FatEntryWideName(withCase, longName.data(), int(longName.size()), true, 16, out);
  EXPECT_EQ(std::u16string(out, size_t(n)).substr(size_t(n) - 4), u".txt");
  EXPECT_LE(n, 16);

  // A limit of 0 or below copies without a terminator.
  std::fill(std::begin(out), std::end(out), u'#');
  EXPECT_EQ(FatEntryWideName(withCase, longName.data(), int(longName.size()), false, -6, out), 6);
  EXPECT_EQ(std::u16string(out, 7), u"A long#");
}

TEST(FatLostName, DecimalThenHexadecimal) {
  struct Case {
    uint32_t cluster;
    const char* expected;
  } const cases[] = {
      {0, "$Root      "},
      {12, "$F_00000012"},
      {99999999, "$F_99999999"},
      {123456789, "$Fx075bcd15"},
  };
  for (const Case& c : cases) {
    uint8_t entry[32];
    std::fill(std::begin(entry), std::end(entry), 0x77);
    FatLostShortName(entry, c.cluster);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry), 11), c.expected);
    EXPECT_EQ(entry[11], 0x77) << "the attribute byte stays";
  }
}

}  // namespace
}  // namespace zova
