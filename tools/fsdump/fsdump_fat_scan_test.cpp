// fsdump scan with the FAT and exFAT scanners over the FAT fixtures with
// their partition tables gone: each FAT12, FAT16, FAT32 and exFAT fixture at
// an odd sector of a disk without a table, and the mbr and gpt disks with
// their MBR (and GPT) zeroed. Each volume is listed at its true start with
// its true sector count and its type, and opening it lists the allocated
// files of The Sleuth Kit's listing with their md5s.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

std::string Dump(const std::vector<std::string>& args, int& code) {
  std::vector<const char*> words;
  for (const std::string& a : args) words.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  code = FsDumpMain(int(words.size()), words.data(), out, err);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  std::fclose(err);
  return text;
}

struct Result {
  std::string kind;
  int64_t start = 0, sectors = 0;
};

std::vector<Result> Results(const std::string& text) {
  std::vector<Result> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string kind, start, sectors;
    std::getline(f, kind, '\t');
    std::getline(f, start, '\t');
    std::getline(f, sectors, '\t');
    if (!start.empty() && !sectors.empty()) out.push_back({kind, std::stoll(start), std::stoll(sectors)});
  }
  return out;
}

// Allocated files of the md5 listing of the partition at sector (whole
// fixture: -1): path -> md5, without the label and exFAT's system files.
std::map<std::string, std::string> Expected(const std::string& listing, int64_t sector) {
  std::ifstream in(test::FixturePath(listing));
  std::map<std::string, std::string> out;
  bool inside = sector < 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# partition at sector ", 0) == 0) {
      inside = std::stoll(line.substr(22)) == sector;
      continue;
    }
    if (!inside || line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string md5, bytes, address, state;
    f >> md5 >> bytes >> address >> state;
    std::string path;
    std::getline(f, path);
    path = path.substr(path.find_first_not_of(' '));
    if (state != "allocated" || path[0] == '$' || path.find("(Volume Label Entry)") != std::string::npos) continue;
    out["/" + path] = md5;
  }
  return out;
}

std::map<std::string, std::string> Listed(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string type, state, size, md5, path;
    std::getline(f, type, '\t');
    std::getline(f, state, '\t');
    std::getline(f, size, '\t');
    std::getline(f, md5, '\t');
    std::getline(f, path);
    if (type == "r") out[path] = md5;
  }
  return out;
}

struct Volume {
  int64_t start, sectors;
  const char* kind;  // a text the kind column holds
  int64_t listingSector;  // -1: the whole fixture
};

struct Case {
  const char* name;
  const char* image;
  const char* listing;
  std::vector<Volume> volumes;
  const char* damage;  // shell command on disk.img
};

std::string Place(int64_t sector, const char* size) {
  return "mv disk.img vol.img && truncate -s " + std::string(size) +
         " disk.img && dd if=vol.img of=disk.img bs=512 seek=" + std::to_string(sector) +
         " conv=notrunc status=none";
}

TEST(FsDumpFatScanTest, VolumesWithoutTheirTablesAreFoundAndOpen) {
  if (std::system("command -v dd >/dev/null 2>&1") != 0) GTEST_SKIP() << "dd is needed";
  const std::string zapGpt =
      "dd if=/dev/zero of=disk.img bs=512 count=34 conv=notrunc status=none && "
      "dd if=/dev/zero of=disk.img bs=512 seek=$(( $(stat -c %s disk.img) / 512 - 33 )) count=33 conv=notrunc "
      "status=none";
  const std::string fat12 = Place(2049, "4M"), fat16 = Place(12345, "16M"), fat32 = Place(4097, "48M"),
                    exfat = Place(777, "16M");
  const Case cases[] = {
      {"fat12 fixture at an odd sector", "local/fat12.img.xz", "local/fat12.md5.txt", {{2049, 2880, "fat12", -1}},
       fat12.c_str()},
      {"fat16 fixture at an odd sector", "local/fat16.img.xz", "local/fat16.md5.txt", {{12345, 16384, "fat16", -1}},
       fat16.c_str()},
      {"fat32 fixture at an odd sector", "local/fat32.img.xz", "local/fat32.md5.txt", {{4097, 73728, "fat32", -1}},
       fat32.c_str()},
      {"exfat fixture at an odd sector", "local/exfat.img.xz", "local/exfat.md5.txt", {{777, 16384, "exfat", -1}},
       exfat.c_str()},
      {"mbr disk, MBR zeroed", "local/mbr-disk.img.xz", "local/mbr-disk.md5.txt",
       {{2048, 16380, "fat16", 2048}, {55296, 16384, "exfat", 55296}},
       "dd if=/dev/zero of=disk.img bs=512 count=1 conv=notrunc status=none"},
      {"gpt disk, GPT zapped", "local/gpt-disk.img.xz", "local/gpt-disk.md5.txt", {{2048, 16380, "fat16", 2048}},
       zapGpt.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder("zova-fatscan");
    const std::string image = folder.Unpack(c.image, "disk.img").string();
    ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && " + c.damage).c_str()), 0);
    int code = 0;
    const std::vector<Result> found = Results(Dump({"fsdump", image, "scan", "--kinds", "fat,exfat"}, code));
    ASSERT_EQ(code, kFsDumpOk);
    for (const Volume& v : c.volumes) {
      size_t n = 0;
      while (n < found.size() && found[n].start != v.start) ++n;
      ASSERT_LT(n, found.size()) << "no result at " << v.start;
      EXPECT_EQ(found[n].sectors, v.sectors) << v.start;
      EXPECT_NE(found[n].kind.find(v.kind), std::string::npos) << found[n].kind << " at " << v.start;
      const std::map<std::string, std::string> listed = Listed(
          Dump({"fsdump", image, "scan", "--kinds", "fat,exfat", "--open", std::to_string(n + 1), "list"}, code));
      EXPECT_EQ(code, kFsDumpOk);
      const std::map<std::string, std::string> expected = Expected(c.listing, v.listingSector);
      ASSERT_FALSE(expected.empty());
      for (const auto& [path, md5] : expected) {
        auto it = listed.find(path);
        ASSERT_NE(it, listed.end()) << path;
        EXPECT_EQ(it->second, md5) << path;
      }
    }
  }
}

}  // namespace
}  // namespace zova
