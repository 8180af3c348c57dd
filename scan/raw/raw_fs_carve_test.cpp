// Real files written by the file systems' own tools (mkfs.fat and mtools,
// mkfs.exfat and exfat-fuse, mke2fs, mkntfs and ntfscp) into volumes whose
// structures were then zeroed, each volume at an odd sector of a larger
// disk: the raw search carves every whole file exact, a fragmented file
// never comes out as exact, and the hybrid ISO fixtures come out as "iso"
// with their size.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scan/raw/raw_carve_test_support.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/scan_disk_test_support.h"

namespace zova {
namespace {

using test::Carved;
using test::CarvedFiles;
using test::Md5Hex;

// The volume starts 1 MiB + 7 sectors into the disk.
constexpr int64_t kVolumeAt = (1 << 20) + 7 * 512;
constexpr int64_t kVolumeBytes = 48 << 20;
constexpr int64_t kDiskBytes = kVolumeBytes + (4 << 20);
constexpr int kNotHere = 2;  // the image tool's status: a tool cannot run here

struct Planted {
  int64_t start = 0;
  int64_t size = 0;
  std::string md5;
  std::string kind;
  int32_t fragments = 0;
  int64_t reach = 0;  // the end of the sector of its last byte
  std::string source;
};

std::vector<Planted> ReadManifest(const std::filesystem::path& path) {
  std::vector<Planted> out;
  std::ifstream in(path);
  Planted p;
  while (in >> p.start >> p.size >> p.md5 >> p.kind >> p.fragments >> p.reach && std::getline(in, p.source)) out.push_back(p);
  return out;
}

// The whole disk scanned by the raw search alone.
std::map<int64_t, Carved> Carve(const std::filesystem::path& image, const test::TempFolder& folder,
                                std::string& names) {
  test::ScanDisk disk(image, folder);
  EXPECT_NE(disk.device(), nullptr);
  if (!disk.device()) return {};
  test::ScanSetup setup;
  setup.linear = true;
  setup.blockSectors = 2048;
  setup.overlapSectors = 8;
  DeviceScanState* s = test::StartScan(disk.device(), setup);
  RawScanModule* raw = RawScanSetup(*s);
  EXPECT_NE(raw, nullptr);
  if (!raw) return {};
  raw->active = true;
  s->modules.selectedModules |= 1u << kScanKindRaw;
  EXPECT_TRUE(test::RunToStop(*s));
  std::map<int64_t, Carved> carved = CarvedFiles(*s);
  for (const auto& [start, c] : carved) names += " " + c.name + "@" + std::to_string(start);
  return carved;
}

struct FsCase {
  const char* fs;
  bool fragment;
};

class RawFsCarve : public testing::TestWithParam<FsCase> {};

TEST_P(RawFsCarve, WholeFilesComeOutExactAndFragmentedOnesSaySo) {
  const FsCase& c = GetParam();
  test::TempFolder folder;
  const std::filesystem::path image = folder / "disk.img";
  const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/raw-fs-carve-image.py --fs " + c.fs +
                              (c.fragment ? " --fragment" : "") + " --out '" + image.string() + "' --manifest '" +
                              (folder / "planted.txt").string() + "' --count 12 --seed 7 --volume " +
                              std::to_string(kVolumeBytes) + " --at " + std::to_string(kVolumeAt) + " --size " +
                              std::to_string(kDiskBytes) + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNotHere) GTEST_SKIP() << c.fs << " cannot be made here";
  ASSERT_EQ(status, 0) << command;
  const std::vector<Planted> planted = ReadManifest(folder / "planted.txt");
  ASSERT_GE(planted.size(), 8u);
  const std::vector<uint8_t> bytes = test::ReadBytes(image);
  std::string names;
  const std::map<int64_t, Carved> carved = Carve(image, folder, names);

  // A fragmented file with another planted file between its pieces says
  // that its end was not found or that it is broken; one whose gaps hold
  // only bytes that start no file cannot be told from a whole one by its
  // own data, and is only never exact.
  const auto plantedInside = [&planted](const Planted& p) {
    for (const Planted& q : planted)
      if (q.start > p.start && q.start < p.reach) return true;
    return false;
  };
  int whole = 0, fragmented = 0;
  for (const Planted& p : planted) {
    const auto it = carved.find(p.start);
    ASSERT_NE(it, carved.end()) << p.kind << " at " << p.start << " not found:" << p.source << "\nfound:" << names;
    const std::string md5 = Md5Hex(bytes, p.start, it->second.size);
    if (p.fragments == 1) {
      ++whole;
      EXPECT_EQ(md5, p.md5) << p.kind << " at " << p.start << " size " << p.size << " carved with size "
                            << it->second.size << " status " << it->second.status << ":" << p.source;
      EXPECT_GT(it->second.status, 0) << p.kind << " at " << p.start;
      continue;
    }
    EXPECT_NE(md5, p.md5) << p.kind << " at " << p.start;
    if (!plantedInside(p)) continue;
    ++fragmented;
    EXPECT_TRUE(it->second.status == -1 || it->second.status == -2)
        << p.kind << " in " << p.fragments << " pieces at " << p.start << " carved with size " << it->second.size
        << " status " << it->second.status << ":" << p.source;
  }
  EXPECT_GE(whole, 8);
  if (c.fragment) {
    EXPECT_EQ(fragmented, 4);
  }
  // Nothing else starts inside a whole planted file.
  for (const Planted& p : planted) {
    if (p.fragments != 1) continue;
    for (auto it = carved.upper_bound(p.start); it != carved.end() && it->first < p.start + p.size; ++it)
      ADD_FAILURE() << "found at " << it->first << " inside " << p.kind << " at " << p.start;
  }
}

INSTANTIATE_TEST_SUITE_P(MadeByTheTools, RawFsCarve,
                         testing::Values(FsCase{"fat32", false}, FsCase{"exfat", false}, FsCase{"ext4", false},
                                         FsCase{"ntfs", false}, FsCase{"fat32", true}),
                         [](const testing::TestParamInfo<FsCase>& info) {
                           return std::string(info.param.fs) + (info.param.fragment ? "Fragmented" : "");
                         });

// A hybrid ISO (ISO 9660 with an Apple partition map and HFS+) placed at an
// odd sector between random bytes: one "iso" at its first byte whose size
// is the volume space of its primary volume descriptor, the image's length.
TEST(RawFsCarve, HybridIsoFixturesComeOutAsIsoWithTheirSize) {
  for (const char* name : {"hfsplus-hybrid-apm512.iso.xz", "hfsplus-hybrid-apm2048.iso.xz"}) {
    SCOPED_TRACE(name);
    test::TempFolder folder;
    test::UnpackXz(std::string("local/") + name, folder / "volume.iso");
    const std::vector<uint8_t> iso = test::ReadBytes(folder / "volume.iso");
    ASSERT_GT(iso.size(), 32768u);
    std::vector<uint8_t> disk(size_t(4 << 20), 0);
    uint32_t x = 12345;
    for (uint8_t& b : disk) {
      x = x * 1103515245u + 12345u;
      b = uint8_t(x >> 24);
    }
    const int64_t at = 1000 * 512 + 7 * 512;
    std::copy(iso.begin(), iso.end(), disk.begin() + at);
    {
      std::ofstream out(folder / "disk.img", std::ios::binary);
      out.write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
    }
    std::string names;
    const std::map<int64_t, Carved> carved = Carve(folder / "disk.img", folder, names);
    const auto it = carved.find(at);
    ASSERT_NE(it, carved.end()) << "found:" << names;
    EXPECT_EQ(it->second.name, "iso") << names;
    EXPECT_EQ(it->second.size, int64_t(iso.size()));
    EXPECT_EQ(Md5Hex(disk, at, it->second.size), Md5Hex(iso, 0, int64_t(iso.size())));
  }
}

}  // namespace
}  // namespace zova
