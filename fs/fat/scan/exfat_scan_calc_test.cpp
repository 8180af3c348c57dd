/*
 * Tests the exFAT scan module at two levels. The first cases call its functions directly with
 * hand-made volumes and directory units, so the expected numbers can be worked out on paper. The
 * last one scans a disk image whose boot sectors are cleared, turns the result into volume
 * parameters, opens the volume with them and compares its files with a stored listing. Tests that
 * push into the volume list themselves call SortVolumes before they look anything up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/fat_scan_test_support.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_log_test_support.h"
#include "scan/scanner_test_support.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;

// The bound is an exponent of two: 16 allows 65536 (1 << 16) and its halves down to 4096, while 11
// and 12 give just 2048 and 4096. With bound 0 no folder length limits the size, and the list runs
// upwards from 4096 to 32 MiB.
TEST(ExfatScanCalc, ClusterSizesFollowTheSizeBound) {
  struct Case {
    uint8_t bound;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {
      {0, {4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288, 1u << 20, 2u << 20, 4u << 20, 8u << 20,
           16u << 20, 32u << 20}},
      {16, {65536, 32768, 16384, 8192, 4096}},
      {11, {2048}},
      {12, {4096}},
  };
  for (const Case& c : cases) {
    const auto list = ExfatClusterSizeList(c.bound);
    std::vector<uint32_t> got;
    // Zero places in the list hold no size and are skipped.
    for (uint32_t s : list)
      if (s) got.push_back(s);
    EXPECT_EQ(got, c.sizes) << int(c.bound);
  }
}

// A File entry set of a file with the name, first cluster and length.
std::vector<uint8_t> FileSet(const std::u16string& name, uint32_t cluster, uint64_t length, bool folder) {
  // Rounds up to whole name entries: 15 characters take one, 16 take two.
  const size_t names = (name.size() + 14) / 15;
  std::vector<uint8_t> set((2 + names) * 32, 0);
  set[0] = 0x85;
  // The count covers the stream entry and the name entries. The checksum in bytes 2 and 3 stays
  // zero, since RecordDirUnit doesn't read it.
  set[1] = uint8_t(1 + names);
  StoreLe16(set.data() + 4, folder ? 0x10 : 0x20);
  uint8_t* st = set.data() + 32;
  st[0] = 0xC0;
  st[1] = 0x03;
  st[3] = uint8_t(name.size());
  // RecordDirUnit takes a file's length from this valid length, but a folder's size bound from the
  // data length at offset 24.
  StoreLe64(st + 8, length);
  StoreLe32(st + 20, cluster);
  StoreLe64(st + 24, length);
  for (size_t k = 0; k < name.size(); ++k) {
    // Character 20 goes to entry 3 of the set, at byte 2 + 2 * 5 = 12 of that entry.
    uint8_t* e = set.data() + (2 + k / 15) * 32;
    e[0] = 0xC1;
    StoreLe16(e + 2 + 2 * (k % 15), name[k]);
  }
  return set;
}

TEST(ExfatScanCalc, SortedVolumesPutTheHigherNumberFirstOfEqualKeys) {
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<ExfatScanModule*>(MakeExfatScanModule(*s));
  ASSERT_NE(m, nullptr);
  // Volumes 0 and 2 share one key, and so do 1, 3 and 4. The lower heap comes first and equal keys
  // run from the higher number down: 4, 3, 1, then 2, 0.
  const int64_t heaps[] = {8192, 4096, 8192, 4096, 4096};
  for (const int64_t heap : heaps) {
    ExfatScanVolume v;
    v.key.heapPosition = heap;
    v.key.clusterSize = 4096;
    m->volumes.push_back(v);
  }
  m->SortVolumes();
  EXPECT_EQ(m->sorted, (std::vector<int32_t>{4, 3, 1, 2, 0}));
  // The search key has zeros in its other fields and lands on the first of the equal keys, hence
  // volume 2 and not 0.
  EXPECT_EQ(m->FindVolume(8192, 4096), 2);
  DeviceScanStateFree(*s);
}

TEST(ExfatScanCalc, FilesWithARawExtensionReferTheirFirstCluster) {
  test::TempFolder folder("zova-exfat-refs");
  const std::filesystem::path image = test::MakeDisk(folder, "disk.img", 1 << 20, {});
  test::ScanDisk disk(image, folder);
  ASSERT_NE(disk.device(), nullptr);
  DeviceScanState* s = test::StartScan(disk.device(), {});
  auto* m = static_cast<ExfatScanModule*>(MakeExfatScanModule(*s));
  ASSERT_NE(m, nullptr);
  ASSERT_GE(RawExtRegister(*s, 11, "txt", 0, 0), 0);
  // The five sets below take 3 + 4 + 3 + 3 + 3 = 16 entries, exactly one 512-byte unit, so a
  // single RecordDirUnit call reaches them all.
  std::vector<uint8_t> unit(1024, 0);
  size_t at = 0;
  auto put = [&](const std::vector<uint8_t>& set) {
    std::memcpy(unit.data() + at, set.data(), set.size());
    at += set.size();
  };
  put(FileSet(u"fifteen_chr.txt", 40, 100, false));  // the dot in the first name entry
  put(FileSet(u"a longer name of a file.TXT", 50, 200, false));
  put(FileSet(u"no extension", 60, 300, false));
  put(FileSet(u"picture.jpg", 70, 400, false));  // not registered
  put(FileSet(u"folder", 80, 4096, true));
  m->RecordDirUnit(unit.data(), uint32_t(unit.size()), 0x10000, false);
  ASSERT_EQ(m->units.size(), 1u);
  // Keys are first clusters less 2: 40 gives 38, 50 gives 48 and the folder's 80 gives 78, with
  // type -1. Keys 58 and 68 must be absent, because a name without a dot and an unregistered
  // extension leave no reference.
  std::map<uint32_t, int16_t> refs;
  for (const KeyRec& r : m->units[0].references) refs[r.key] = r.typeIndex;
  const std::map<uint32_t, int16_t> expected = {{38, refs[38]}, {48, refs[48]}, {78, -1}};
  EXPECT_EQ(refs, expected);
  EXPECT_GE(refs[38], 0);
  EXPECT_EQ(refs[38], refs[48]);
  // Only folders set the bound, and the folder's 4096 bytes are 1 << 12.
  EXPECT_EQ(m->units[0].sizeBound, 12);
}

// An exFAT whose boot sector and backup are zeroed, at an odd sector of a
// disk: its folders place its cluster heap, and the volume opens there.
TEST(ExfatScanCalc, VolumeWithoutBootSectorsIsFoundFromItsFolders) {
  test::TempFolder folder("zova-exfat-calc");
  const std::filesystem::path vol = folder.Unpack("local/exfat.img.xz", "exfat.img");
  ASSERT_FALSE(vol.empty());
  constexpr int64_t kOffset = 777;
  const std::string listing =
      test::RunTool("cat '" + std::string(ZOVA_FIXTURES_DIR) + "/local/exfat.fsstat.txt'");
  // The listing counts the heap in sectors from the volume's start, so on the disk it lies at
  // sector kOffset + heap.
  const int64_t heap = test::ListedValue(listing, "Cluster Heap: ");
  const uint32_t cluster = uint32_t(test::ListedValue(listing, "Cluster Size: "));
  ASSERT_GT(heap, 0);
  const std::filesystem::path image = test::MakeDisk(folder, "disk.img", 16 << 20, {{vol, kOffset * kSector}});
  // Clears the main boot sector and the backup 12 sectors behind it. Without conv=notrunc, dd
  // would cut the image off after the sector it writes.
  ASSERT_TRUE(test::RunOk("dd if=/dev/zero of='" + image.string() + "' bs=512 seek=" + std::to_string(kOffset) +
                          " count=1 conv=notrunc && dd if=/dev/zero of='" + image.string() +
                          "' bs=512 seek=" + std::to_string(kOffset + 12) + " count=1 conv=notrunc"));
  // Filled while the scan disk is open, used after it is gone.
  FatParams p;
  {
    test::ScanDisk disk(image, folder);
    ASSERT_NE(disk.device(), nullptr);
    DeviceScanState* s = nullptr;
    auto* m = test::ScanWith<ExfatScanModule>(disk.device(), MakeExfatScanModule, s);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Busy());
    const int32_t n = m->FindVolume((kOffset + heap) * kSector, cluster);
    ASSERT_GE(n, 0);
    const ExfatScanVolume& v = m->volumes[size_t(n)];
    // A zero sector size marks a candidate that no boot sector gave.
    EXPECT_EQ(v.key.bytesPerSector, 0u);
    EXPECT_GT(v.fragment, 0);
    EXPECT_GE(v.summary.linkCount, 2);
    ASSERT_LT(n, m->resultCount);
    EXPECT_EQ(m->resultItems[n].start, (kOffset + heap) * kSector);
    EXPECT_LT(m->resultItems[n].page, 2);
    EXPECT_GT(m->resultItems[n].size, 0);
    ASSERT_TRUE(ExfatParamsFromScanResult(m, n, p));

    // A candidate from folders that a full recalculation no longer finds
    // leaves the results; the volume found again stays.
    ExfatScanVolume ghost;
    ghost.key.heapPosition = 3 << 20;
    ghost.key.clusterSize = 4096;
    ghost.summary.linkCount = 3;
    ghost.changed = true;
    m->volumes.push_back(ghost);
    // The sorted list holds volume numbers, so it is rebuilt after the push. The ghost went in
    // last, so n still names the found volume.
    m->SortVolumes();
    const int32_t g = int32_t(m->volumes.size()) - 1;
    m->CalculateResults();
    ASSERT_LT(g, m->resultCount);
    EXPECT_NE(m->resultItems[g].page, kScanPageHidden);
    ASSERT_TRUE(m->StartCalculation(kFsPassComplete, kFsOptFull, -1));
    while (m->CalcStep()) {
    }
    EXPECT_EQ(m->resultItems[g].page, kScanPageHidden);
    EXPECT_GT(m->volumes[size_t(n)].fragment, 0);
    EXPECT_LT(m->resultItems[n].page, 2);
  }
  // Folders fix where the clusters begin, not where the volume does, so the sum is compared and
  // not volumeStart alone.
  EXPECT_EQ(p.volumeStart + int64_t(p.dataStartSector) * kSector, (kOffset + heap) * kSector);
  test::FatImage opened(image, p);
  test::FatTreeWalk walk(opened.reader());
  walk.Run();
  std::map<std::string, std::string> files;
  for (const test::WalkedItem& item : walk.items)
    if (!item.directory && !item.deleted) files[item.path] = item.md5;
  const std::map<std::string, std::string> listed =
      test::ListedFiles(std::string(ZOVA_FIXTURES_DIR) + "/local/exfat.md5.txt");
  // An empty listing would let the loop below pass without comparing anything. A listed file the
  // walk missed reads as an empty string and fails.
  ASSERT_FALSE(listed.empty());
  for (const auto& [path, md5] : listed) EXPECT_EQ(files[path], md5) << path;
}

}  // namespace
}  // namespace zova
