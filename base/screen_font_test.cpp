/*
 * Checks the font loader against font files built in memory and written to a temporary folder that
 * the test machine sees as drive T. MakeCpi lays out DOS or NT code-page files from a list of
 * pages and fills each font's glyphs with its Mark, so the first byte of a loaded block tells the
 * page and height it came from. Damaged files are such images cut or patched before they are
 * written. The fallback to the current folder has a test outside the fixture, since the host's
 * working folder must change before the machine is built.
 */
#include "base/screen_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/console_test_machine.h"
#include "base/endian.h"
#include "base/mem.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

struct TestFont {
  uint8_t height;
  uint16_t count = 256;
};
struct TestPage {
  uint16_t codePage;
  std::vector<TestFont> fonts;
};

// The glyph bytes tell which font a block came from.
uint8_t Mark(size_t page, uint8_t height) { return uint8_t(page * 64 + height); }

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { StoreLe16(b.data() + at, v); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { StoreLe32(b.data() + at, v); }

// A code-page font file: the 25-byte header, then for each code page its
// 28-byte entry header, the 6-byte information header and the fonts.
std::vector<uint8_t> MakeCpi(bool nt, const std::vector<TestPage>& pages) {
  std::vector<uint8_t> b(25, 0);
  b[0] = 0xFF;
  const char* signature = nt ? "FONT.NT" : "FONT   ";
  std::copy(signature, signature + 7, b.begin() + 1);
  Put16(b, 23, uint16_t(pages.size()));
  for (size_t p = 0; p < pages.size(); ++p) {
    const size_t entry = b.size();
    b.resize(entry + 28 + 6, 0);
    Put16(b, entry, 28);
    Put16(b, entry + 6, 1);
    std::copy_n("EGA     ", 8, b.begin() + long(entry) + 8);
    Put16(b, entry + 16, pages[p].codePage);
    // DOS files hold offsets from the start of the file, NT files offsets from the entry itself.
    // For the first entry, at byte 25, the information header is given as 53 in one and as 28 in
    // the other.
    Put32(b, entry + 24, uint32_t(nt ? 28 : entry + 28));
    Put16(b, entry + 28, 1);
    Put16(b, entry + 30, uint16_t(pages[p].fonts.size()));
    for (const TestFont& f : pages[p].fonts) {
      const size_t at = b.size();
      // The fill value also lands in the 6-byte font header, so the header fields must be written
      // after the resize.
      b.resize(at + 6 + size_t(f.count) * f.height, Mark(p, f.height));
      b[at] = f.height;
      b[at + 1] = 8;
      b[at + 2] = b[at + 3] = 0;
      Put16(b, at + 4, f.count);
    }
    const uint32_t next = uint32_t(b.size());
    // Known only once the fonts are in place. The last entry's link points at the end of the file,
    // where no entry follows.
    Put32(b, entry + 2, nt ? next - uint32_t(entry) : next);
  }
  return b;
}

class ScreenFontTest : public ::testing::Test {
 protected:
  ScreenFontTest()
      : m_({"--drive", "T=" + folder_.string()}) {}
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // a test loads it.
    std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  // Loads and gives the height chosen and the first glyph byte (0: no font).
  std::pair<int, int> load(const char* path, uint16_t codePage, int height) {
    // The loader writes the height it chose into this function's own copy, which is returned with
    // the glyph byte. That byte must be read before the block is freed.
    uint8_t* glyphs = ScreenFontLoad(path, codePage, &height);
    const int first = glyphs ? glyphs[0] : 0;
    MemFreeAndNil(glyphs);
    return {height, first};
  }

  // Members are built in this order: the machine's drive option needs folder_, and folder_ needs
  // the temporary folder. Reordering them would hand the machine an unset path.
  test::TempFolder temp_{"zova-font"};
  std::filesystem::path folder_ = temp_.path();
  ConsoleTestMachine m_;
};

TEST_F(ScreenFontTest, CodePageFilesGiveTheFontOfTheCodePageAndHeight) {
  // Page 850 lists its 16-line font first and the other pages list it last, so the preference is
  // tried at both ends of the font list.
  const std::vector<TestPage> pages = {{437, {{8}, {14}, {16}}}, {866, {{8}, {14}, {16}}}, {850, {{16}, {8}}}};
  write("DOS.CPI", MakeCpi(false, pages));
  write("NT.CPI", MakeCpi(true, pages));
  struct Case {
    const char* name;
    uint16_t codePage;
    int height;
    std::pair<int, int> got;
  } cases[] = {
      {"a 16-line font is preferred", 866, 0, {16, Mark(1, 16)}},
      {"the height asked for", 866, 14, {14, Mark(1, 14)}},
      {"code page 0 takes the first entry", 0, 8, {8, Mark(0, 8)}},
      {"a height the file lacks", 437, 12, {16, Mark(0, 16)}},
      {"the first font when it has 16 lines", 850, 0, {16, Mark(2, 16)}},
      {"a code page the file lacks", 852, 0, {0, 0}},
  };
  for (const char* file : {"T:\\DOS.CPI", "T:\\NT.CPI"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.name);
      EXPECT_EQ(load(file, c.codePage, c.height), c.got);
    }
  }
}

TEST_F(ScreenFontTest, DamagedFilesGiveNoFontOrOnlyWhatIsWhole) {
  std::vector<uint8_t> cut = MakeCpi(false, {{437, {{8}, {16}}}});
  cut.resize(cut.size() - 100);  // the 16-line font ends short
  write("CUT.CPI", cut);
  EXPECT_EQ(load("T:\\CUT.CPI", 437, 16), (std::pair<int, int>{8, Mark(0, 8)}));
  write("FEW.CPI", MakeCpi(false, {{437, {{16, 128}}}}));  // too few glyphs for a font load
  EXPECT_EQ(load("T:\\FEW.CPI", 437, 0).second, 0);
  // The page count claims 5 entries and the first one links to itself, so page 866 is out of
  // reach. Asking for 850, which no entry holds, makes the loader follow the links until it gives
  // up.
  std::vector<uint8_t> loop = MakeCpi(false, {{437, {{16}}}, {866, {{16}}}});
  Put16(loop, 23, 5);
  Put32(loop, 25 + 2, 25);  // the first entry's "next" points at itself
  write("LOOP.CPI", loop);
  EXPECT_EQ(load("T:\\LOOP.CPI", 850, 0).second, 0);
  EXPECT_EQ(load("T:\\NONE.CPI", 437, 0).second, 0);
}

TEST_F(ScreenFontTest, RawFilesHoldGlyphsOfFileSizeOver256Lines) {
  write("RAW14.FNT", std::vector<uint8_t>(256 * 14, 0x5A));
  write("HUGE.FNT", std::vector<uint8_t>(256 * 40, 0x5A));
  EXPECT_EQ(load("T:\\RAW14.FNT", 437, 14), (std::pair<int, int>{14, 0x5A}));
  EXPECT_EQ(load("T:\\RAW14.FNT", 437, 0), (std::pair<int, int>{14, 0x5A}));
  // Asked for 16 lines, the file's 14 come back as 14: loading them as a
  // 16-line font would read past the block.
  EXPECT_EQ(load("T:\\RAW14.FNT", 437, 16), (std::pair<int, int>{14, 0x5A}));
  EXPECT_EQ(load("T:\\HUGE.FNT", 437, 0).second, 0);
}

TEST_F(ScreenFontTest, FindTriesTheMatchesAndThenTheBareNameInTheCurrentFolder) {
  write("A.CPI", MakeCpi(false, {{850, {{16}}}}));
  // Both files match the wildcard, but only this one has page 866. It is page 0 of its own file,
  // hence Mark(0, 16).
  write("B.CPI", MakeCpi(false, {{866, {{16}}}}));
  int height = 0;
  uint8_t* glyphs = ScreenFontFind("T:\\*.CPI", 866, &height);
  ASSERT_NE(glyphs, nullptr);
  EXPECT_EQ(glyphs[0], Mark(0, 16));
  MemFreeAndNil(glyphs);

}

TEST(ScreenFontFindTest, AFolderThatDoesNotExistFallsBackToTheBareNameInTheCurrentFolder) {
  const test::TempFolder temp("zova-font-cwd");
  const std::filesystem::path& folder = temp.path();
  const std::vector<uint8_t> font = MakeCpi(false, {{866, {{16}}}});
  std::ofstream(folder / "B.CPI", std::ios::binary).write(reinterpret_cast<const char*>(font.data()), long(font.size()));
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder);  // DOS starts in the host's working folder
  {
    // The inner block ends the machine's life before the working folder is put back. The checks
    // inside are EXPECT, as a failed ASSERT would return and leave the process in the temporary
    // folder.
    ConsoleTestMachine m;
    int height = 0;
    uint8_t* glyphs = ScreenFontFind("C:\\NOFOLDER\\B.CPI", 866, &height);
    EXPECT_NE(glyphs, nullptr);
    EXPECT_EQ(height, 16);
    MemFreeAndNil(glyphs);
  }
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace zova
