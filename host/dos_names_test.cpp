/*
 * Tests DOS naming from three sides: the aliases that real host folders get, the conversion
 * between UTF-8 and code-page bytes, and the matching and parsing of masks. The alias and cache
 * tests create files in a temporary folder and read it back through DirListing or DirCache. The
 * cache tests then change the folder from outside and look names up again through the same cache,
 * which must answer as if it had just read the folder. The remaining tests are tables or direct
 * calls on byte strings.
 */
#include "host/dos_names.h"

#include <fcntl.h>
#include <stdio.h>

#include <filesystem>
#include <map>

#include "host/dos_codepage.h"
#include "host/dos_dir_listing.h"
#include "host/dos_test_harness.h"

namespace zova {
namespace {

using dostest::TempFolder;
namespace fs = std::filesystem;

std::map<std::string, std::string> AliasesOf(const std::filesystem::path& dir) {
  // Reading the entries needs a descriptor opened for reading; an O_PATH one, as Found uses for
  // the cache, cannot list a folder by itself.
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::unique_ptr<DirListing> listing = DirListing::Read(fd.get());
  EXPECT_NE(listing, nullptr);
  std::map<std::string, std::string> aliases;
  // EXPECT does not stop the function, so a null listing is checked for again here and yields an
  // empty map.
  for (size_t i = 0; listing && i < listing->size(); ++i) aliases[listing->entry(i).host] = listing->alias(i);
  return aliases;
}

void Touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

TEST(DosAliasTest, FollowsTheNumericTailScheme) {
  TempFolder dir;
  const std::vector<std::string> names = {
      "README.TXT",
      "readme.txt",
      "Long File Name.txt",
      "Long File Other.txt",
      "LONGFI~1.TXT",
      "caf\xC3\xA9.txt",
      "\xE6\x97\xA5\xE6\x9C\xAC.txt",
      ".bashrc",
      "archive.tar.gz",
      "a+b.txt",
      "notes",
      "Mixed.Case",
  };
  // README.TXT and readme.txt have to become two files, so the temporary folder must be on a
  // case-sensitive file system.
  for (const std::string& n : names) Touch(dir.path() / n);
  // The maps are compared whole, so a missing or additional entry fails too. In "__~1.TXT" each of
  // the two Japanese characters gives one underscore, not one for each of its three UTF-8 bytes.
  const std::map<std::string, std::string> expected = {
      {"README.TXT", "README.TXT"},            // already 8.3 and upper case: its own alias
      {"readme.txt", "README~1.TXT"},          // its upper-case form is taken
      {"Long File Name.txt", "LONGFI~2.TXT"},  // ~1 is a real file's name
      {"Long File Other.txt", "LONGFI~3.TXT"},
      {"LONGFI~1.TXT", "LONGFI~1.TXT"},
      {"caf\xC3\xA9.txt", "CAF\x90.TXT"},  // code page 437 has the upper-case E acute
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~1.TXT"},
      {".bashrc", "BASHRC~1"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"a+b.txt", "A_B~1.TXT"},
      {"notes", "NOTES"},
      {"Mixed.Case", "MIXED~1.CAS"},
  };
  EXPECT_EQ(AliasesOf(dir.path()), expected);
}

TEST(DosAliasTest, DependOnlyOnTheNamesNotOnTheirOrderOfCreation) {
  TempFolder a, b;
  const std::vector<std::string> names = {"Holiday Photo 1.jpg", "Holiday Photo 2.jpg", "holiday photo 3.jpg",
                                          "HOLIDA~2.JPG"};
  for (const std::string& n : names) Touch(a.path() / n);
  // Creates the same names in reverse, so an alias that followed the order of creation or of the
  // raw folder entries could differ between the two folders.
  for (auto it = names.rbegin(); it != names.rend(); ++it) Touch(b.path() / *it);
  const auto aliases = AliasesOf(a.path());
  EXPECT_EQ(aliases, AliasesOf(b.path()));
  EXPECT_EQ(aliases, AliasesOf(a.path()));
  EXPECT_EQ(aliases.at("Holiday Photo 1.jpg"), "HOLIDA~1.JPG");
  // HOLIDA~2.JPG is a real file's name, so the numbering skips it.
  EXPECT_EQ(aliases.at("Holiday Photo 2.jpg"), "HOLIDA~3.JPG");
  // Lower-case "h" sorts after upper-case "H" in byte order, so this name gets the last tail.
  EXPECT_EQ(aliases.at("holiday photo 3.jpg"), "HOLIDA~4.JPG");
}

TEST(DosAliasTest, TailsShortenTheBaseAndRunOut) {
  const ShortBasis basis = MakeShortBasis("Longfilename.text");
  EXPECT_EQ(basis.base, "LONGFILE");
  EXPECT_EQ(basis.ext, "TEX");
  EXPECT_EQ(NumericTailAlias(basis, 1), "LONGFI~1.TEX");
  EXPECT_EQ(NumericTailAlias(basis, 10), "LONGF~10.TEX");
  // With six digits one byte of the base is left. One digit more gives no alias at all rather than
  // one without a base.
  EXPECT_EQ(NumericTailAlias(basis, 999999), "L~999999.TEX");
  EXPECT_EQ(NumericTailAlias(basis, 1000000), "");
}

TEST(DosCodePageTest, EveryHighByteSurvivesTheTripThroughUtf8) {
  // The counter is an int because an 8-bit one could not pass 0xFF and the loop would not end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string oem(1, char(b));
    const OemName back = HostNameToOem(OemToUtf8(oem));
    EXPECT_TRUE(back.lossless) << std::hex << b;
    EXPECT_EQ(back.bytes, oem) << std::hex << b;
  }
}

TEST(DosCodePageTest, WhatDosCannotHoldBecomesUnderscore) {
  // The euro sign and the "5" are separate literals because a hex escape takes in all hex digits
  // that follow; written together, the 5 would become part of the last escape.
  const struct {
    std::string host, oem;
    bool lossless;
  } cases[] = {
      {"plain.txt", "plain.txt", true},
      {"\xE2\x82\xAC"
       "5",
       "_5", false},                       // the euro sign is not in code page 437
      {"a\\b:c", "a_b_c", false},          // legal on Linux, not in a DOS name
      {"bad\xFFutf8", "bad_utf8", false},  // not UTF-8 at all
      {"e\xCC\x81", "e_", false},          // a combining accent has no code-page byte
      {"\xC3\xB1o", "\xA4o", true},
  };
  for (const auto& c : cases) {
    const OemName n = HostNameToOem(c.host);
    EXPECT_EQ(n.bytes, c.oem) << c.host;
    // The flag tells an underscore that replaced something from one that was in the host name.
    EXPECT_EQ(n.lossless, c.lossless) << c.host;
  }
}

TEST(DosCodePageTest, ShortNamesDropAccentsThatLongNamesKeep) {
  EXPECT_EQ(OemUpper("caf\x82"), "CAF\x90");
  EXPECT_EQ(OemUpper("\x83t\x82"), "AT\x90");  // a circumflex has no upper-case form in 437
  // OemFold keeps the circumflex that OemUpper drops, so long names that differ in this accent
  // stay apart.
  EXPECT_EQ(OemFold("\x83t\x82"), "\x83T\x90");
  // 0x83 has no upper-case form in this code page and thus cannot stand in a short name, while
  // 0x90 is an upper-case letter itself.
  EXPECT_FALSE(IsValidShortName("\x83T"));
  EXPECT_TRUE(IsValidShortName("\x90T\x90.TXT"));
}

TEST(DosMaskTest, LongNameMasks) {
  const struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "ANYTHING.TXT", true}, {"*.*", "NOEXT", true},     {"*.*", "..", true},
      {"*.", "NOEXT", true},       {"*.", "FILE.TXT", false},  {"*.TXT", "A.B.TXT", true},
      {"*.TXT", "A.TXTX", false},  {"FILE.*", "FILE", true},   {"FILE.*", "FILE.C", true},
      {"F?LE", "FILE", true},      {"F?LE", "FLE", false},     {"*NAME*", "LONG NAME.TXT", true},
      {"A*B*C", "AXXBYYC", true},  {"A*B*C", "AXXBYY", false},
  };
  // The table's names and masks are in upper case already, because LongMaskMatches compares bytes
  // as they are and leaves folding to its caller.
  for (const auto& c : cases) EXPECT_EQ(LongMaskMatches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(DosMaskTest, ClassicTemplatesMatchEightDotThree) {
  auto pattern = [](const char* mask) {
    std::array<uint8_t, 12> fcb{};
    // Flags of 0 make the parser write each field. The empty drive set does no harm, as none of
    // these masks has a drive letter.
    ParseFcbName(mask, 0, 0, fcb);
    FcbName t;
    // Drops the drive byte, which is no part of the comparison.
    std::copy(fcb.begin() + 1, fcb.end(), t.begin());
    return t;
  };
  EXPECT_TRUE(FcbMatches(pattern("*.*"), FcbFormOf("ANY.EXT")));
  EXPECT_TRUE(FcbMatches(pattern("*.*"), FcbFormOf("..")));
  EXPECT_TRUE(FcbMatches(pattern("*"), FcbFormOf("NOEXT")));
  EXPECT_FALSE(FcbMatches(pattern("*"), FcbFormOf("HAS.EXT")));  // "*" alone means no extension
  EXPECT_TRUE(FcbMatches(pattern("*.txt"), FcbFormOf("README.TXT")));
  EXPECT_TRUE(FcbMatches(pattern("LONGFILENAME.TXT"), FcbFormOf("LONGFILE.TXT")));  // a mask is cut to 8.3
  EXPECT_TRUE(FcbMatches(pattern("A?.TXT"), FcbFormOf("A.TXT")));  // "?" also stands for a missing byte
  EXPECT_FALSE(FcbMatches(pattern("A?.TXT"), FcbFormOf("ABC.TXT")));
}

TEST(DosFcbParseTest, ParsesLikeFunction2901h) {
  // B: is left out on purpose, so that "b:x" gives FFh while its drive number 2 and its name are
  // still stored.
  const uint32_t drivesAC = 0b101;  // A: and C:
  const struct {
    const char* text;
    uint8_t flags;
    uint8_t result;
    size_t consumed;
    uint8_t drive;
    const char* name;
  } cases[] = {
      {"  readme.txt rest", 1, 0, 12, 0, "README  TXT"},
      {"c:*.c", 1, 1, 5, 3, "????????C  "},
      {"b:x", 1, 0xFF, 3, 2, "X          "},
      {";file", 1, 0, 5, 0, "FILE       "},
      {"verylongname.text", 1, 0, 17, 0, "VERYLONGTEX"},
      {"a?c", 1, 1, 3, 0, "A?C        "},
      {"", 1, 0, 0, 0, "           "},
  };
  for (const auto& c : cases) {
    // Filled with a byte that no expected result contains, so a position the parser forgot to
    // write would show.
    std::array<uint8_t, 12> fcb;
    fcb.fill(0xEE);
    const FcbParse p = ParseFcbName(c.text, c.flags, drivesAC, fcb);
    EXPECT_EQ(p.result, c.result) << c.text;
    // For "  readme.txt rest" this is 2 blanks plus 10 characters; the parse stops at the next
    // blank. Bytes that do not fit count too, hence 17 for "verylongname.text".
    EXPECT_EQ(p.consumed, c.consumed) << c.text;
    EXPECT_EQ(fcb[0], c.drive) << c.text;
    EXPECT_EQ(std::string(fcb.begin() + 1, fcb.end()), c.name) << c.text;
  }
}

TEST(DosFcbParseTest, KeepFlagsLeaveFieldsThatAreNotGiven) {
  std::array<uint8_t, 12> fcb;
  fcb[0] = 3;
  std::copy_n("OLDNAME EXT", 11, fcb.begin() + 1);
  // 0x0E sets the three keep bits. The text gives an extension only, so the drive and the name
  // stay and EXT becomes "C" with two blanks.
  ParseFcbName(".c", 0x0E, 0b100, fcb);
  EXPECT_EQ(fcb[0], 3);
  EXPECT_EQ(std::string(fcb.begin() + 1, fcb.end()), "OLDNAME C  ");
}

// The host name a cached listing gives for a folded long name, the folder
// opened anew as every DOS look-up opens it.
std::string Found(DirCache& cache, const fs::path& dir, const std::string& folded) {
  UniqueFd fd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // Drive and path key are the same for each call, so the cache has to tell from the descriptor
  // whether its kept listing still belongs to this folder.
  DirListing* listing = cache.get(0, "", fd.get());
  EXPECT_NE(listing, nullptr);
  const std::string* host = listing ? listing->findLong(folded) : nullptr;
  return host ? *host : std::string();
}

// Another program changes the folder between look-ups, far within one tick
// of the file system's clock.
TEST(DosDirCacheTest, AKeptListingSeesEveryChangeAtOnce) {
  TempFolder dir;
  const fs::path& d = dir.path();
  Touch(d / "Alpha.txt");
  DirCache cache;
  EXPECT_EQ(Found(cache, d, "ALPHA.TXT"), "Alpha.txt");
  // A miss must not be remembered: the same name is created next and has to be found.
  EXPECT_EQ(Found(cache, d, "BETA.LOG"), "");
  Touch(d / "Beta.Log");
  EXPECT_EQ(Found(cache, d, "BETA.LOG"), "Beta.Log");
  fs::rename(d / "Beta.Log", d / "gamma.log");
  EXPECT_EQ(Found(cache, d, "BETA.LOG"), "");
  EXPECT_EQ(Found(cache, d, "GAMMA.LOG"), "gamma.log");
  fs::remove(d / "Alpha.txt");
  // The removed name must vanish from the listing although other names were changed in between.
  EXPECT_EQ(Found(cache, d, "ALPHA.TXT"), "");
  // A rename onto a name that is there leaves that one name.
  Touch(d / "old.log");
  fs::rename(d / "old.log", d / "gamma.log");
  EXPECT_EQ(Found(cache, d, "OLD.LOG"), "");
  EXPECT_EQ(Found(cache, d, "GAMMA.LOG"), "gamma.log");
  // Two names exchanged in one step are both still there.
  fs::create_directory(d / "Delta");
  // An exchange removes neither name, so a cache that handled it as an ordinary move would lose
  // one of them. The swap of a file with a folder also changes what each name stands for.
  ASSERT_EQ(renameat2(AT_FDCWD, (d / "gamma.log").c_str(), AT_FDCWD, (d / "Delta").c_str(), RENAME_EXCHANGE), 0);
  EXPECT_EQ(Found(cache, d, "GAMMA.LOG"), "gamma.log");
  EXPECT_EQ(Found(cache, d, "DELTA"), "Delta");
}

TEST(DosDirCacheTest, AliasesAndCaseTwinsFollowTheChanges) {
  TempFolder dir;
  const fs::path& d = dir.path();
  Touch(d / "Long File Name.txt");
  Touch(d / "Same.txt");
  DirCache cache;
  // findLong is given an alias here, so that look-up has to cover generated names as well as long
  // ones.
  EXPECT_EQ(Found(cache, d, "LONGFI~1.TXT"), "Long File Name.txt");
  EXPECT_EQ(Found(cache, d, "SAME.TXT"), "Same.txt");
  // A name before it in byte order takes the first tail; an upper-case twin
  // owns the name.
  Touch(d / "Long File Aaa.txt");
  Touch(d / "SAME.TXT");
  // One new file renumbers its neighbour: "Long File Aaa.txt" sorts first and takes ~1, which
  // moves "Long File Name.txt" to ~2. Adding the new name to a kept list without working out the
  // aliases again would not be enough.
  EXPECT_EQ(Found(cache, d, "LONGFI~1.TXT"), "Long File Aaa.txt");
  EXPECT_EQ(Found(cache, d, "LONGFI~2.TXT"), "Long File Name.txt");
  EXPECT_EQ(Found(cache, d, "SAME.TXT"), "SAME.TXT");
  fs::remove(d / "Long File Aaa.txt");
  fs::remove(d / "SAME.TXT");
  // Removal has to undo the shift: ~1 returns to the remaining file and ~2 names nothing.
  EXPECT_EQ(Found(cache, d, "LONGFI~1.TXT"), "Long File Name.txt");
  EXPECT_EQ(Found(cache, d, "LONGFI~2.TXT"), "");
  EXPECT_EQ(Found(cache, d, "SAME.TXT"), "Same.txt");
}

TEST(DosDirCacheTest, AnotherFolderPutInThePlaceOfAKeptOneIsReadAnew) {
  TempFolder dir;
  const fs::path logs = dir.path() / "logs";
  fs::create_directory(logs);
  Touch(logs / "One.log");
  DirCache cache;
  EXPECT_EQ(Found(cache, logs, "ONE.LOG"), "One.log");
  // The old folder lives on under another name with One.log inside, so its listing is still true
  // of that folder but no longer of this path.
  fs::rename(logs, dir.path() / "old");
  fs::create_directory(logs);
  Touch(logs / "Two.log");
  EXPECT_EQ(Found(cache, logs, "ONE.LOG"), "");
  EXPECT_EQ(Found(cache, logs, "TWO.LOG"), "Two.log");
}

}  // namespace
}  // namespace zova
