/*
 * Writes definition files into a temporary host folder, presents that folder as drive D: of a
 * machine of its own and loads them through the DOS file calls. The tests then check which code
 * pages arrived and that recoding goes through them. Loaded rows stay in the program-wide table,
 * so pages are looked up by number and counts are compared before and after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/codepage_tables.h"
#include "base/dpmi.h"
#include "base/endian.h"
#include "host/clock.h"
#include "host/machine.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, const std::string& header, uint8_t kind, const Bytes& table) {
  out.insert(out.end(), header.begin(), header.end());
  out.push_back(kind);
  out.insert(out.end(), table.begin(), table.end());
}

// Each entry takes two bytes, low byte first, so byte 81h lands at offset 2. Keys must be 80h or
// more, or the offset turns negative.
Bytes Units(std::initializer_list<std::pair<uint8_t, char16_t>> units) {
  Bytes t(256);
  for (int i = 0; i < 128; ++i) StoreLe16(&t[2 * i], kCodepageNoChar);
  for (auto [b, u] : units) StoreLe16(&t[2 * (b - 0x80)], u);
  return t;
}

// A folder of definition files behind drive D: of a machine of our own.
class CodepageFileTest : public ::testing::Test {
 protected:
  CodepageFileTest() : machine_(Options(dir_), clock_, 0) { DpmiUnitInit(); }

  void Write(const std::string& name, const Bytes& data) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  }

  test::TempFolder temp_{"zova-cp"};
  // Members initialise in declaration order: temp_ must exist before its path is taken, and dir_
  // before machine_ reads it.
  fs::path dir_ = temp_.path();

 private:
  static MachineOptions Options(const fs::path& dir) {
    MachineOptions o;
    // Drives count from A: as 0, so 3 is D:.
    o.drives[3] = dir.string();
    return o;
  }

  ManualClock clock_;
  Machine machine_;
};

TEST_F(CodepageFileTest, LoadsEveryMatchingFileAndRecodesThroughIt) {
  Bytes a;
  Append(a, "CP7100 (test Cyrillic)\r\n", 1, Units({{0x80, 0x0414}, {0x81, 0x00E9}}));
  Bytes translit(128, 0);
  translit[0] = 'D';
  Append(a, "cp7100 -> Translit\n", 0, translit);
  Write("a.cpt", a);
  Bytes b;
  Append(b, "cp7101\n", 1, Units({{0x80, 0x20AC}}));
  Write("b.cpt", b);
  Bytes other;
  Append(other, "cp7102\n", 1, Units({{0x80, 0x20AC}}));
  Write("other.txt", other);
  // Only the kind byte and three table bytes follow the line end, too few for a record.
  Write("tiny.cpt", Bytes{'c', 'p', '7', '1', '0', '4', '\n', 1, 0, 0, 0});
  // The name matches the mask, but the loader skips directories by their attributes.
  fs::create_directory(dir_ / "dir.cpt");
  // Only the first 1 MiB of a file is read: the last record lies beyond it.
  Bytes big;
  while (big.size() < (size_t(1) << 20)) Append(big, "cp7100 -> Translit\n", 0, translit);
  Append(big, "cp7103\n", 1, Units({{0x80, 0x20AC}}));
  Write("big.cpt", big);

  CodepageFilesLoad(u"D:\\*.cpt");
  const int row = CodepageIndexOf(7100);
  ASSERT_GE(row, 0);
  EXPECT_GE(CodepageIndexOf(7101), 0);
  EXPECT_EQ(CodepageIndexOf(7102), -1);
  EXPECT_EQ(CodepageIndexOf(7103), -1);
  EXPECT_EQ(CodepageIndexOf(7104), -1);
  EXPECT_EQ(CodepageRow(row)->translitTable[0], 'D');

  const int current = CurrentCodepage;
  CurrentCodepage = CodepageIndexOf(1252);
  CodepageTablesRebuild();
  char text[4] = "\x80\x81z";
  // Byte 81h is U+00E9, which 1252 holds as E9h.
  CodepageRecode(text, text, row, '?', 3);
  EXPECT_STREQ(text, "D\xE9z");  // De has no byte in 1252: its transliteration
  CurrentCodepage = current;
  CodepageTablesRebuild();
}

TEST_F(CodepageFileTest, MissingFilesAndFoldersChangeNothing) {
  const int count = CodepageCount();
  CodepageFileLoad(u"D:\\missing.cpt");
  CodepageFilesLoad(u"D:\\nowhere\\*.cpt");
  CodepageFilesLoad(u"Q:\\*.cpt");  // no such drive
  EXPECT_EQ(CodepageCount(), count);
}

}  // namespace
}  // namespace zova
