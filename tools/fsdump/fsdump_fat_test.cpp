// fsdump on every FAT and exFAT fixture against The Sleuth Kit's listings,
// as opened and after the virtual file-system assembly (which finds nothing
// more on these intact volumes): the tree (folders, files, deleted items) as
// fls lists it, the md5 of every allocated file as icat reads it, and
// exFAT's bitmap and up-case table under "$MetaData".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fs/fat/fat_image_test_support.h"
#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

struct DumpLine {
  std::string type, state, md5, path;
};

std::vector<DumpLine> Dump(const std::string& image, int64_t sector, bool all) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const std::string at = std::to_string(sector);
  const char* words[] = {"fsdump", image.c_str(), "-o", at.c_str(), all ? "--all" : "list", "list"};
  EXPECT_EQ(FsDumpMain(all ? 6 : 5, words, out, err), kFsDumpOk);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  std::fclose(err);
  std::vector<DumpLine> lines;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) {
    std::istringstream fields(s);
    DumpLine l;
    std::string size;
    std::getline(fields, l.type, '\t');
    std::getline(fields, l.state, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, l.md5, '\t');
    std::getline(fields, l.path);
    lines.push_back(l);
  }
  return lines;
}

struct Fixture {
  const char* image;
  const char* listing;
  int64_t sector;
  const char* refused;
};

constexpr Fixture kFixtures[] = {
    {"local/fat12.img.xz", "local/fat12", 0, ""},
    {"local/fat16.img.xz", "local/fat16", 0, ""},
    {"local/fat32.img.xz", "local/fat32", 0, ""},
    {"local/exfat.img.xz", "local/exfat", 0, ""},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 2048, ""},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 55296, ""},
    {"local/gpt-disk.img.xz", "local/gpt-disk", 2048, ""},
    // _P1's ".." names another folder: it is shown, its file is not.
    {"external/dftt/6-fat-undel.dd.xz", "external/dftt/6-fat-undel", 0,
     "r * System Volume Information/_restore{A25F48CA-6632-4143-8EF8-3586A84AB5AF}/_P1/frag3.dat"},
};

// fls's names of exFAT's metadata files.
const std::map<std::string, std::string> kMetaDataNames = {{"/$MetaData/$Bitmap", "$ALLOC_BITMAP"},
                                                           {"/$MetaData/$Upcase", "$UPCASE_TABLE"}};

void CheckDump(const Fixture& f, bool all) {
  SCOPED_TRACE(std::string(f.image) + " at " + std::to_string(f.sector) + (all ? " --all" : ""));
  test::TempFolder folder("zova-fsdump");
  const std::string image = folder.Unpack(f.image, "disk.img").string();
  const std::vector<DumpLine> lines = Dump(image, f.sector, all);
  std::vector<std::string> tree;
  std::map<std::string, std::string> md5;
  for (const DumpLine& l : lines) {
    if (kMetaDataNames.count(l.path)) md5[kMetaDataNames.at(l.path)] = l.md5;
    if (l.path.rfind("/$MetaData", 0) == 0) continue;
    tree.push_back(l.type + " " + (l.state == "-" ? "" : "* ") + l.path.substr(1));
    if (l.state == "-") md5[l.path.substr(1)] = l.md5;
  }
  std::vector<std::string> listed =
      test::FlsItems(test::ListingSectionAt(std::string(f.listing) + ".fls.txt", f.sector).text);
  std::erase(listed, std::string(f.refused));
  std::sort(listed.begin(), listed.end());
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, listed);
  const std::string sums = test::ListingSectionAt(std::string(f.listing) + ".md5.txt", f.sector).text;
  for (const auto& [path, sum] : test::ListedMd5s(sums, "allocated")) EXPECT_EQ(md5[path], sum) << path;
  for (const auto& [dumped, name] : kMetaDataNames) {
    const std::string line = "  " + name;
    const size_t at = sums.find(line);
    if (at == std::string::npos) continue;
    EXPECT_EQ(md5[name], sums.substr(sums.rfind('\n', at) + 1, 32)) << name;
  }
}

TEST(FsDumpFat, EveryFatFixtureDumpsWhatTheSleuthKitLists) {
  for (const Fixture& f : kFixtures)
    for (const bool all : {false, true}) CheckDump(f, all);
}

}  // namespace
}  // namespace zova
