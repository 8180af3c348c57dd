/*
 * Checks the code-page table and the conversions built on it: the built-in pages against iconv,
 * the parsing of definition records, recoding, upper case, comparison, transliteration and display
 * copies. The fixture makes Windows-1252 current for each test and puts the saved selection back
 * afterwards. Rows themselves stay for the rest of the process, so tests define pages under
 * numbers that other tests do not define, and the shared Greek page is loaded once. A change of
 * the current page, of TranslitEnable or of a row's tables needs CodepageTablesRebuild before the
 * derived tables show it.
 */
#include "base/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/codepage_case.h"
#include "base/codepage_convert.h"
#include "base/codepage_tables.h"
#include "base/endian.h"
#include "base/format_settings.h"
#include "base/translit.h"

namespace zova {
namespace {

using Bytes = std::vector<uint8_t>;

// Restores the selected rows and switches after each test.
class CodepageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentCodepage = CodepageIndexOf(1252);
    ScreenCodepage = -1;
    CodepageTablesRebuild();
  }
  void TearDown() override {
    CurrentCodepage = current_;
    OemCodepage = oem_;
    UiCodepage = ui_;
    ScreenCodepage = screen_;
    TranslitEnable = translit_;
    ViewTranslit = view_;
    // Comes last, since the derived tables follow the restored page and switches only after a
    // rebuild.
    CodepageTablesRebuild();
  }
  void Select(int row) {
    CurrentCodepage = row;
    CodepageTablesRebuild();
  }

 private:
  // Saved when the fixture is constructed, which is before SetUp changes the selection.
  int current_ = CurrentCodepage, oem_ = OemCodepage, ui_ = UiCodepage, screen_ = ScreenCodepage;
  bool translit_ = TranslitEnable, view_ = ViewTranslit;
};

// Adds one record: a header that brings its own line end, the kind byte, then the table. Several
// records can follow one another in the same buffer.
void Append(Bytes& out, const std::string& header, uint8_t kind, const Bytes& table) {
  out.insert(out.end(), header.begin(), header.end());
  out.push_back(kind);
  out.insert(out.end(), table.begin(), table.end());
}

// Bytes not listed hold kCodepageNoChar. Each unit is stored low byte first, so byte 81h goes to
// offset 2.
Bytes UnitTable(std::initializer_list<std::pair<uint8_t, char16_t>> units) {
  Bytes t(256);
  for (int i = 0; i < 128; ++i) StoreLe16(&t[2 * i], kCodepageNoChar);
  for (auto [b, u] : units) StoreLe16(&t[2 * (b - 0x80)], u);
  return t;
}

// Bytes not listed stay 0, which means no transliteration or no capital given.
Bytes ByteTable(std::initializer_list<std::pair<uint8_t, uint8_t>> bytes) {
  Bytes t(128);
  for (auto [b, v] : bytes) t[b - 0x80] = v;
  return t;
}

// A small Greek code page of our own, loaded from a definition file's bytes:
// a byte table, a transliteration and an upper-case table, with the three
// kinds of line end.
constexpr uint32_t kGreek = 9737;
// The first call in a process loads the page, and later calls find the row by its number. Tests
// that convert through it rebuild the derived tables afterwards.
int GreekRow() {
  if (CodepageIndexOf(kGreek) >= 0) return CodepageIndexOf(kGreek);
  Bytes file;
  Append(file, "CP9737 (test Greek)  \r\n",
         1, UnitTable({{0x80, 0x0391}, {0x81, 0x0392}, {0x82, 0x0393}, {0x83, 0x0394}, {0x90, 0x03B1},
                       {0x91, 0x03B2}, {0x92, 0x03B3}, {0x93, 0x03B4}, {0xA0, 0x00E9}, {0xA1, 0x00FC}}));
  Append(file, "cp9737 -> Translit\n", 0,
         ByteTable({{0x80, 'A'}, {0x81, 'B'}, {0x82, 'G'}, {0x83, 'D'}, {0x90, 'a'}, {0x91, 'b'},
                    {0x92, 'g'}, {0x93, 'd'}, {0xA0, 'e'}, {0xA1, 'u'}}));
  // Capitals are given as bytes of the same page: 90h, alpha, has 80h, Alpha. The accented letters
  // at A0h and A1h are left without one on purpose for the UpperCase test.
  Append(file, "CP9737->upcase\r", 0, ByteTable({{0x90, 0x80}, {0x91, 0x81}, {0x92, 0x82}, {0x93, 0x83}}));
  CodepageDataLoad(file.data(), file.size());
  return CodepageIndexOf(kGreek);
}

// Everything a row holds, for comparing the table before and after bad input.
std::vector<std::string> Snapshot() {
  // Copies table contents instead of pointers, so a change inside an existing table shows up as
  // well as a new row. A byte table is 128 units, hence 256 bytes.
  std::vector<std::string> rows;
  for (int r = 0; r < CodepageCount(); ++r) {
    const CodepageEntry& e = *CodepageRow(r);
    std::string s = std::to_string(e.number) + "|" + (e.name ? e.name : "") + "|";
    if (e.byteTable) s.append(reinterpret_cast<const char*>(e.byteTable), 256);
    s += "|";
    if (e.translitTable) s.append(reinterpret_cast<const char*>(e.translitTable), 128);
    s += "|";
    if (e.upcaseTable) s.append(reinterpret_cast<const char*>(e.upcaseTable), 128);
    rows.push_back(s);
  }
  return rows;
}

// The length comes from strlen, so the input cannot hold a NUL. The limit of 63 leaves one unit of
// the buffer free.
std::u16string OemString(const char* bytes, int row) {
  char16_t out[64];
  const int n = OemToWide(bytes, out, int(std::strlen(bytes)), row, 63);
  return std::u16string(out, size_t(n));
}

std::string CurrentBytes(const std::u16string& s, char replacement = kNoReplacement) {
  char out[64];
  const int n = WideToCodepageBytesN(s.data(), out, int(s.size()), replacement, 63);
  return std::string(out, size_t(n));
}

// The system's iconv is an independent oracle for the built-in tables.
struct IconvCase {
  const char* ourName;
  const char* iconvName;
};

class BuiltinVsIconv : public CodepageTest, public ::testing::WithParamInterface<IconvCase> {};

// Takes each high byte both ways: decoded through the row and compared with iconv, then encoded
// again and compared with the byte itself.
TEST_P(BuiltinVsIconv, EveryHighByteAgrees) {
  const IconvCase c = GetParam();
  iconv_t cd = iconv_open("UTF-16LE", c.iconvName);
  if (cd == iconv_t(-1)) GTEST_SKIP() << "iconv has no " << c.iconvName;
  const int row = CodepageIndexOf(c.ourName);
  ASSERT_GE(row, 0);
  // The way back encodes to the current page, so the page under test has to be the current one.
  Select(row);
  int compared = 0;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in[1] = {char(b)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    char16_t ours = 0;
    OemToWide(in, &ours, 1, row, 1);
    // Puts the converter back in its initial state, so a byte that failed before has no effect on
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Only a result of exactly one two-byte unit counts as a character; for anything else our
    // table must hold the no-character mark.
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || op - out != 2) {
      EXPECT_EQ(ours, kCodepageNoChar) << c.ourName << " byte " << b;
      continue;
    }
    const char16_t unit = LoadLe16(reinterpret_cast<uint8_t*>(out));
    EXPECT_EQ(ours, unit) << c.ourName << " byte " << b;
    // and back through the current code page's 64K table
    EXPECT_EQ(uint8_t(CurrentBytes(std::u16string(1, unit))[0]), b) << c.ourName << " unit " << int(unit);
    ++compared;
  }
  iconv_close(cd);
  // Windows-1252 leaves five of its 128 high bytes undefined, which gives 123. The bound also
  // keeps the test from passing when nothing was compared.
  EXPECT_GE(compared, 123);
}

INSTANTIATE_TEST_SUITE_P(Builtin, BuiltinVsIconv,
                         ::testing::Values(IconvCase{"Windows-1252", "CP1252"}, IconvCase{"CP850 (OEM)", "CP850"}),
                         [](const auto& info) { return std::string(info.param.iconvName); });

TEST_F(CodepageTest, NumbersNamesAndBuiltinRoles) {
  struct {
    const char* name;
    uint32_t number;
  } cases[] = {{"CP850 (OEM)", 850}, {"Windows-1252", 1252}, {"ISO-8859-15 x", 8859},
               {"no digits", 0},     {"cp0", 0},             {"cp4294967296", 0},
               {"cp4294967295", 4294967295u}};
  for (const auto& c : cases) EXPECT_EQ(CodepageNumberFromName(c.name), c.number) << c.name;
  EXPECT_EQ(CodepageIndexOrAdd("no digits"), -1);
  const int count = CodepageCount();
  CodepageDefaultsInit();  // once more: the same rows, the roles set again
  EXPECT_EQ(CodepageCount(), count);
  EXPECT_EQ(CodepageNumber(CurrentCodepage), 1252u);
  EXPECT_EQ(CodepageNumber(OemCodepage), 850u);
  EXPECT_EQ(UiCodepage, OemCodepage);
  // Another prefix finds the same row, since the number is 850 in both names.
  EXPECT_EQ(CodepageIndexOf("ibm850"), OemCodepage);
  char16_t name[8];
  // The limit counts units without the terminator: seven units of "CP850 (OEM)" fit, and the
  // eighth element takes the NUL.
  EXPECT_EQ(CodepageNameWide(OemCodepage, name, 7), 7);
  EXPECT_EQ(std::u16string(name), u"CP850 (");
  // Rows run from 0, so this index is one past the last possible row. Nothing is copied, but the
  // terminator is still written.
  EXPECT_EQ(CodepageNameWide(kCodepageMaxRows, name, 7), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(CodepageNumber(-1), 0u);
  EXPECT_EQ(CodepageIndexOf(uint32_t(0)), -1);
}

TEST_F(CodepageTest, DefinitionFileLoadsAllThreeTables) {
  const int row = GreekRow();
  ASSERT_GE(row, 0);
  const CodepageEntry& e = *CodepageRow(row);
  EXPECT_STREQ(e.name, "CP9737 (test Greek)");  // trailing spaces dropped
  ASSERT_TRUE(e.byteTable && e.translitTable && e.upcaseTable);
  EXPECT_EQ(e.byteTable[0x83 - 0x80], 0x0394);
  EXPECT_EQ(e.byteTable[0xFF - 0x80], kCodepageNoChar);
  EXPECT_EQ(e.translitTable[0x83 - 0x80], 'D');
  // The entry is a byte of this page, not a unit: 80h is where the capital Alpha sits.
  EXPECT_EQ(e.upcaseTable[0x90 - 0x80], 0x80);
}

TEST_F(CodepageTest, RecodesBetweenLoadedPageAndCurrent) {
  const int greek = GreekRow();
  ASSERT_GE(greek, 0);
  // The Greek row may have been added just now, after SetUp built the tables.
  CodepageTablesRebuild();
  // Alpha has no byte in Windows-1252 and goes to its transliteration;
  // e-acute exists in both and keeps its identity.
  char buf[8] = "\x80\xA0z\xFF";
  EXPECT_EQ(CodepageRecode(buf, buf, greek, '?', 4), 4);
  EXPECT_STREQ(buf, "A\xE9z?");
  char back[8] = "\xE9\x80q";
  // Length -1 runs to the terminator and counts it, so three bytes and the NUL make 4. Byte 80h is
  // the euro sign in 1252, which the Greek page lacks.
  EXPECT_EQ(CodepageRecodeFromCurrent(back, back, greek, '?', -1), 4);
  EXPECT_STREQ(back, "\xA0?q");
  // without transliteration alpha has no counterpart
  TranslitEnable = false;
  // The recode table made above already contains the transliterations and stays in use until a
  // rebuild drops it.
  CodepageTablesRebuild();
  char again[4] = "\x80";
  CodepageRecode(again, again, greek, '?', 1);
  EXPECT_EQ(again[0], '?');
  // the interface code page recodes in place, and the current row copies
  UiCodepage = CodepageIndexOf(850);
  char ui[4] = "\x82";  // e-acute in code page 850
  // UiCodepage only picks a row; the derived tables depend on CurrentCodepage, so no rebuild is
  // needed here.
  UiBytesToCurrent(ui, 1, '?');
  EXPECT_EQ(uint8_t(ui[0]), 0xE9);
  CurrentBytesToUi(ui, 1, '?');
  EXPECT_EQ(uint8_t(ui[0]), 0x82);
  char same[4] = "\x81";
  // Windows-1252 leaves 81h undefined, yet recoding a page to itself keeps the byte and puts no
  // '?' in its place.
  CodepageRecode(same, same, CurrentCodepage, '?', 1);
  EXPECT_EQ(uint8_t(same[0]), 0x81);
}

TEST_F(CodepageTest, BadRecordsAreRefusedAndChangeNothing) {
  // Loaded before the snapshot, so that it includes a row with all three tables filled.
  GreekRow();
  const std::vector<std::string> before = Snapshot();
  const Bytes t128(128, 'x'), t256(256, 1);
  struct Case {
    const char* what;
    Bytes data;
  };
  std::vector<Case> cases;
  auto rec = [](const std::string& header, uint8_t kind, const Bytes& table) {
    Bytes b;
    Append(b, header, kind, table);
    return b;
  };
  // A unit table goes with kind 1 and a transliteration with kind 0. The first three cases have
  // this the wrong way round, each with a table length that suits its kind byte.
  cases.push_back({"byte table with kind 0", rec("cp4001\r\n", 0, t128)});
  cases.push_back({"translit with kind 1", rec("cp4002 -> Translit\r\n", 1, t256)});
  cases.push_back({"utf-16 with kind 0", rec("cp4003 -> utf-16\n", 0, t128)});
  cases.push_back({"unknown table kind text", rec("cp4004 -> Lowcase\n", 0, t128)});
  // 512 bytes follow, so the record is not refused for being short.
  cases.push_back({"kind byte 2", rec("cp4005\n", 2, Bytes(512, 1))});
  cases.push_back({"kind byte 255", rec("cp4006\n", 255, t256)});
  cases.push_back({"name without digits", rec("Greek\r\n", 1, t256)});
  cases.push_back({"empty name side", rec("-> UTF-16\n", 1, t256)});
  cases.push_back({"empty kind side", rec("cp4009 ->\n", 1, t256)});
  // Fifteen bytes are refused, while the next test has a table of twenty accepted.
  cases.push_back({"15 bytes after the kind byte", rec("cp4007\n", 1, Bytes(15, 1))});
  // The header is 130 digits long, so its line end would come too late in any case.
  cases.push_back({"no line end in 128 bytes", rec(std::string(130, '7'), 1, t256)});
  cases.push_back({"nothing at all", Bytes{}});
  cases.push_back({"a lone CR", Bytes{'\r'}});
  for (const Case& c : cases) {
    size_t used = 99;
    // Each case goes through the parser, which must report -1, and then through the loader, which
    // must leave the rows as they were.
    EXPECT_EQ(CodepageFileRecordParse(c.data.data(), c.data.size(), &used), -1) << c.what;
    CodepageDataLoad(c.data.data(), c.data.size());
    EXPECT_TRUE(Snapshot() == before) << c.what;
  }
  // A refused record ends the file: the good record after it is never read.
  Bytes file = rec("cp4001\r\n", 0, t128);
  // This record has a proper header, kind and length, so its absence shows that loading stopped at
  // the one before.
  Append(file, "cp4008\n", 1, t256);
  CodepageDataLoad(file.data(), file.size());
  EXPECT_EQ(CodepageIndexOf(4008), -1);
  EXPECT_TRUE(Snapshot() == before);
}

TEST_F(CodepageTest, ShortTablesAndRepeatedDefinitions) {
  // A table shorter than 128 units is taken as it is; undecodable-byte units
  // never become characters.
  Bytes units(20, 0);
  // Twenty bytes make ten units. Byte 80h gets the euro sign; byte 81h gets DC81h, which is stored
  // as no character.
  StoreLe16(&units[0], 0x20AC);
  StoreLe16(&units[2], 0xDC81);
  Bytes rec;
  Append(rec, "cp4100\r\n", 1, units);
  size_t used = 0;
  const int row = CodepageFileRecordParse(rec.data(), rec.size(), &used);
  ASSERT_GE(row, 0);
  // The count covers the header, the kind byte and the short table: 8 + 1 + 20 = 29.
  EXPECT_EQ(used, rec.size());
  EXPECT_EQ(CodepageRow(row)->byteTable[0], 0x20AC);
  EXPECT_EQ(CodepageRow(row)->byteTable[1], kCodepageNoChar);
  // Entries beyond the ten supplied are filled with the mark, not left at 0.
  EXPECT_EQ(CodepageRow(row)->byteTable[127], kCodepageNoChar);
  // The first byte table wins, but a longer name is taken.
  const Bytes other = UnitTable({{0x80, 0x0041}});
  // The text before the arrow is the name. It replaces the shorter "cp4100", while byte 80h keeps
  // the euro sign and does not become 41h.
  EXPECT_EQ(CodepageDefine("cp4100 (longer name) -> UTF-16", 1, other.data(), 256), row);
  EXPECT_EQ(CodepageRow(row)->byteTable[0], 0x20AC);
  EXPECT_STREQ(CodepageRow(row)->name, "cp4100 (longer name)");
  // Defining by number brings the name "cp4100", which is shorter than the present one and so is
  // not taken.
  EXPECT_EQ(CodepageDefine(4100u, 1, other.data(), 256), row);
  EXPECT_STREQ(CodepageRow(row)->name, "cp4100 (longer name)");
  // A transliteration is copied over the one before.
  const Bytes t1 = ByteTable({{0x80, 'E'}}), t2 = ByteTable({{0x80, 'e'}});
  // The word after the arrow is accepted in lower case too.
  CodepageDefine("cp4100 -> translit", 0, t1.data(), 128);
  CodepageDefine("cp4100 -> translit", 0, t2.data(), 128);
  EXPECT_EQ(CodepageRow(row)->translitTable[0], 'e');
  // A number becomes the name "cp" and the number.
  const int byNumber = CodepageDefine(4101u, 1, other.data(), 256);
  ASSERT_GE(byNumber, 0);
  EXPECT_STREQ(CodepageRow(byNumber)->name, "cp4101");
}

// The child exits with 0 only if the full table refuses a new row, both from a record and by name,
// and an existing row still takes a transliteration. Code 2 means that filling the table failed,
// code 1 that a later check did. _Exit ends the child without running exit handlers.
TEST(CodepageTable, HoldsAtMost32Rows) {
  // Rows are never removed, so fill the table in a child process.
  EXPECT_EXIT(
      {
        const Bytes t = UnitTable({{0x80, 'X'}});
        for (uint32_t n = 5000; CodepageCount() < kCodepageMaxRows; ++n)
          if (CodepageDefine(n, 1, t.data(), 256) < 0) std::_Exit(2);
        const std::vector<std::string> full = Snapshot();
        Bytes rec;
        Append(rec, "cp6000\n", 1, t);
        size_t used = 0;
        const bool refused = CodepageFileRecordParse(rec.data(), rec.size(), &used) == -1 &&
                             CodepageIndexOrAdd("cp6001") == -1 && CodepageCount() == kCodepageMaxRows &&
                             Snapshot() == full;
        // an existing row still takes definitions
        const bool existing = CodepageDefine("cp5000 -> Translit", 0, t.data(), 128) == CodepageIndexOf(5000);
        std::_Exit(refused && existing ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CodepageTest, WideToCurrentBytes) {
  GreekRow();
  CodepageTablesRebuild();
  EXPECT_EQ(NbspByte(), 0xA0);
  // Transliteration comes before the replacement, so Delta gives 'D' even when '?' is passed. An
  // undecodable unit is the other way round: DC81h returns to byte 81h only when no replacement is
  // given.
  struct Case {
    std::u16string in;
    char replacement;
    std::string out;
  } cases[] = {
      {u"\u20ACa\u00E9", 0, "\x80" "a\xE9"},
      {u"\u0394", 0, "D"},          // through the Greek transliteration
      {u"\u0394", '?', "D"},
      {u"\u4E2D", 0, "_"},          // nothing known anywhere
      {u"\u4E2D", '?', "?"},
      {u"\xDC81", 0, "\x81"},       // an undecodable byte comes back
      {u"\xDC81", '?', "?"},
      {u"\xD800x\xDFFF", 0, "_x_"},  // lone surrogates
      {u"\xFFFE", 0, "_"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CurrentBytes(c.in, c.replacement), c.out) << int(c.in[0]) << " rep " << int(c.replacement);
  // The Greek transliteration now stays out of the wide-to-byte table, so Delta is treated like
  // any unknown unit.
  TranslitEnable = false;
  CodepageTablesRebuild();
  EXPECT_EQ(CurrentBytes(u"\u0394"), "_");
  EXPECT_EQ(CurrentBytes(u"\u0394", '#'), "#");
}

TEST_F(CodepageTest, NoBreakSpaceFollowsTheCurrentPage) {
  Select(CodepageIndexOf(850));
  // Code page 850 has its own no-break space at FFh, so that byte is taken from its table.
  EXPECT_EQ(NbspByte(), 0xFF);
  EXPECT_EQ(CurrentBytes(u"\u00A0"), "\xFF");
  Select(GreekRow());  // has no U+00A0
  EXPECT_EQ(NbspByte(), ' ');
  // The wide-to-byte table maps U+00A0 to the same space, so the result is not '_'.
  EXPECT_EQ(CurrentBytes(u"\u00A0"), " ");
}

TEST_F(CodepageTest, LengthsLimitsAndTerminators) {
  char out[16];
  // The 'x' filling makes any byte written beyond the result visible.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(WideToCodepageBytesN(u"abc", out, -1, 0, -1), 4);  // the NUL is converted and counted
  EXPECT_STREQ(out, "abc");
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(WideToCodepageBytesN(u"abcdef", out, 6, 0, 3), 3);
  EXPECT_EQ(out[3], 'x');  // no room given, nothing written beyond
  EXPECT_EQ(WideToCodepageBytesN(u"abcdef", out, 2, 0, -1), 2);
  EXPECT_STREQ(out, "ab");  // maxlen -1 adds a NUL
  // out[5] still held an 'x', so WideToOem itself ends its five bytes with a NUL, unlike
  // WideToCodepageBytesN with a limit.
  EXPECT_EQ(WideToOem(u"C:\\\u00E9t\u00E9.txt", out, 5), 5);
  EXPECT_STREQ(out, "C:\\\xE9t");
  char16_t w[16];
  // The limit stops the copy before byte 80h; with -1 below it is decoded as the euro sign of the
  // current page.
  EXPECT_EQ(OemToWideStr("ab\x80", w, 2), 2);
  EXPECT_EQ(std::u16string(w), u"ab");
  EXPECT_EQ(OemToWideStr("ab\x80", w, -1), 3);
  EXPECT_EQ(std::u16string(w), u"ab\u20AC");
  // A given length carries the conversion past the NUL in the middle, so all three units arrive.
  EXPECT_EQ(OemToWideN("a\0b", w, 3, -1), 3);
  EXPECT_EQ(w[1], 0);
  // The interface page is 850 here, where 82h is e-acute, although 1252 is the current page.
  EXPECT_EQ(OemToWideUiCodepage("\x82", w, 1, 1), 1);
  EXPECT_EQ(w[0], 0x00E9);
}

TEST_F(CodepageTest, BytesToWideAndOtherRows) {
  const int cp850 = CodepageIndexOf(850);
  const int greek = GreekRow();
  // This page has a transliteration but no byte table, so its high bytes cannot be decoded.
  const int noBytes = CodepageDefine("cp4200 -> Translit", 0, ByteTable({{0x80, 'Q'}}).data(), 128);
  ASSERT_GE(noBytes, 0);
  CodepageTablesRebuild();
  // Row -1 stands for the current page. Its table marks 81h as no character, whereas a row without
  // a table keeps the byte itself in the unit, as DC81h.
  EXPECT_EQ(OemString("\x81", -1), u"\uFFFE");  // a byte Windows-1252 leaves undefined
  EXPECT_EQ(OemString("\x81", kCodepageRowNone), u"\xDC81");
  EXPECT_EQ(OemString("\x81", noBytes), u"\xDC81");
  EXPECT_EQ(OemString("\x81", 77), u"\xDC81");  // unknown row
  EXPECT_EQ(OemString("a\xC4", cp850), u"a\u2500");
  // Byte 8Dh becomes DC8Dh and then 8Dh again, so a round trip without a page loses nothing.
  EXPECT_EQ(CurrentBytes(OemString("\x8D", kCodepageRowNone)), "\x8D");
  // The row is the target page here, whichever page is current; the flag allows a transliteration
  // where that page lacks the unit.
  auto toRow = [](const std::u16string& s, char rep, bool translit, int row) {
    char out[32];
    const int n = WideToCodepageBytes(s.data(), out, int(s.size()), rep, translit, row, 31);
    return std::string(out, size_t(n));
  };
  EXPECT_EQ(toRow(u"a\u00E9\u2500", 0, false, cp850), "a\x82\xC4");
  EXPECT_EQ(toRow(u"\u0394", 0, true, cp850), "D");
  EXPECT_EQ(toRow(u"\u0394", '?', false, cp850), "?");
  EXPECT_EQ(toRow(u"\u0394", 0, false, cp850), "\x94");  // the low byte, as documented
  EXPECT_EQ(toRow(u"\u00E9", 0, false, greek), "\xA0");
  // Without a byte table or a row there is nothing to convert to, and even ASCII letters give an
  // empty result.
  EXPECT_EQ(toRow(u"abc", 0, true, noBytes), "");
  EXPECT_EQ(toRow(u"abc", 0, true, 77), "");
  EXPECT_EQ(toRow(u"\u20AC", 0, false, -1), "\x80");
  ScreenCodepage = cp850;
  char screen[8];
  // Code page 850 has e-acute at 82h, Delta falls back to its transliteration, and the last unit
  // has neither and takes the '.'.
  EXPECT_EQ(WideToScreenBytes(u"\u00E9\u0394\u4E2D", screen, 3, '.', 7), 3);
  EXPECT_EQ(std::string(screen, 3), "\x82" "D.");
}

TEST_F(CodepageTest, UpperCase) {
  GreekRow();
  CodepageTablesRebuild();
  char16_t w[8];
  // Alpha gets its capital through the Greek row although 1252 is current: byte 90h names 80h,
  // which decodes to U+0391.
  WideUpcaseCopy(u"a\u00E9\u00F7\u03B1z", w, -1);
  EXPECT_EQ(std::u16string(w), u"A\u00C9\u00F7\u0391Z");  // the division sign has no capital
  char b[8] = "a\xE9\xF7";
  BytesUpcase(b, 3);
  EXPECT_STREQ(b, "A\xC9\xF7");
  Select(CodepageIndexOf(850));
  // In 850 the capitals of 82h and 87h are 90h and 80h, not 20h lower as in 1252, so the byte
  // table has to follow the page.
  char oem[8] = "\x82\x87z";  // e-acute, c-cedilla
  BytesUpcase(oem, 3);
  EXPECT_STREQ(oem, "\x90\x80Z");
  Select(GreekRow());
  char greek[8] = "\x90\x93\xA0";
  BytesUpcase(greek, 3);
  EXPECT_STREQ(greek, "\x80\x83\xA0");  // its own table; unchanged where it has 0
}

TEST_F(CodepageTest, CaseInsensitiveCompare) {
  // Length -1 runs to the terminator, and any other length is an upper limit: with 2, the X of
  // "abX" is never seen. A string that ends first is the lesser, and "a_" sorts after "A[" because
  // 5Fh is above 5Bh.
  struct Case {
    const char16_t* a;
    int lenA;
    const char16_t* b;
    int lenB;
    int result;
  } cases[] = {
      {u"abc", -1, u"ABD", -1, -1}, {u"abc", -1, u"ab", -1, 1},   {u"ab", 2, u"ab", -1, 0},
      {u"ab", 2, u"abc", -1, -1},   {u"abc", 2, u"ab", 2, 0},     {u"ab", -1, u"abX", 2, 0},
      {u"abc", -1, u"abX", 2, 1},   {u"\u00E9t\u00E9", -1, u"\u00C9T\u00C9", -1, 0},
      {u"", -1, u"", -1, 0},        {u"", -1, u"a", -1, -1},      {u"a_", -1, u"A[", -1, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(WideCompareCollate(c.a, c.b, c.lenA, c.lenB), c.result) << "case " << i;
    // Swapping the two strings must turn the sign, which catches a rule applied to one side only.
    EXPECT_EQ(WideCompareCollate(c.b, c.a, c.lenB, c.lenA), -c.result) << "case " << i << " swapped";
    ++i;
  }
  // A caller's table maps only the units below its limit.
  std::vector<char16_t> fold(0x10000);
  // Every unit maps to itself except x, which is folded to y.
  for (int i = 0; i < 0x10000; ++i) fold[i] = char16_t(i);
  fold['x'] = 'y';
  EXPECT_EQ(WideCompareTable(u"x", u"y", -1, 0x80, fold.data(), -1), 0);
  // The limit is exclusive: with 'x' as the limit, x is no longer mapped and sorts before y.
  EXPECT_EQ(WideCompareTable(u"x", u"y", -1, 'x', fold.data(), -1), -1);
  // A unit is at most FFFFh, so this limit lets the table map them all.
  EXPECT_EQ(WideCompareTable(u"x", u"y", -1, 0x20000, fold.data(), -1), 0);
  // Without a table the comparison still ignores the case of ASCII letters.
  EXPECT_EQ(WideCompareTable(u"a", u"A", -1, 0x80, nullptr, -1), 0);
}

TEST_F(CodepageTest, TransliterationAndDisplayCopies) {
  const int greek = GreekRow();
  CodepageTablesRebuild();
  // The current page's own table was completed from the Greek one.
  EXPECT_EQ(ControlCharDisplay(0xE9), 'e');
  // Control bytes show as '.', except 10h and 11h, which become arrow heads. Byte 81h is undefined
  // in 1252 and has no transliteration, so it shows as '.' too.
  struct {
    uint8_t byte;
    char shown;
  } display[] = {{0x10, '>'}, {0x11, '<'}, {0x00, '.'}, {0x1F, '.'}, {' ', ' '}, {0x7F, 0x7F}, {0x81, '.'}};
  for (const auto& d : display) EXPECT_EQ(ControlCharDisplay(d.byte), d.shown) << int(d.byte);
  char16_t w[16] = u"\u03B1\u00FCx\u4E2D";
  // Works in place: alpha becomes 'a', u-umlaut 'u', ASCII stays, and the unknown unit takes the
  // replacement.
  TranslitWide(w, -1, u'?');
  EXPECT_EQ(std::u16string(w), u"aux?");
  char out[8];
  // The terminator is counted again, which makes 4. Byte 84h is not defined in the Greek page and
  // becomes '?'.
  EXPECT_EQ(CodepageBytesTranslit("\x83\x84z", out, -1, '?', greek, -1), 4);
  EXPECT_STREQ(out, "D?z");
  // The limit of 2 wins over the length of 3, so the z is left out.
  EXPECT_EQ(CodepageBytesTranslit("\x83\x84z", out, 3, '?', 77, 2), 2);  // no such row
  EXPECT_EQ(std::string(out, 2), "??");
  // Display copies transliterate only while ViewTranslit is on.
  char16_t wide[16];
  // The flag tells whether the output holds units or bytes and has to match the buffer passed.
  EXPECT_EQ(Utf8CopyAs("\xC3\xA9t\xC3\xA9", wide, true, 15), 3);
  EXPECT_EQ(std::u16string(wide), u"\u00E9t\u00E9");
  EXPECT_EQ(Utf8ToWide(wide, "a\xFF" "b", 15), 3);  // invalid UTF-8
  EXPECT_EQ(std::u16string(wide), u"a_b");
  char narrow[16];
  // The unit without a byte shows as '.', and the limit of 3 cuts off the b.
  EXPECT_EQ(WideCopyAs(u"\u00E9\u4E2Dab", -1, narrow, 3, false), 3);
  EXPECT_STREQ(narrow, "\xE9.a");
  ViewTranslit = true;
  EXPECT_EQ(Utf8CopyAs("\xC3\xA9t\xCE\xB1", wide, true, 15), 3);
  EXPECT_EQ(std::u16string(wide), u"eta");
  EXPECT_EQ(WideCopyAs(u"\u00E9\u4E2D", -1, narrow, 15, false), 2);
  EXPECT_STREQ(narrow, "e.");
  // The length of 2 keeps the q out of the result.
  EXPECT_EQ(WideCopyAs(u"\u03B1\u4E2Dq", 2, wide, 15, true), 2);
  EXPECT_EQ(std::u16string(wide), u"a.");
  // A lone E9h is not valid UTF-8. It shows as 'e', the transliteration of that byte in the
  // current page, and not as the '_' that Utf8ToWide gives.
  EXPECT_EQ(Utf8CopyAs("x\xE9", narrow, false, 15), 2);
  EXPECT_STREQ(narrow, "xe");
}

}  // namespace
}  // namespace zova
