#include "editor/value_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/datetime.h"
#include "base/endian.h"
#include "base/utf.h"
#include "editor/codepage_choice.h"
#include "editor/edit_formats.h"
#include "editor/hex_text.h"

namespace zova {
namespace {

EditorField InData(const char* type, int32_t size, int32_t width = 64) {
  EditorField f;
  f.flags = kFieldInData;
  f.size = size;
  f.textWidth = width;
  f.typeText = type;
  return f;
}

std::string Text(const EditorField& f, const uint8_t* value, int32_t available = 64) {
  char16_t out[kFieldTextMax + 1];
  bool wide = false;
  const int32_t n = EditorFieldFormatValue(f, available, nullptr, &wide, kFieldTextMax, out, value);
  char narrow[4 * kFieldTextMax + 1];
  WideToUtf8(out, narrow, n, 4 * kFieldTextMax);
  return narrow;
}

bool Parse(const EditorField& f, const char* text, uint8_t* value, int32_t length, const char* format = nullptr) {
  char16_t wide[kFieldTextMax + 1];
  const int32_t n = Utf8ToWideN(text, wide, -1, kFieldTextMax);
  return EditorFieldParseText(f, wide, n, format, value, length);
}

class ValueTextTest : public ::testing::Test {
 protected:
  ~ValueTextTest() override { EditorCodepage() = EditorCodepageChoice{}; }
};

TEST_F(ValueTextTest, WidthsFollowTheKindAndTheShownBytes) {
  EditorField toggle;
  toggle.flags = kFieldToggle;
  toggle.typeText = "Caps!";
  EditorField bare = toggle;
  bare.typeText = nullptr;
  struct Case {
    const char* what;
    EditorField field;
    int32_t width;
  };
  const Case cases[] = {
      {"toggle with caption", toggle, 9},
      {"toggle without caption", bare, 3},
      {"flag pairs A/a B/b", InData("F:AaBb", 1), 2},
      {"DOSDATE of 2 bytes", InData("DOSDATE", 2), 10},
      {"DOSDATE of 4 bytes", InData("DOSDATE", 4), 19},
      {"%hu over 2 bytes", InData("%hu", 2), 5},
      {"%08X over 2 bytes", InData("%08X", 2), 8},
      {"%u over 4 bytes", InData("%u", 4), 10},
      {"%d over 4 bytes", InData("%d", 4), 11},
      {"%u over 8 bytes", InData("%u", 8), 19},
      {"%Iu over 8 bytes", InData("%Iu", 8), 20},
      {"%IX over 8 bytes", InData("%IX", 8), 16},
      {"T over 32 bytes", InData("T", 32), 32},
      {"C with nothing shown", InData("C", 0), kFieldOpenWidth},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorFieldDisplayWidth(c.field, 64), c.width) << c.what;
  EditorCodepageSelect(1);  // Unicode: two bytes a character
  EXPECT_EQ(EditorFieldDisplayWidth(InData("T", 32), 64), 16);
}

TEST_F(ValueTextTest, TogglesFlagsAndDatesShowAsTheirKindsSay) {
  uint8_t zero[kEditorValueMax] = {};
  uint8_t one[kEditorValueMax] = {1};
  EditorField toggle;
  toggle.flags = kFieldToggle;
  toggle.typeText = "Caps!";
  toggle.textWidth = 20;
  EXPECT_EQ(Text(toggle, zero), "[+] Caps!");
  EXPECT_EQ(Text(toggle, one), "[-] Caps!");
  EXPECT_EQ(Text(InData("F:AaBb", 1), one), "Ab");
  EXPECT_EQ(Text(InData("F:AaBb", 1), zero), "ab");
  EXPECT_EQ(Text(InData("F:R", 1), zero), "-");
  EXPECT_EQ(Text(InData("F:-", 1), zero), " ");
  uint8_t date[kEditorValueMax] = {};
  DateTimeRec d{2021, 7, 9, 13, 5, 6, 0};
  StoreLe32(date, DateTimeToDosDateTime(d));
  EXPECT_EQ(Text(InData("DOSDATE", 4), date), "2021-07-09 13:05:06");
  uint8_t dateOnly[kEditorValueMax] = {};
  StoreLe16(dateOnly, uint16_t(DateTimeToDosDateTime(d) >> 16));
  EXPECT_EQ(Text(InData("DOSDATE", 2), dateOnly), "2021-07-09");
}

TEST_F(ValueTextTest, AFileTimeTakesLeadingFieldsAndRefusesAnInvalidDate) {
  const EditorField f = InData("FILETIME", 8);
  uint8_t value[kEditorValueMax] = {};
  DateTimeRec d{2020, 2, 29, 10, 20, 30, 0};
  StoreLe64(value, DateTimeToFileTime(d) + 456 * 10000);
  ASSERT_EQ(Text(f, value), "2020-02-29 10:20:30.456");
  ASSERT_TRUE(Parse(f, "2019-12-31", value, 8));
  EXPECT_EQ(Text(f, value), "2019-12-31 10:20:30.456");  // the time of day kept
  const uint64_t kept = LoadLe64(value);
  for (const char* bad : {"2019-13-01", "2019-02-30", "x", "2019-01-01 24:00", "2019/01/01"}) {
    EXPECT_FALSE(Parse(f, bad, value, 8)) << bad;
    EXPECT_EQ(LoadLe64(value), kept) << bad;
  }
}

TEST_F(ValueTextTest, FormatTextsParseOnlyWhenTheWholeTextMatches) {
  FieldEditFormats formats;
  ASSERT_TRUE(FieldEditFormatsFrom("0x%08lx", formats));
  const EditorField f = InData("0x%08lx", 4);
  uint8_t value[kEditorValueMax] = {};
  ASSERT_TRUE(Parse(f, "0x0000BEEF", value, 4, formats.parse));
  EXPECT_EQ(LoadLe32(value), 0xBEEFu);
  EXPECT_FALSE(Parse(f, "0xBEEFzz", value, 4, formats.parse));
  EXPECT_STRCASEEQ(Text(f, value).c_str(), "0x0000beef");
}

TEST_F(ValueTextTest, EditFormatsDropWidthsUnlessTheyPadWithZeros) {
  const struct {
    const char* type;
    const char* parse;
    const char* edit;
  } cases[] = {
      {"0x%08lx", "0x% lx ", "0x%08lx"}, {"-%u", "% u ", "%u"},   {"%10u", "% u ", "%u"},
      {"%IX", "% IX ", "%IX"},           {"%08X", "% X ", "%08X"}, {"%-4c", "%-4c", "%4c"},
  };
  for (const auto& c : cases) {
    FieldEditFormats f;
    ASSERT_TRUE(FieldEditFormatsFrom(c.type, f)) << c.type;
    EXPECT_STREQ(f.parse, c.parse) << c.type;
    EXPECT_STREQ(f.edit, c.edit) << c.type;
  }
  FieldEditFormats f;
  EXPECT_FALSE(FieldEditFormatsFrom("a text far too long to be edited %u", f));
}

TEST_F(ValueTextTest, HexTextHasGroupsAndACharacterColumn) {
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = uint8_t('A' + i);
  char16_t out[kHexTextCapacity + 1];
  HexTextRequest r;
  r.bytes = bytes;
  r.count = r.available = r.chars = 16;
  EXPECT_EQ(HexTextLayout(r, out).length, 66);
  EXPECT_EQ(std::u16string(out).substr(0, 27), u"41 42 43 44 45 46 47 48  49");
  EXPECT_EQ(std::u16string(out).substr(50), u"ABCDEFGHIJKLMNOP");
  r.count = r.available = r.chars = 9;
  EXPECT_EQ(HexTextLayout(r, out).length, 38);
  EXPECT_EQ(HexTextColumnOf(16, 8, false), 25);
  EXPECT_EQ(HexTextColumnOf(16, 0, true), 50);
  EXPECT_EQ(HexTextColumnOf(9, 0, true), 29);
  // The cursor steps digit by digit and from the last pair into the characters.
  EXPECT_EQ(HexTextStepColumn(2, 2, 0, true), 1);
  EXPECT_EQ(HexTextStepColumn(2, 2, 1, true), 3);
  EXPECT_EQ(HexTextStepColumn(2, 2, 4, true), HexTextColumnOf(2, 0, true));
  EXPECT_EQ(HexTextStepColumn(2, 2, HexTextColumnOf(2, 0, true), false), 4);
  uint8_t parsed[4] = {9, 9, 9, 9};
  const char16_t typed[] = u"0A f  7";
  EXPECT_EQ(HexTextParse(typed, 7, parsed, 4), 3);
  EXPECT_EQ(parsed[0], 0x0A);
  EXPECT_EQ(parsed[1], 0xF0);  // a space inside a pair reads as 0
  EXPECT_EQ(parsed[2], 0x07);  // a single digit at the end is a byte
  EXPECT_EQ(HexTextParse(typed, 7, parsed, 1), 1) << "never more than the maximum";
}

TEST_F(ValueTextTest, TextKindsStoreTheirCharactersAndClearTheRest) {
  uint8_t value[kEditorValueMax];
  std::memset(value, 0xEE, sizeof value);
  EXPECT_TRUE(Parse(InData("u", 6), "\xC3\xA9t\xC3\xA9", value, 6));
  EXPECT_EQ(std::memcmp(value, "\xC3\xA9t\xC3\xA9\0", 6), 0);
  std::memset(value, 0xEE, sizeof value);
  EXPECT_TRUE(Parse(InData("U", 6), "ab", value, 6));
  EXPECT_EQ(LoadLe16(value), 'a');
  EXPECT_EQ(LoadLe16(value + 2), 'b');
  EXPECT_EQ(value[4], 0xEE);  // the bytes behind keep their old values
}

}  // namespace
}  // namespace zova
