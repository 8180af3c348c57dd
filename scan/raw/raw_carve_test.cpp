// Real JPEG, PNG, PDF and ZIP files from the machine planted at random
// sector-aligned offsets in random filler, carved by the full scan with the
// built-in types: every planted file must come out exact.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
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

// One entry of the manifest; start and size are in bytes of the image. The source keeps the blank
// before it, since getline takes the rest of the line, so the messages print it straight after a
// colon.
struct Planted {
  int64_t start = 0;
  int64_t size = 0;
  std::string md5;
  std::string kind;
  std::string source;
};

// Reading stops at the first entry that does not parse. A missing file gives an empty list.
std::vector<Planted> ReadManifest(const std::filesystem::path& path) {
  std::vector<Planted> out;
  std::ifstream in(path);
  Planted p;
  while (in >> p.start >> p.size >> p.md5 >> p.kind && std::getline(in, p.source)) out.push_back(p);
  return out;
}

// Has a Python script write the image carve.img and the manifest carve.txt into folder. Any
// nonzero result of the command, a missing python3 included, returns false, and the tests then
// skip instead of failing.
bool MakeImage(const test::TempFolder& folder, int64_t size, int32_t count, int32_t seed, int64_t maxFile = 700000) {
  const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/raw-carve-image.py --out '" +
                              (folder / "carve.img").string() + "' --manifest '" + (folder / "carve.txt").string() +
                              "' --size " + std::to_string(size) + " --count " + std::to_string(count) +
                              " --seed " + std::to_string(seed) + " --max-file " + std::to_string(maxFile) +
                              " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(RawCarve, PlantedRealFilesComeOutExact) {
  test::TempFolder folder;
  constexpr int64_t kImage = 64 << 20;
  if (!MakeImage(folder, kImage, 50, 3)) GTEST_SKIP() << "no carving image could be made";
  const std::vector<Planted> planted = ReadManifest(folder / "carve.txt");
  // Guards against an empty or short manifest, with which the loops below would pass having
  // checked little.
  ASSERT_GE(planted.size(), 20u);
  const std::vector<uint8_t> image = test::ReadBytes(folder / "carve.img");
  test::ScanDisk disk(folder / "carve.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  test::ScanSetup setup;
  setup.linear = true;
  setup.blockSectors = 2048;
  setup.overlapSectors = 8;
  DeviceScanState* s = test::StartScan(disk.device(), setup);
  RawScanModule* raw = RawScanSetup(*s);
  ASSERT_NE(raw, nullptr);
  // The raw module is switched on by hand, after StartScan and before RunToStop: its active flag
  // and its bit among the selected modules.
  raw->active = true;
  s->modules.selectedModules |= 1u << kScanKindRaw;
  ASSERT_TRUE(test::RunToStop(*s));

  const std::map<int64_t, Carved> carved = CarvedFiles(*s);
  int exact = 0;
  for (const Planted& p : planted) {
    // Files are matched by start alone, so a wrong type at the right start shows only through the
    // size and digest.
    auto it = carved.find(p.start);
    if (it == carved.end()) {
      ADD_FAILURE() << p.kind << " at " << p.start << " not found:" << p.source;
      continue;
    }
    // The digest covers the carved size, not the planted one, so an end one byte off already
    // fails; a size that runs past the image gives "-", which equals no digest.
    const std::string md5 = Md5Hex(image, p.start, it->second.size);
    if (md5 == p.md5) {
      ++exact;
      EXPECT_GT(it->second.status, 0) << p.kind << " at " << p.start << ": an exact end is a found end";
    } else {
      ADD_FAILURE() << p.kind << " at " << p.start << " size " << p.size << " carved as "
                    << s->rawTypes.types[size_t(it->second.type)].name << " size " << it->second.size
                    << " status " << it->second.status << ":" << p.source;
    }
  }
  // Misses are reported without stopping, so one run lists them all before this total.
  EXPECT_EQ(exact, int(planted.size()));
  // Nothing else found inside a planted file.
  for (const Planted& p : planted)
    for (auto it = carved.upper_bound(p.start); it != carved.end() && it->first < p.start + p.size; ++it)
      ADD_FAILURE() << s->rawTypes.types[size_t(it->second.type)].name << " found at " << it->first << " inside "
                    << p.kind << " at " << p.start;
}

// The jumping scan hands the blocks out of order: files that cross a block's
// end are read on, and the sizes wait until every block was read.
TEST(RawCarve, TheJumpingScanFindsTheSame) {
  test::TempFolder folder;
  if (!MakeImage(folder, 16 << 20, 20, 11, 300000)) GTEST_SKIP() << "no carving image could be made";
  const std::vector<Planted> planted = ReadManifest(folder / "carve.txt");
  const std::vector<uint8_t> image = test::ReadBytes(folder / "carve.img");
  test::ScanDisk disk(folder / "carve.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  test::ScanSetup setup;
  // Blocks of 64 sectors against 2048 in the linear test, so a file crosses block ends more often.
  setup.blockSectors = 64;
  setup.overlapSectors = 8;
  DeviceScanState* s = test::StartScan(disk.device(), setup);
  // setup.linear was left alone; this makes sure the scan really jumps, or the test would only
  // repeat the linear one.
  ASSERT_NE(s->run.jumpStep, 0);
  RawScanModule* raw = RawScanSetup(*s);
  raw->active = true;
  s->modules.selectedModules |= 1u << kScanKindRaw;
  ASSERT_TRUE(test::RunToStop(*s));
  const std::map<int64_t, Carved> carved = CarvedFiles(*s);
  for (const Planted& p : planted) {
    auto it = carved.find(p.start);
    // ASSERT, not EXPECT, because the next line dereferences the iterator.
    ASSERT_NE(it, carved.end()) << p.kind << " at " << p.start;
    EXPECT_EQ(Md5Hex(image, p.start, it->second.size), p.md5) << p.kind << " at " << p.start << ":" << p.source;
  }
}

}  // namespace
}  // namespace zova
