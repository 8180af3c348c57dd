/*
 * Checks the text layer against a small resolver that knows five messages in mixed forms, then
 * natural name order, typed characters and text measuring. The resolver and ViewTranslit are
 * global state, so the fixture installs the resolver before each of its tests and puts both back
 * afterwards. Within the fixture, tests go from resolving single arguments to lists, to copies in
 * a wanted form and to formatting. The last three tests need no messages and run without the
 * fixture; two of them walk tables whose rows report their index on failure.
 */
#include "base/msgtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/text_layout_measure.h"

namespace zova {
namespace {

// A small message table of our own: UTF-16 and UTF-8 texts.
const void* Messages(uint32_t id, uint16_t* flags) {
  auto utf8 = [&](const char* s) {
    *flags |= kMessageFlagUtf8;
    return static_cast<const void*>(s);
  };
  // The UTF-16 branch clears the bit rather than leaving it, because the flags word is in/out and
  // may arrive with the bit set.
  auto utf16 = [&](const char16_t* s) {
    *flags &= uint16_t(~kMessageFlagUtf8);
    return static_cast<const void*>(s);
  };
  // The forms are mixed on purpose: neighbouring ids 1000 to 1002 go UTF-16, UTF-8, UTF-16, so a
  // caller that assumed one form for a whole id range would fail. An unknown id returns null and
  // leaves the flags as they came.
  switch (id) {
    case 1000: return utf16(u"Open");
    case 1001: return utf8("Save \xE4\xB8\xAD");
    case 1002: return utf16(u"Close");
    case 1003: return utf8("%u file(s)");
    case 1004: return utf16(u"100%l done");
    default: return nullptr;
  }
}

class MessageTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageTextCallback(Messages);
    CodepageTablesRebuild();
  }
  void TearDown() override {
    // Both settings outlive a test. A ViewTranslit left on would turn the Chinese characters
    // expected by other tests into dots.
    SetMessageTextCallback(nullptr);
    ViewTranslit = false;
  }
};

std::u16string Wide(const void* p) { return p ? std::u16string(static_cast<const char16_t*>(p)) : u"<null>"; }
std::string Narrow(const void* p) { return p ? std::string(static_cast<const char*>(p)) : "<null>"; }

TEST_F(MessageTextTest, ResolvesIdsAndPassesPointers) {
  bool wide = false;
  EXPECT_EQ(TextResolve(0, &wide), nullptr);
  EXPECT_FALSE(wide);
  const char* s = "as it is";
  // Preset to true although the text is bytes, so that an unwanted write of false would show up
  // below.
  wide = true;
  EXPECT_EQ(TextResolve(TextPtr(s), &wide), s);
  EXPECT_TRUE(wide);  // untouched for a pointer
  EXPECT_EQ(Wide(TextResolve(1000, &wide)), u"Open");
  EXPECT_TRUE(wide);
  EXPECT_EQ(Narrow(TextResolve(1001, &wide)), "Save \xE4\xB8\xAD");
  EXPECT_FALSE(wide);
  EXPECT_EQ(Wide(TextResolve(4242, &wide)), u"");  // the empty default text
  EXPECT_TRUE(wide);
  SetMessageTextCallback(nullptr);  // no resolver yet: ids have no text
  EXPECT_EQ(Wide(TextResolve(1000, &wide)), u"");
}

TEST_F(MessageTextTest, TextLists) {
  bool wide = false;
  // an id list: item k is message m + k
  EXPECT_EQ(Wide(TextListItem(1000, 2, &wide)), u"Close");
  // An id list has no end mark to count up to, so its length is known only when the caller gives
  // it.
  EXPECT_EQ(TextItemCount(1000, 0), 0);
  EXPECT_EQ(TextItemCount(1000, 3), 3);
  // FFFFh + 1 is 10000h, which is past kMaxMessageId and would otherwise be taken for a pointer.
  EXPECT_EQ(TextListItem(0xFFFF, 1, &wide), nullptr);
  // marked lists hold the mark in the first slot
  const void* utf8List[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8)), "a", "b", "c", nullptr};
  EXPECT_TRUE(TextListKind(TextPtr(utf8List), &wide));
  EXPECT_FALSE(wide);
  EXPECT_EQ(TextListCount(TextPtr(utf8List)), 3);
  // Index 3 is the closing null of a list of three; the mark in slot 0 does not count as an item.
  EXPECT_EQ(TextListItemAt(TextPtr(utf8List), 3), nullptr);
  EXPECT_EQ(TextItemCount(TextPtr(utf8List), 0), 3);
  wide = true;
  EXPECT_EQ(Narrow(TextListItem(TextPtr(utf8List), 1, &wide)), "b");
  EXPECT_FALSE(wide);
  const void* wideList[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkWide)), u"x",
                            reinterpret_cast<const void*>(uintptr_t(1001)), nullptr};
  EXPECT_TRUE(TextListKind(TextPtr(wideList), &wide));
  EXPECT_TRUE(wide);
  EXPECT_EQ(Wide(TextListItem(TextPtr(wideList), 0, &wide)), u"x");
  // The form follows the item and not the list: message 1001 is UTF-8, so wide turns false even
  // though the list is marked as UTF-16.
  EXPECT_EQ(Narrow(TextListItem(TextPtr(wideList), 1, &wide)), "Save \xE4\xB8\xAD");  // an id item is resolved
  EXPECT_FALSE(wide);
  // multi-strings
  const char multi[] = "a\0b\0";
  // The literal adds its own NUL, so the bytes are a, 0, b, 0, 0 and the last one is the empty
  // item that ends the multi-string.
  EXPECT_EQ(MultiStrItemCount(multi), 2);
  EXPECT_EQ(Narrow(MultiStrItem(multi, 1)), "b");
  EXPECT_EQ(MultiStrItem(multi, 2), nullptr);
  EXPECT_EQ(MultiStrItem(multi, -1), nullptr);
  EXPECT_EQ(TextItemCount(TextPtr(multi), 0), 2);
  EXPECT_FALSE(TextListKind(TextPtr(multi), &wide));
  wide = true;
  EXPECT_EQ(Narrow(TextListItem(TextPtr(multi), 0, &wide)), "a");
  EXPECT_FALSE(wide);
  // An empty item in first place already ends the list, so the count is 0.
  EXPECT_EQ(MultiStrItemCount("\0"), 0);
  EXPECT_FALSE(TextListKind(0, &wide));
  EXPECT_FALSE(TextListKind(1000, &wide));
}

TEST_F(MessageTextTest, CopiesInTheWantedForm) {
  char16_t w[32];
  char n[32];
  // The maximum length leaves out the NUL, hence 31 for a buffer of 32. The result counts UTF-16
  // units: the message has 8 bytes, but its last character takes three of them and becomes one
  // unit, which gives 6.
  EXPECT_EQ(TextCopyWide(w, 1001, 31), 6);
  EXPECT_EQ(std::u16string(w), u"Save \u4E2D");
  // The limit applies to the converted text: two units are kept, which here come from three source
  // bytes.
  EXPECT_EQ(TextCopyWide(w, TextPtr("x\xC3\xA9y"), 2), 2);
  EXPECT_EQ(std::u16string(w), u"x\u00E9");
  // The last argument says UTF-8 although message 1000 is UTF-16. For an id the resolver's flag
  // decides, so the argument does not matter.
  EXPECT_EQ(TextCopyConvert(n, 1000, 31, false, false), 4);
  EXPECT_STREQ(n, "Open");
  // A missing text still writes the NUL, so the buffer holds an empty string and not the "Open" of
  // the previous call.
  EXPECT_EQ(TextCopyConvert(n, 0, 31, false, false), 0);
  EXPECT_STREQ(n, "");
  // the text itself when it already has the form
  bool wide = false;
  const void* open = TextResolve(1000, &wide);
  // Compares addresses, not contents: the result must be the resolver's own text, with w unused.
  EXPECT_EQ(TextGetAs(1000, w, 31, true, false), open);
  EXPECT_EQ(Narrow(TextGetAs(1000, n, 31, false, false)), "Open");
  EXPECT_EQ(TextGetAs(0, n, 31, false, false), nullptr);
  ViewTranslit = true;  // transliteration always makes a copy
  EXPECT_EQ(TextGetAs(1000, w, 31, true, false), w);
  EXPECT_EQ(TextCopyWide(w, 1001, 31), 6);
  EXPECT_EQ(std::u16string(w), u"Save .");  // nothing transliterates it
}

TEST_F(MessageTextTest, ListItemsInTheWantedForm) {
  const void* list[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkWide)), u"\u4E2Dt\u4E2D", nullptr};
  char16_t w[16];
  char n[16];
  bool wide = true;
  int length = -1;
  // The request reads as buffer, room, wantWide, plain, copy. A length of 0 here means that
  // nothing was written to the buffer, not that the item is empty.
  const void* own = TextListItemGet(TextPtr(list), 0, {w, 15, true, false, false}, &wide, &length);
  EXPECT_EQ(own, list[1]);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(TextListItemGet(TextPtr(list), 0, {w, 15, true, false, true}, &wide, &length), w);
  EXPECT_EQ(length, 3);
  // Two characters of three bytes and one of a single byte make 7 bytes, against 3 units in
  // UTF-16.
  EXPECT_EQ(TextListItemCopyUtf8(TextPtr(list), 0, n, 15), 7);
  EXPECT_STREQ(n, "\xE4\xB8\xADt\xE4\xB8\xAD");
  EXPECT_EQ(TextListItemCopyWide(TextPtr(list), 0, w, 15), 3);
  EXPECT_EQ(std::u16string(w), u"\u4E2Dt\u4E2D");
  // Fills the buffer with a visible text first, so that the empty string after the failed lookup
  // must have been written by the call.
  std::memcpy(n, "zzz", 4);
  EXPECT_EQ(TextListItemGet(TextPtr(list), 5, {n, 15, false, true, true}, &wide, &length), nullptr);
  EXPECT_STREQ(n, "");
  EXPECT_EQ(length, 0);
  ViewTranslit = true;
  EXPECT_EQ(TextListItemCopyUtf8(TextPtr(list), 0, n, 15), 7);  // plain: never transliterated
  EXPECT_EQ(TextListItemCopyWide(TextPtr(list), 0, w, 15), 3);
  EXPECT_EQ(std::u16string(w), u".t.");
}

TEST_F(MessageTextTest, FormatsMessageTexts) {
  char16_t out[64];
  ArgRecord args;
  args.u32(3);
  EXPECT_EQ(TextFormatIdWide(out, 1003, args, 63), 9);
  EXPECT_EQ(std::u16string(out), u"3 file(s)");
  EXPECT_EQ(TextFormatIdWide(out, 1004, args, 63), 10);
  EXPECT_EQ(std::u16string(out), u"100%l done");  // a UTF-16 text is not a format
  // The record is passed as const and serves several calls; this one reads the value 3 again from
  // its start.
  EXPECT_EQ(TextFormatIdWide(out, TextPtr("n=%u"), args, 63), 3);
  EXPECT_EQ(std::u16string(out), u"n=3");
  EXPECT_EQ(TextFormatIdWide(out, 4242, args, 63), 0);
  EXPECT_EQ(out[0], 0);
  // A text longer than the room is cut and still terminated: three units and the NUL.
  EXPECT_EQ(TextFormatIdWide(out, 1004, args, 3), 3);
  EXPECT_EQ(std::u16string(out), u"100");
}

TEST(KeyEvents, TextAndCharacter) {
  EXPECT_FALSE(KeyEventIsText({0x1C0D, false, 0x0D}, false));
  EXPECT_TRUE(KeyEventIsText({0x1C0D, false, 0x0D}, true));
  EXPECT_TRUE(KeyEventIsText({0x1E61, false, 'a'}, false));
  // Backspace is below the first printable character, and allowEnter makes an exception for 0Dh
  // alone.
  EXPECT_FALSE(KeyEventIsText({0x0E08, false, 0x08}, true));
  EXPECT_TRUE(KeyEventIsText({0, true, 0x05D0}, false));
  EXPECT_TRUE(KeyEventCharIs({0, true, 0x05D0}, 0x05D0));
  EXPECT_TRUE(KeyEventCharIs({0, false, 0x1E61}, 'a'));  // a byte character is its low byte
  EXPECT_FALSE(KeyEventCharIs({0, false, 'a'}, 'b'));
}

// Digits followed by a letter are plain text, so "x12y" sorts before "x9y" because '1' is below
// '9'. In "v1.10" the dot ends a number, and 10 is above 9. Equal values go by leading zeros, with
// more zeros first. The last row has 20 and 21 digits, too many for 64 bits, and is decided by
// digit count.
TEST(WideCompareNatural, Table) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int result;
  } cases[] = {
      {u"file2", u"file10", -1},    {u"file007", u"file07", -1}, {u"file07", u"file7", -1},
      {u"FILE1", u"file1", 0},      {u"a", u"b", -1},            {u"file", u"file1", -1},
      {u"x12y", u"x9y", -1},        {u"12a", u"9a", -1},         {u"v1.10", u"v1.9", 1},
      {u"", u"", 0},                {u"99999999999999999999", u"100000000000000000000", -1},
  };
  int i = 0;
  for (const Case& c : cases) {
    const int la = int(std::char_traits<char16_t>::length(c.a)), lb = int(std::char_traits<char16_t>::length(c.b));
    EXPECT_EQ(WideCompareNatural(c.a, la, c.b, lb), c.result) << "case " << i;
    // Swapping the arguments must flip the sign, which a sort relies on.
    EXPECT_EQ(WideCompareNatural(c.b, lb, c.a, la), -c.result) << "case " << i << " swapped";
    ++i;
  }
}

// The result is the number of units consumed, breaks and hidden marks included, while width counts
// cells of the widest line or, with flag 20h, of the last one. "a&&b" thus consumes 4 units and
// measures 3 cells. A length of -1 means up to the NUL.
TEST(TextMeasureCore, Table) {
  struct Case {
    const char16_t* text;
    int length;
    uint16_t flags;
    int wrap;
    int lines, width, result;
  } cases[] = {
      {u"ab\ncd", -1, 0, 0, 2, 2, 5},
      {u"ab\ncd\n", -1, 0, 0, 3, 2, 6},                 // a final break counts one more line
      {u"ab\ncd\n", -1, 0x20, 0, 3, 0, 6},              // ... whose width is 0
      {u"abc\nd", -1, 0x20, 0, 2, 1, 5},                // the last line's width
      {u"&File", -1, 1, 0, 1, 4, 5},
      {u"a&&b", -1, 1, 0, 1, 3, 4},
      {u"abc def", -1, 2, 5, 2, 3, 7},
      {u"abc    def", -1, 2, 5, 2, 5, 10},              // no wrapped line begins with a space
      {u"a b c d", -1, 2, 4, 2, 3, 7},
      {u"\"a b c\" d", -1, 2, 4, 2, 4, 9},              // no break inside quotes
      {u"abcdefgh", -1, 0, 3, 3, 3, 8},                 // no break point: cut at the overflow
      {u"ab\r\ncd", -1, 0, 0, 2, 2, 6},                 // CR LF is one break
      {u"ab\r\rcd", -1, 0, 0, 3, 2, 6},                 // CR CR are two
      {u"ab\n\rcd", -1, 0, 0, 2, 2, 6},
      {u"ab\ncd", -1, 0x10, 0, 1, 2, 3},                // the first line only
      {u"ab\ncd", -1, 4, 0, 1, 5, 5},                   // single line: LF is a character
      {u"abcdef", -1, 4, 4, 1, 4, 0},                   // single-line overflow
      {u"\x03" "ab\n\x03" "c", -1, 0, 0, 2, 2, 6},      // centring marks take no cell
      {u"abcdef", 3, 0, 0, 1, 3, 3},
      {u"", -1, 0, 0, 0, 0, 0},
      {u"  ab", -1, 2, 0, 1, 4, 4},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Starts from -1, a value no row expects, so an output left unset is noticed even where the
    // answer is 0.
    int lines = -1, width = -1;
    EXPECT_EQ(TextMeasureCore(c.text, c.length, c.flags, true, &lines, &width, c.wrap), c.result) << "case " << i;
    EXPECT_EQ(lines, c.lines) << "case " << i;
    EXPECT_EQ(width, c.width) << "case " << i;
    ++i;
  }
  int lines = -1, width = -1;
  EXPECT_EQ(TextMeasureCore("abc def", -1, 2, false, &lines, &width, 5), 7);  // byte text
  EXPECT_EQ(lines, 2);
  // A null text measures as empty and still sets the line count, replacing the 2 of the call
  // before.
  EXPECT_EQ(TextMeasureCore(nullptr, -1, 0, false, &lines, &width, 5), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(TextMeasureWide(u"a\nbcd", 0, 0, &lines, &width), 5);
  EXPECT_EQ(width, 3);
}

}  // namespace
}  // namespace zova
