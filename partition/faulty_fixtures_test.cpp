// Every fixture as an emulated disk with bad sectors that the partition code
// never asks for but the read-ahead meets: the partition list, and every
// read the partition code made, are those of the disk without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "partition/device_part.h"
#include "partition/rebuild.h"
#include "partition/row_text.h"
#include "partition/test_disk.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr FsTypeCode kFat = test::kFatStandIn.type;
constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;

constexpr uint32_t kSs = 512;

struct Read {
  int64_t position;
  uint32_t count;
  DevStatus status;
  size_t bytes;  // hash of what came back
  bool operator==(const Read&) const = default;
};

// The device object as the partition code reads it, with each read noted.
class RecordingDevice : public DeviceObjectPart {
 public:
  using DeviceObjectPart::DeviceObjectPart;
  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags flags, int32_t setId,
                      uint32_t* done) override {
    const DevStatus s = DeviceObjectPart::ReadBytes(position, buffer, count, flags, setId, done);
    const std::string_view data(static_cast<const char*>(buffer), count);
    reads.push_back({position, count, s, std::hash<std::string_view>{}(data)});
    return s;
  }
  std::vector<Read> reads;
};

struct Layout {
  std::vector<std::u16string> rows;
  std::vector<Read> reads;
};

Layout ReadLayout(const std::string& disk) {
  test::ImageMachine machine({disk}, "");
  EXPECT_TRUE(machine.ok());
  test::DevicePtr dev = test::OpenBiosDisk(0x80);
  Layout out;
  if (!dev) return out;
  dev->descriptor.fixedMedia = 1;  // a hard disk, as the BIOS describes it
  RecordingDevice part(*dev);
  PartitionList* list = DevEnsurePartList(part);
  uint8_t abort = 0;
  PartListRebuild(*list, false, abort);
  const PartitionModel& m = list->model;
  for (int32_t i : m.treeOrder) {
    char16_t row[512];
    const int n = PartFormatRow(m, nullptr, i, true, 511, row);
    out.rows.emplace_back(row, size_t(n));
  }
  out.reads = part.reads;
  return out;
}

bool Asked(const std::vector<Read>& reads, int64_t sector) {
  return std::any_of(reads.begin(), reads.end(), [sector](const Read& r) {
    return sector * kSs < r.position + int64_t(r.count) && (sector + 1) * kSs > r.position;
  });
}

// The sectors right after those the partition code reads that it never
// reads itself: each inside the read-ahead of a read.
std::vector<int64_t> UnaskedNeighbours(const std::vector<Read>& reads, int64_t total) {
  std::vector<int64_t> out;
  for (const Read& r : reads) {
    const int64_t next = (r.position + int64_t(r.count) + kSs - 1) / kSs;
    if (next < total && !Asked(reads, next) && std::find(out.begin(), out.end(), next) == out.end())
      out.push_back(next);
  }
  return out;
}

class FaultyFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultyFixture, ABadSectorNobodyAsksForChangesNothing) {
  test::InstallPartitionMessages();
  test::FatProbe fat;
  test::NtfsProbe ntfs;
  const test::ScopedFsModule fatModule(kFat, &fat), ntfsModule(kNtfs, &ntfs);
  test::TempFolder folder;
  const std::filesystem::path image = folder.Unpack(GetParam(), "disk.img");
  const Layout clean = ReadLayout(image.string());
  ASSERT_FALSE(clean.reads.empty());
  const std::vector<int64_t> bad =
      UnaskedNeighbours(clean.reads, int64_t(std::filesystem::file_size(image) / kSs));
  ASSERT_FALSE(bad.empty());
  std::string faults;
  for (int64_t sector : bad) faults += std::to_string(sector) + " 1 unc\n";
  folder.Write("faults.txt", faults);
  const Layout faulty = ReadLayout(image.string() + ",faults=" + (folder / "faults.txt").string());
  EXPECT_EQ(faulty.rows, clean.rows) << faults;
  EXPECT_TRUE(faulty.reads == clean.reads) << faults;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FaultyFixture,
    ::testing::Values("local/mbr-disk.img.xz", "local/mbr-disk-table-wiped.img.xz", "local/gpt-disk.img.xz",
                      "local/gpt-disk-primary-header-zeroed.img.xz", "local/fat12.img.xz", "local/fat16.img.xz",
                      "local/fat32.img.xz", "local/exfat.img.xz", "local/ntfs.img.xz", "local/ext2.img.xz",
                      "local/ext3.img.xz", "local/ext4.img.xz", "local/btrfs.img.xz", "local/hfsplus.img.xz",
                      "local/apfs-empty.img.xz", "local/hfsplus-hybrid-apm512.iso.xz",
                      "local/hfsplus-hybrid-apm2048.iso.xz", "external/dftt/6-fat-undel.dd.xz",
                      "external/dftt/7-ntfs-undel.dd.xz", "external/dfvfs/apfs.raw.xz",
                      "external/dfvfs/hfsplus.raw.xz"));

}  // namespace
}  // namespace zova
