/*
 * Runs directory searches on a simulated DOS drive T: whose files live on the host, through the
 * long-name calls and through the classic ones. DosLfnEnabled chooses between them and is set
 * before a search starts; the machine's list of function numbers then shows which calls reached
 * DOS. Name sets are collected with the wide wrappers, while the record test reads FindData
 * directly after each byte-string call.
 */
#include "base/dos_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/dos_call.h"
#include "base/dos_test_machine.h"
#include "base/dos_wide.h"

namespace zova {
namespace {

constexpr uint16_t kAllEntries = kDosAttrFileBits | kDosAttrDirectory;

// The names a wide search returns, "." and ".." left out.
std::set<std::u16string> Names(const char16_t* mask, uint16_t attributes = kAllEntries) {
  std::set<std::u16string> names;
  FindData find;
  char16_t name[261];
  bool more = FindFirstWide(&find, mask, attributes, name, 260);
  while (more) {
    const std::u16string n(name);
    if (n != u"." && n != u"..") names.insert(n);
    more = FindNextWide(&find, name, 260);
  }
  // Runs even when the first call found nothing, so closing has to accept a search that never
  // started.
  FindCloseWide(&find);
  return names;
}

class DosFindTest : public ::testing::Test {
 protected:
  // Four entries at the root: three files and one directory. The size checks of 4 depend on this
  // count.
  void populate(DosTestMachine& m) {
    m.writeHostFile("A Long File Name.text", "12345");
    m.writeHostFile("SHORT.TXT", "");
    m.writeHostFile("caf\u00e9.txt", "ab");
    std::filesystem::create_directory(m.host("Sub Dir"));
  }
};

TEST_F(DosFindTest, LongSearchGivesLongNamesAndClassicSearchShortOnes) {
  DosTestMachine m;
  populate(m);
  EXPECT_EQ(Names(u"T:\\*.*"),
            (std::set<std::u16string>{u"A Long File Name.text", u"SHORT.TXT", u"caf\u00e9.txt", u"Sub Dir"}));
  EXPECT_EQ(Names(u"T:\\*.txt"), (std::set<std::u16string>{u"SHORT.TXT", u"caf\u00e9.txt"}));
  EXPECT_EQ(Names(u"T:\\*.*", kDosAttrFileBits).count(u"Sub Dir"), 0u);

  DosLfnEnabled = false;
  const std::set<std::u16string> shortNames = Names(u"T:\\*.*");
  EXPECT_EQ(shortNames.size(), 4u);
  EXPECT_EQ(shortNames.count(u"SHORT.TXT"), 1u);
  EXPECT_EQ(shortNames.count(u"CAF\u00c9.TXT"), 1u);
  for (const std::u16string& n : shortNames) EXPECT_LE(n.size(), 12u) << std::string(n.begin(), n.end());
  // The find-next that ran out is the last call, so closing a classic search sent nothing to DOS.
  EXPECT_EQ(m.functions().back(), 0x4F00);
}

TEST_F(DosFindTest, DosWithoutLongNamesFallsBackToTheClassicSearch) {
  DosTestMachine m(false);
  populate(m);
  const std::set<std::u16string> names = Names(u"T:\\*.*");
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names.count(u"SHORT.TXT"), 1u);
  const std::vector<uint16_t> f = m.functions();
  EXPECT_EQ(f[0], 0x714E);
  EXPECT_EQ(std::count(f.begin(), f.end(), 0x71A1), 0);  // nothing to close on a classic search
}

TEST_F(DosFindTest, RecordFieldsSizesAndNames) {
  DosTestMachine m;
  populate(m);
  m.writeHostFile("big.img", "");
  // 5 GiB + 3 needs the high half of the size: the low 32 bits alone would read 1 GiB + 3.
  std::filesystem::resize_file(m.host("big.img"), (uint64_t(5) << 30) + 3);  // sparse
  for (bool lfn : {true, false}) {
    DosLfnEnabled = lfn;
    FindData find;
    find.userWord = 0xCAFE;
    // The mask fits the short name ALONGF~1.TEX but not the long one ending in .text, and the long
    // search has to find the entry too.
    ASSERT_TRUE(DosFindFirst("T:\\A*.TEX", kDosAttrFileBits, &find)) << lfn;
    EXPECT_EQ(find.longSearch, lfn ? 1 : 0);
    EXPECT_EQ(find.size, 5u);
    EXPECT_EQ(find.attributes & kDosAttrDirectory, 0u);
    EXPECT_EQ(find.userWord, 0xCAFEu);
    EXPECT_STREQ(FindDataName(&find), lfn ? "A Long File Name.text" : "ALONGF~1.TEX");
    char copy[6];
    // The count leaves out the terminator, which takes the sixth byte of copy.
    EXPECT_EQ(FindDataShortName(&find, copy, 5), 5);
    EXPECT_STREQ(copy, lfn ? "A Lon" : "ALONG");
    EXPECT_FALSE(DosFindNext(&find));
    EXPECT_EQ(DosLastError, kDosErrNoMoreFiles);
    DosFindClose(&find);
  }
  DosLfnEnabled = true;
  FindData find;
  ASSERT_TRUE(DosFindFirst("T:\\big.img", kDosAttrFileBits, &find));
  EXPECT_EQ(find.size, (uint64_t(5) << 30) + 3);
  DosFindClose(&find);
}

TEST_F(DosFindTest, ErrorsAndTheIsFileIsDirectoryChecks) {
  DosTestMachine m;
  populate(m);
  FindData find;
  for (bool lfn : {true, false}) {
    DosLfnEnabled = lfn;
    EXPECT_FALSE(DosFindFirst("T:\\none\\*.*", kAllEntries, &find));
    EXPECT_EQ(DosLastError, kDosErrPathNotFound) << lfn;
    EXPECT_FALSE(DosFindFirst("T:\\*.zzz", kAllEntries, &find));
    EXPECT_TRUE(DosLastError == kDosErrFileNotFound || DosLastError == kDosErrNoMoreFiles) << DosLastError;
  }
  DosLfnEnabled = true;
  uint32_t attributes = 0;
  EXPECT_TRUE(DosIsFile("T:\\short.txt", &attributes));
  EXPECT_EQ(attributes, kDosAttrArchive);
  EXPECT_FALSE(DosIsFile("T:\\Sub Dir", &attributes));  // a file search does not see directories
  // A refused path clears the output, so the archive bit from the call before does not linger.
  EXPECT_EQ(attributes, 0u);
  EXPECT_TRUE(DosIsDirectory("T:\\Sub Dir"));
  EXPECT_FALSE(DosIsDirectory("T:\\SHORT.TXT"));
  EXPECT_FALSE(DosIsDirectory("T:\\missing"));
  EXPECT_TRUE(IsFileWide(u"T:\\caf\u00e9.txt", nullptr));
  EXPECT_TRUE(IsDirectoryWide(u"T:\\sub dir"));
  // Every long search was closed again.
  const std::vector<uint16_t> f = m.functions();
  // The 4 are long searches that found nothing and so had no handle to close: the missing path,
  // *.zzz, Sub Dir asked for as a file, and T:\missing.
  EXPECT_EQ(std::count(f.begin(), f.end(), 0x714E), std::count(f.begin(), f.end(), 0x71A1) + 4);
}

}  // namespace
}  // namespace zova
