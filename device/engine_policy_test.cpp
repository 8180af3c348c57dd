#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "device/bios_backend.h"
#include "device/device.h"
#include "device/run_guarded.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;

constexpr uint32_t kSs = 512;
constexpr uint32_t kMiB = 1048576;

enum class Seen : char { Same = '=', Bad = 'B', Skip = 'S', Zero = '0', Other = '?' };

struct SectorRun {
  int64_t first;
  int64_t count;
  Seen seen;
};

struct Policy {
  int32_t retries = 1;
  int32_t seekRetries = 1;
  bool badFiller = true;
  int32_t jump = 0;
  bool jumpReturn = false;
};

struct Case {
  const char* name;
  const char* faults;
  Policy policy;
  std::vector<SectorRun> expected;  // every other sector reads as on the disk
  DevStatus status;           // the error the copy reports (0: none)
  bool everySectorData = false;  // a disk of nonzero bytes instead of the FAT image (mostly zeros)
};

// 8 MiB, each sector filled with a byte of its own that is never zero.
std::filesystem::path DataEverywhere(TempFolder& folder) {
  constexpr uint32_t kSectors = 16384;
  std::string bytes(size_t(kSectors) * kSs, '\0');
  for (uint32_t s = 0; s < kSectors; ++s) std::memset(bytes.data() + size_t(s) * kSs, 1 + int(s % 255), kSs);
  folder.Write("disk.img", bytes);
  return folder / "disk.img";
}

bool Filled(const uint8_t* p, uint32_t pattern) {
  for (uint32_t i = 0; i < kSs; i += 4)
    if (LoadLe32(p + i) != pattern) return false;
  return true;
}

Seen Classify(const uint8_t* got, const uint8_t* want) {
  if (std::memcmp(got, want, kSs) == 0) return Seen::Same;
  if (Filled(got, kBadFillerDefault)) return Seen::Bad;
  if (Filled(got, kSkipFillerDefault)) return Seen::Skip;
  if (Filled(got, 0)) return Seen::Zero;
  return Seen::Other;
}

std::vector<SectorRun> Differences(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  std::vector<SectorRun> out;
  for (size_t s = 0; s < want.size() / kSs; ++s) {
    const Seen seen = Classify(got.data() + s * kSs, want.data() + s * kSs);
    if (seen == Seen::Same) continue;
    if (!out.empty() && out.back().seen == seen && out.back().first + out.back().count == int64_t(s))
      ++out.back().count;
    else
      out.push_back({int64_t(s), 1, seen});
  }
  return out;
}

std::string Text(const std::vector<SectorRun>& runs) {
  std::string t;
  for (const SectorRun& r : runs) t += std::to_string(r.first) + "+" + std::to_string(r.count) + char(r.seen) + " ";
  return t;
}

// The emulated BIOS disk 0x80, as the machine attached it.
bool BiosDisk(DeviceDescriptor& d) {
  if (!BiosGetExtParams(0x80, d.identification)) return false;
  d.interface = DevInterface::Bios;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.backendUnit = 0x80;
  d.geometry.bytesPerSector = kSs;
  d.geometry.totalSectors = d.identification.totalSectors;
  return true;
}

class PolicyTest : public ::testing::TestWithParam<Case> {};

TEST_P(PolicyTest, WholeDeviceCopyFillsExactlyTheFaultedSectors) {
  const Case& c = GetParam();
  TempFolder folder;
  const std::filesystem::path image =
      c.everySectorData ? DataEverywhere(folder) : folder.Unpack("local/fat16.img.xz", "disk.img");
  ASSERT_FALSE(image.empty());
  const std::vector<uint8_t> want = test::ReadBytes(image);
  folder.Write("faults.txt", c.faults);
  ImageMachine machine({image.string() + ",faults=" + (folder / "faults.txt").string()}, "");
  ASSERT_TRUE(machine.ok());

  DeviceDescriptor d;
  ASSERT_TRUE(BiosDisk(d));
  d.ioParams.retries = c.policy.retries;
  d.ioParams.seekRetries = c.policy.seekRetries;
  d.ioParams.badFillerOn = c.policy.badFiller;
  d.ioParams.jumpSectors = c.policy.jump;
  d.ioParams.jumpReturn = c.policy.jumpReturn;
  DeviceObject* dev = DevOpen(d);
  ASSERT_TRUE(dev);
  DevStatus firstError = kDevOk;
  const std::vector<uint8_t> got = test::ReadWholeDevice(*dev, want.size(), kMiB, firstError);
  // A bad sector read again reports its error again: its filler was never
  // kept in the cache as data. (Flaky sectors may read by now, and an open
  // jump zone outlives the operation and skips them.)
  const bool stillBad = c.policy.jump == 0 && std::string(c.faults).find("flaky") == std::string::npos;
  for (const SectorRun& r : c.expected) {
    if (r.seen != Seen::Bad || !stillBad) continue;
    std::vector<uint8_t> sector(kSs);
    DevOpBegin(*dev);
    const DevStatus s = DevReadWriteSectors(*dev, sector.data(), kSs, r.first, nullptr, nullptr, kIoNone, 0);
    DevOpEnd(*dev);
    EXPECT_TRUE(s > 0) << c.name << " " << r.first << " " << s;
    EXPECT_TRUE(Filled(sector.data(), kBadFillerDefault)) << c.name;
  }
  DevClose(dev);
  EXPECT_EQ(Text(Differences(got, want)), Text(c.expected)) << c.name;
  EXPECT_EQ(firstError, c.status) << c.name;
}

const Case kCases[] = {
    {"unc", "3000 1 unc\n", {}, {{3000, 1, Seen::Bad}}, 0x10},
    {"idnf", "3000 3 idnf\n", {}, {{3000, 3, Seen::Bad}}, 0x04},
    {"flaky within retries", "3000 1 flaky=1\n", {}, {}, 0},
    {"flaky beyond retries", "3000 1 flaky=3\n", {}, {{3000, 1, Seen::Bad}}, 0x10},
    {"flaky recovered", "3000 2 flaky=3\n", {3, 3}, {}, 0},
    {"two areas", "100 2 unc\n9000 1 idnf\n", {}, {{100, 2, Seen::Bad}, {9000, 1, Seen::Bad}}, 0x10},
    // Nothing came back from the sector, so no reading can be composed.
    {"bad filler off", "300 1 unc\n", {1, 1, false}, {{300, 1, Seen::Zero}}, 0x10},
    {"jump", "5000 1 unc\n", {1, 1, true, 1000, false}, {{5000, 1, Seen::Bad}, {5001, 1000, Seen::Skip}},
     kDevErrSkipped},
    {"jump and read back", "5000 1 unc\n", {1, 1, true, 1000, true}, {{5000, 1, Seen::Bad}}, 0x10},
    // Without retries the rest of the failed transfer (64 sectors through
    // the 32 KiB conventional buffer: 384..447) is skipped.
    {"no retries", "400 1 unc\n", {0, 0}, {{400, 1, Seen::Bad}, {401, 47, Seen::Skip}}, kDevErrSkipped},
    // The same in a later window of a disk with data in every sector, read
    // into a buffer that holds the window before it: the failing sector is
    // found after the last one that brought data (4992..4999 did), and what
    // the buffer held never counts as data.
    {"no retries, later window", "5000 1 unc\n", {0, 0}, {{5000, 1, Seen::Bad}, {5001, 55, Seen::Skip}},
     kDevErrSkipped, true},
    {"no retries, bad filler off", "5000 1 unc\n", {0, 0, false}, {{5000, 1, Seen::Zero}, {5001, 55, Seen::Skip}},
     kDevErrSkipped, true},
};

INSTANTIATE_TEST_SUITE_P(FaultMaps, PolicyTest, ::testing::ValuesIn(kCases));

// A file system's own reads are quiet: they ask and retry nothing, yet a
// bad sector costs them that sector only, whichever read met it first.
TEST(QuietReadTest, ABadSectorCostsOnlyItselfAlsoToLaterReads) {
  TempFolder folder;
  const std::filesystem::path image = DataEverywhere(folder);
  const std::vector<uint8_t> want = test::ReadBytes(image);
  folder.Write("faults.txt", "3010 1 unc\n");
  for (const int32_t retries : {0, 1}) {
    SCOPED_TRACE(retries ? "with retries" : "without retries");
    ImageMachine machine({image.string() + ",faults=" + (folder / "faults.txt").string()}, "");
    ASSERT_TRUE(machine.ok());
    DeviceDescriptor d;
    ASSERT_TRUE(BiosDisk(d));
    d.ioParams.retries = d.ioParams.seekRetries = retries;
    DeviceObject* dev = DevOpen(d);
    ASSERT_TRUE(dev);
    constexpr DevIoFlags kQuiet = kIoNoStatusRuns | kIoQuiet;
    const auto same = [&](const std::vector<uint8_t>& got, int64_t first) {
      return std::memcmp(got.data(), want.data() + size_t(first) * kSs, got.size()) == 0;
    };
    DevOpBegin(*dev);
    // A file read over the bad sector, then the sectors around it one by
    // one, as a directory reader falls back to them.
    std::vector<uint8_t> window(64 * kSs);
    EXPECT_NE(DevReadWriteSectors(*dev, window.data(), 64 * kSs, 3000, nullptr, nullptr, kIoNone, 0), kDevOk);
    for (const int64_t sector : {3000, 3009, 3011, 3040, 3063}) {
      std::vector<uint8_t> one(kSs);
      EXPECT_EQ(DevReadWriteSectors(*dev, one.data(), kSs, sector, nullptr, nullptr, kQuiet, 0), kDevOk) << sector;
      EXPECT_TRUE(same(one, sector)) << sector;
    }
    // A quiet window that starts just before the bad sector keeps the
    // sectors before it.
    std::vector<uint8_t> two(2 * kSs);
    DevReadWriteSectors(*dev, two.data(), 2 * kSs, 3009, nullptr, nullptr, kQuiet, 0);
    EXPECT_TRUE(same(std::vector<uint8_t>(two.begin(), two.begin() + kSs), 3009));
    DevOpEnd(*dev);
    DevClose(dev);
  }
}

}  // namespace
}  // namespace zova
