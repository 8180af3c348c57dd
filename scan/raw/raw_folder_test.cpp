// The $Raw folder of a volume over a scanned device: the carved files per
// category and type, named by their sector, with the sizes the search
// settled, and their bytes the planted ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_results_bridge.h"
#include "volume/fs_volume.h"
#include "volume/item_entries.h"
#include "volume/raw_folder.h"
#include "volume/raw_signatures_volume.h"
#include "volume/vfs_item_file_record.h"

namespace zova {
namespace {

std::string Text(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s);
  return out;
}

std::string Md5Hex(const std::vector<uint8_t>& image, int64_t start, int64_t size) {
  if (start < 0 || size <= 0 || start + size > int64_t(image.size())) return "-";
  uint8_t d[kMd5DigestSize];
  Md5Buffer(image.data() + start, size_t(size), d);
  char text[2 * kMd5DigestSize + 1];
  for (size_t i = 0; i < kMd5DigestSize; ++i) std::snprintf(text + 2 * i, 3, "%02x", d[i]);
  return text;
}

TEST(RawFolder, TheVolumesRawFolderListsTheCarvedFiles) {
  test::TempFolder folder;
  const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/raw-carve-image.py --out '" +
                              (folder / "carve.img").string() + "' --manifest '" + (folder / "carve.txt").string() +
                              "' --size " + std::to_string(8 << 20) + " --count 8 --seed 2 --max-file 300000" +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no carving image could be made";
  struct Planted {
    int64_t start, size;
    std::string md5, kind;
  };
  std::vector<Planted> planted;
  {
    std::ifstream in(folder / "carve.txt");
    Planted p;
    std::string rest;
    while (in >> p.start >> p.size >> p.md5 >> p.kind && std::getline(in, rest)) planted.push_back(p);
  }
  const std::vector<uint8_t> image = test::ReadBytes(folder / "carve.img");
  test::ScanDisk disk(folder / "carve.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  test::ScanSetup setup;
  setup.linear = true;
  DeviceScanState* s = test::StartScan(disk.device(), setup);
  RawScanModule* raw = RawScanSetup(*s);
  raw->active = true;
  s->selectedModules |= 1u << kScanKindRaw;
  ASSERT_TRUE(test::RunToStop(*s));
  InstallDeviceScanResults();

  FsVolume v(VfsTreeSource{nullptr, disk.device(), kFsRaw, nullptr}, 0);
  v.VolumeBuildVirtualFolders();
  EXPECT_EQ(VolumeBuildRawFolder(v), int64_t(planted.size()));
  EXPECT_EQ(VolumeBuildRawFolder(v), 0) << "built once";
  // Categories under $Raw, types under them, files as entries.
  int found = 0;
  const VfsChildArray& categories = v.Row(kVfsRawNode).children;
  ASSERT_GT(categories.Count(), 0);
  for (int32_t c = 0; c < categories.Count(); ++c) {
    const int32_t category = categories.At(c);
    if (category == kVfsRawSubNode) continue;
    EXPECT_GE(v.Node(category).key2, 107);
    const VfsChildArray& types = v.Row(category).children;
    for (int32_t t = 0; t < types.Count(); ++t) {
      const int32_t node = types.At(t);
      for (int32_t e = 0; e < v.Row(node).entries.Count(); ++e) {
        ItemFileRecord record;
        ASSERT_TRUE(VolumeGetItemEntry(v, {node, e}, nullptr, &record, nullptr));
        const std::string name = Text(record.name);
        bool matched = false;
        for (const Planted& p : planted)
          if (name.rfind("f" + std::to_string(p.start / 512) + ".", 0) == 0) {
            EXPECT_EQ(Md5Hex(image, p.start, record.size), p.md5) << name;
            matched = true;
          }
        EXPECT_TRUE(matched) << name;
        ++found;
      }
    }
  }
  EXPECT_EQ(found, int(planted.size()));

  // The pseudo-volume of the device: the raw results in the raw folder.
  RawSignaturesVolume pseudo(nullptr, disk.device());
  pseudo.VolumeBuildVirtualFolders();
  EXPECT_NE(pseudo.Node(kVfsRawSubNode).parent, kVfsRawNode);
  ASSERT_TRUE(pseudo.VolumeAssembleVfs(nullptr, 0));
  EXPECT_TRUE(pseudo.rawResultsPresent);
  int32_t categoriesBuilt = 0;
  for (int32_t c = 0; c < pseudo.Row(kVfsRawNode).children.Count(); ++c)
    categoriesBuilt += pseudo.Node(pseudo.Row(kVfsRawNode).children.At(c)).key2 >= 107;
  EXPECT_GT(categoriesBuilt, 0);
  RemoveDeviceScanResults();
  RawSignaturesVolume unscanned(nullptr, disk.device());
  unscanned.VolumeBuildVirtualFolders();
  EXPECT_FALSE(unscanned.VolumeAssembleVfs(nullptr, 0)) << "without scan results nothing is assembled";
}

}  // namespace
}  // namespace zova
