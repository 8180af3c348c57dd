// fsdump scan with the FAT and exFAT scanners over the FAT fixtures with
// their partition tables gone: each FAT12, FAT16, FAT32 and exFAT fixture at
// an odd sector of a disk without a table, and the mbr and gpt disks with
// their MBR (and GPT) zeroed. Each volume is listed at its true start with
// its true sector count and its type, and opening it lists the allocated
// files of The Sleuth Kit's listing with their md5s. An exFAT whose boot
// sector and backup are zeroed is found from its folders: its result starts
// at the cluster heap and reaches as far as the folders refer.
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
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

using test::Dump;
using test::ListedFiles;

using Result = test::ScanResultLine;
using test::ScanResults;

// Allocated files of the md5 listing of the partition at sector (whole
// fixture: -1): path -> md5, without the label and exFAT's system files.
std::map<std::string, std::string> Expected(const std::string& listing, int64_t sector) {
  return test::ListingFiles(listing, sector, [](const std::string& path) {
    return path[0] == '$' || path.find("(Volume Label Entry)") != std::string::npos;
  });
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
  const std::string bootless = exfat +
                               " && dd if=/dev/zero of=disk.img bs=512 seek=777 count=1 conv=notrunc status=none"
                               " && dd if=/dev/zero of=disk.img bs=512 seek=789 count=1 conv=notrunc status=none";
  const Case cases[] = {
      {"fat12 fixture at an odd sector", "local/fat12.img.xz", "local/fat12.md5.txt", {{2049, 2880, "fat12", -1}},
       fat12.c_str()},
      {"fat16 fixture at an odd sector", "local/fat16.img.xz", "local/fat16.md5.txt", {{12345, 16384, "fat16", -1}},
       fat16.c_str()},
      {"fat32 fixture at an odd sector", "local/fat32.img.xz", "local/fat32.md5.txt", {{4097, 73728, "fat32", -1}},
       fat32.c_str()},
      {"exfat fixture at an odd sector", "local/exfat.img.xz", "local/exfat.md5.txt", {{777, 16384, "exfat", -1}},
       exfat.c_str()},
      // fsstat: the heap at sector 4096 of the volume, 4 KiB clusters; the
      // root's allocation bitmap of 192 bytes covers its 1536 clusters, of
      // which the last byte's bits show 1529 at the least (its last seven
      // free): the size is what surely lies in the volume. Sector 777 is on
      // no MiB or track: it starts at its heap.
      {"exfat fixture without boot sectors", "local/exfat.img.xz", "local/exfat.md5.txt",
       {{777 + 4096, 1529 * 8, "exfat", -1}}, bootless.c_str()},
      // A 32-bit sector count of 0xFFFFFFFF: the result ends with the image.
      {"fat12 floppy counting 0xFFFFFFFF sectors", "local/fat12.img.xz", "local/fat12.md5.txt", {{0, 2880, "fat12", -1}},
       "printf '\\000\\000' | dd of=disk.img bs=1 seek=19 conv=notrunc status=none && "
       "printf '\\377\\377\\377\\377' | dd of=disk.img bs=1 seek=32 conv=notrunc status=none"},
      {"fat32 counting 0xFFFFFFFF sectors", "local/fat32.img.xz", "local/fat32.md5.txt", {{0, 73728, "fat32", -1}},
       "printf '\\377\\377\\377\\377' | dd of=disk.img bs=1 seek=32 conv=notrunc status=none"},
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
    const std::vector<Result> found = ScanResults(Dump({"fsdump", image, "scan", "--kinds", "fat,exfat"}, code));
    ASSERT_EQ(code, kFsDumpOk);
    for (const Volume& v : c.volumes) {
      size_t n = 0;
      while (n < found.size() && found[n].start != v.start) ++n;
      ASSERT_LT(n, found.size()) << "no result at " << v.start;
      EXPECT_EQ(found[n].sectors, v.sectors) << v.start;
      EXPECT_NE(found[n].kind.find(v.kind), std::string::npos) << found[n].kind << " at " << v.start;
      const std::map<std::string, std::string> listed = ListedFiles(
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

// A FAT16 whose root entry of "docs" became an empty file, at an odd
// sector: opened from the scan's result with its found folders ("All
// Found"), the folders the scan found hang in with their files' md5s.
TEST(FsDumpFatScanTest, FoldersTheScanFoundAppearUnderAllFound) {
  if (std::system("command -v dd >/dev/null 2>&1") != 0) GTEST_SKIP() << "dd is needed";
  test::TempFolder folder("zova-fatscan-allfound");
  const std::string image = folder.Unpack("local/fat16.img.xz", "disk.img").string();
  // The root region starts at sector 66; docs is its entry 6.
  const std::string entry = std::to_string(66 * 512 + 6 * 32);
  const std::string damage = "printf '\\040' | dd of=disk.img bs=1 seek=$((" + entry +
                             " + 11)) conv=notrunc status=none && printf '\\000\\000' | dd of=disk.img bs=1 seek=$((" +
                             entry + " + 26)) conv=notrunc status=none && " + Place(12345, "16M");
  ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && " + damage).c_str()), 0);
  int code = 0;
  const std::map<std::string, std::string> plain =
      ListedFiles(Dump({"fsdump", image, "scan", "--kinds", "fat", "--open", "1", "list"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  const std::map<std::string, std::string> all =
      ListedFiles(Dump({"fsdump", image, "scan", "--kinds", "fat", "--open", "1", "list", "--all"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  const std::map<std::string, std::string> expected = Expected("local/fat16.md5.txt", -1);
  for (const char* name : {"docs/report-2024.md", "docs/nested/deeper/deep-file.bin"}) {
    SCOPED_TRACE(name);
    const std::string tail = std::string(name).substr(4);  // below "docs"
    auto ends = [&](const std::map<std::string, std::string>& m) {
      for (const auto& [path, md5] : m)
        if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) return md5;
      return std::string();
    };
    ASSERT_NE(ends(expected), "");
    EXPECT_EQ(ends(plain), "");
    EXPECT_EQ(ends(all), ends(expected));
  }
}

}  // namespace
}  // namespace zova
