// Small ext volumes, empty and with files, each alone at an odd offset of a
// disk of noise: found at the start and with the size fsstat lists, every
// superblock copy dumpe2fs lists counted, and ranked as main results when
// they hold every copy their geometry has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_module.h"
#include "fs/ext/scan/ext_scan_module.h"
#include "partition/test_probes.h"
#include "scan/scanner_test_support.h"

namespace zova {
namespace {

constexpr int64_t kMiB = 1 << 20;

int32_t ListedCopies(const std::string& dumpe2fs) {
  int32_t n = 0;
  for (size_t at = dumpe2fs.find("uperblock at "); at != std::string::npos; at = dumpe2fs.find("uperblock at ", at + 1))
    ++n;
  return n;
}

TEST(ExtScanSmallVolumes, FoundWhereFsstatPutsThemAndRankedByTheirCopies) {
  ExtModule extModule;
  test::ScopedFsModule registered{kFsExt, &extModule};
  struct Case {
    const char* options;
    int64_t mib;
    bool files;
    int64_t offset;
    int32_t page;  // 0 main; 1 additional (the module has a single item)
  };
  const Case cases[] = {
      // Three groups, copies in groups 0 and 1: all there are.
      {"-t ext4 -b 1024", 24, false, 3 * kMiB + 5 * 512, 0},
      {"-t ext4 -b 1024", 24, true, 1 * kMiB + 3 * 512, 0},
      {"-t ext2 -b 1024", 24, false, 2 * kMiB + 7 * 512, 0},
      {"-t ext3 -b 1024", 12, false, 5 * 512, 0},
      {"-t ext4 -b 4096 -g 2048", 24, false, 1 * kMiB + 9 * 512, 0},
      // One group, one superblock: alone it confirms nothing; with the inode
      // table the calculation places at the same start it does.
      {"-t ext3 -b 2048", 24, false, 4 * kMiB + 1 * 512, 1},
      {"-t ext4 -b 2048", 24, true, 3 * 512, 0},
      {"-t ext4 -b 4096", 24, false, 2 * kMiB + 11 * 512, 1},
      {"-t ext4 -b 4096", 24, true, 1 * kMiB + 13 * 512, 0},
      {"-t ext2 -b 4096", 24, true, 7 * 512, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.options) + (c.files ? " with files" : " empty");
    test::TempFolder folder("zova-extsmall");
    const auto image = folder / "vol.img";
    std::string tree;
    if (c.files) tree = " -d '" + test::MakeSourceTree(folder, 12).string() + "'";
    ASSERT_TRUE(test::RunOk("mke2fs -q -F " + std::string(c.options) + tree + " '" + image.string() + "' " +
                            std::to_string(c.mib) + "M"))
        << "mke2fs " << what << ": e2fsprogs is needed";
    const std::string fsstat = test::RunTool("fsstat '" + image.string() + "'");
    const int64_t blockSize = test::ListedValue(fsstat, "Block Size: ");
    const int64_t lastBlock = test::ListedValue(fsstat, "Block Range: 0 - ");
    ASSERT_GT(blockSize, 0) << what << ": sleuthkit is needed";
    const int32_t copies = ListedCopies(test::RunTool("dumpe2fs '" + image.string() + "'"));
    ASSERT_GT(copies, 0) << what;

    const auto disk = test::MakeDisk(folder, "disk.img", c.offset + c.mib * kMiB + kMiB, {{image, c.offset}});
    test::ScanDisk scan(disk, folder);
    ASSERT_NE(scan.device(), nullptr);
    DeviceScanState* s = nullptr;
    ExtScanModule* m = test::ScanWith<ExtScanModule>(scan.device(), MakeExtScanModule, s);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->volumes.size(), 1u) << what;
    const ExtScanVolume& v = m->volumes[0];
    EXPECT_EQ(v.key.blockSize, uint32_t(blockSize)) << what;
    EXPECT_EQ(v.key.blocksCount, lastBlock + 1) << what;
    EXPECT_EQ(v.copies, copies) << what;
    ASSERT_EQ(m->resultCount, 1) << what;
    EXPECT_EQ(m->resultItems[0].start, c.offset) << what;
    EXPECT_EQ(m->resultItems[0].size, (lastBlock + 1) * blockSize) << what;
    EXPECT_EQ(m->resultItems[0].page, c.page) << what << ": copies " << v.copies << ", tables " << v.linkCount;
  }
}

// The fixtures, written by the kernel through a journal that logged copies
// of their first inode-table blocks (and of block 0) before the table
// itself, alone or as a partition, at an odd sector of a disk of noise: one
// main result, at the start and with the size fsstat lists.
TEST(ExtScanSmallVolumes, JournaledFixturesAreMainResults) {
  ExtModule extModule;
  test::ScopedFsModule registered{kFsExt, &extModule};
  struct Case {
    const char* image;
    const char* listing;
    const char* section;  // the fsstat run of the volume
    int64_t start;        // in the image
  };
  const Case cases[] = {
      {"local/ext4.img.xz", "ext4.fsstat.txt", "# fsstat", 0},
      {"local/ext3.img.xz", "ext3.fsstat.txt", "# fsstat", 0},
      {"local/ext2.img.xz", "ext2.fsstat.txt", "# fsstat", 0},
      {"local/mbr-disk-table-wiped.img.xz", "mbr-disk.fsstat.txt", "# fsstat -o 18432", 18432 * 512},
  };
  const int64_t offset = 3 * kMiB + 7 * 512;
  for (const Case& c : cases) {
    test::TempFolder folder("zova-extsmall");
    const auto image = folder.Unpack(c.image, "vol.img");
    std::string listing;
    {
      std::ifstream in(std::filesystem::path(ZOVA_FIXTURES_DIR) / "local" / c.listing);
      listing.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(listing.find(c.section), std::string::npos) << c.listing;
    listing = listing.substr(listing.find(c.section));
    const int64_t blockSize = test::ListedValue(listing, "Block Size: ");
    const int64_t lastBlock = test::ListedValue(listing, "Block Range: 0 - ");
    ASSERT_GT(blockSize, 0) << c.listing;
    const int64_t imageBytes = int64_t(std::filesystem::file_size(image));
    const auto disk = test::MakeDisk(folder, "disk.img", offset + imageBytes + kMiB, {{image, offset}});
    test::ScanDisk scan(disk, folder);
    ASSERT_NE(scan.device(), nullptr);
    DeviceScanState* s = nullptr;
    ExtScanModule* m = test::ScanWith<ExtScanModule>(scan.device(), MakeExtScanModule, s);
    ASSERT_NE(m, nullptr);
    int32_t main = 0;
    for (int32_t i = 0; i < m->resultCount; ++i) {
      const ScanResultItem& r = m->resultItems[i];
      if (r.page != 0) continue;
      ++main;
      EXPECT_EQ(r.start, offset + c.start) << c.image;
      EXPECT_EQ(r.size, (lastBlock + 1) * blockSize) << c.image;
    }
    EXPECT_EQ(main, 1) << c.image;
  }
}

}  // namespace
}  // namespace zova
