// Found MFT records merged into a volume whose start is known: an mkntfs
// volume at an odd sector of a disk without a table, its files added with
// ntfscp, whose $MFT run list was cut after its first clusters, so that the
// records of the files can no longer be reached through the MFT (The
// Sleuth Kit then lists none of them). The scan finds the volume at its
// start, and its assembly takes the records the scan found where they lie:
// every file comes back, as found, with the md5 that icat gives on the
// intact volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_mft_cut_test_support.h"
#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

constexpr int64_t kVolumeSector = 12345;
constexpr int64_t kVolumeSectors = 32768;  // 16 MiB
constexpr int kFiles = 40;

struct Case {
  const char* name;
  int cluster;
  int keepClusters;  // 16 records of 1 KiB
};

TEST(FsDumpNtfsFoundTest, RecordsTheMftNoLongerReachesComeBackFromTheScan) {
  if (test::Shell(test::TempFolder("zova-probe"), "command -v mkntfs && command -v ntfscp && command -v icat").empty())
    GTEST_SKIP() << "mkntfs, ntfscp and icat are needed";
  const Case cases[] = {{"4 KiB clusters", 4096, 4}, {"2 KiB clusters", 2048, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder("zova-ntfsfound");
    const std::string made = test::Shell(
        folder, "truncate -s 16M vol.img && mkntfs -F -f -q -c " + std::to_string(c.cluster) +
                    " vol.img >/dev/null && for i in $(seq 1 " + std::to_string(kFiles) +
                    "); do head -c $((i * 1501)) /dev/urandom > f$i.bin; ntfscp -q vol.img f$i.bin f$i.bin || exit 1; "
                    "done && truncate -s 40M disk.img && dd if=vol.img of=disk.img bs=512 seek=" +
                    std::to_string(kVolumeSector) + " conv=notrunc status=none && echo ok");
    ASSERT_NE(made.find("ok"), std::string::npos);
    // The oracle: The Sleuth Kit on the intact volume.
    std::map<std::string, std::string> expected;
    std::istringstream fls(test::Shell(folder, "fls vol.img"));
    for (std::string line; std::getline(fls, line);) {
      const size_t tab = line.find('\t'), dash = line.find('-');
      if (tab == std::string::npos || line.find(".bin") == std::string::npos) continue;
      const std::string inode = line.substr(line.find(' ') + 1, dash - line.find(' ') - 1);
      const std::string name = line.substr(tab + 1);
      expected["/" + name] = test::Shell(folder, "icat vol.img " + inode + " | md5sum").substr(0, 32);
    }
    ASSERT_EQ(expected.size(), size_t(kFiles));
    const std::string image = (folder / "disk.img").string();
    ASSERT_TRUE(test::CutMftRuns(image, kVolumeSector * 512, c.keepClusters));
    EXPECT_EQ(test::Shell(folder, "fls -o " + std::to_string(kVolumeSector) + " disk.img").find("f40.bin"),
              std::string::npos)
        << "the damage hides the files from The Sleuth Kit";

    int code = 0;
    const std::vector<test::ScanResultLine> found =
        test::ScanResults(test::Dump({"fsdump", image, "scan", "--kinds", "ntfs"}, code));
    ASSERT_EQ(code, kFsDumpOk);
    size_t n = 0;
    while (n < found.size() && found[n].start != kVolumeSector) ++n;
    ASSERT_LT(n, found.size());
    EXPECT_EQ(found[n].sectors, kVolumeSectors);
    const std::string list =
        test::Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--open", std::to_string(n + 1), "list", "--all"}, code);
    EXPECT_EQ(code, kFsDumpOk);
    const std::map<std::string, std::string> listed = test::ListedFiles(list);
    for (const auto& [path, md5] : expected) {
      const auto it = listed.find(path);
      ASSERT_NE(it, listed.end()) << path;
      EXPECT_EQ(it->second, md5) << path;
      EXPECT_NE(list.find("r\t?\t" + std::to_string(std::stoll(test::Shell(folder, "stat -c %s ." + path))) + "\t" + md5 +
                          "\t" + path + "\n"),
                std::string::npos)
          << path << " shows as found";
    }
  }
}

}  // namespace
}  // namespace zova
