#include "fs/ntfs/ntfs_boot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

// The numbers fsstat printed for the volume: "Name: value" lines.
std::map<std::string, int64_t> FsstatNumbers(const test::NtfsFixture& fixture) {
  std::string listing = fixture.listing;
  listing.replace(listing.find(".md5.txt"), 8, ".fsstat.txt");
  std::ifstream in(test::FixturePath(listing));
  std::map<std::string, int64_t> numbers;
  bool inVolume = fixture.listingSector < 0;
  for (std::string line; std::getline(in, line);) {
    const std::string marker = "# partition at sector ";
    if (line.rfind(marker, 0) == 0) inVolume = std::stoll(line.substr(marker.size())) == fixture.listingSector;
    const size_t colon = line.find(": ");
    if (!inVolume || colon == std::string::npos || line[0] == '#') continue;
    std::string value = line.substr(colon + 2);
    if (value.rfind("0 - ", 0) == 0) value = value.substr(4);
    if (!value.empty() && std::isdigit(uint8_t(value[0]))) numbers[line.substr(0, colon)] = std::stoll(value);
  }
  return numbers;
}

TEST(NtfsBoot, ParamsOfTheImagesEqualFsstat) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    std::map<std::string, int64_t> fs = FsstatNumbers(fixture);
    ASSERT_TRUE(fs.count("First Cluster of MFT")) << fixture.file;
    const std::span<const uint8_t> boot = v->Volume().first(kNtfsBootSectorBytes);
    EXPECT_EQ(NtfsBootTest(boot, 512, true), kNtfsVerdictValid) << fixture.file;
    EXPECT_EQ(NtfsBootTest(boot, 512, false), kNtfsVerdictQuick);
    EXPECT_TRUE(NtfsIsBootSector(boot, 512));
    NtfsParams p;
    NtfsParamsFromBoot(boot, kNtfsVerdictValid, kNtfsVerdictNone, p, fixture.volumeStart, 0);
    EXPECT_EQ(p.bytesPerSector, fs["Sector Size"]) << fixture.file;
    EXPECT_EQ(p.clusterSize, fs["Cluster Size"]) << fixture.file;
    EXPECT_EQ(p.mftRecordSize, fs["Size of MFT Entries"]) << fixture.file;
    EXPECT_EQ(p.indexRecordSize, fs["Size of Index Records"]) << fixture.file;
    EXPECT_EQ(p.mftCluster, fs["First Cluster of MFT"]) << fixture.file;
    EXPECT_EQ(p.mftMirrCluster, fs["First Cluster of MFT Mirror"]) << fixture.file;
    EXPECT_EQ(p.totalSectors, fs["Total Sector Range"] + 2) << "the boot sector's count and the backup";
    EXPECT_EQ(p.startOffset, fixture.volumeStart);
    EXPECT_EQ(p.knownSize, p.totalSectors * 512);
    EXPECT_EQ(p.sizeBound, p.knownSize);
    EXPECT_EQ(p.bootSource, kNtfsVerdictValid);
    EXPECT_EQ(p.mftSource, kNtfsUseMft);
    EXPECT_EQ(p.mftFileName[0], 0);

    // The backup boot sector in the volume's last sector (the DFTT image
    // ends before it).
    const size_t backupAt = size_t(p.totalSectors - 1) * 512;
    if (backupAt + kNtfsBootSectorBytes <= v->Volume().size()) {
      EXPECT_EQ(NtfsBootTest(v->Volume().subspan(backupAt, kNtfsBootSectorBytes), 512, true), kNtfsVerdictValid)
          << fixture.file;
    }
  }
}

// The boot sector of ntfs.img with changes.
std::vector<uint8_t> Boot() {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  if (!v) return std::vector<uint8_t>(512, 0);
  return std::vector<uint8_t>(v->Volume().begin(), v->Volume().begin() + 512);
}

TEST(NtfsBoot, TestTable) {
  struct Case {
    const char* what;
    void (*change)(std::vector<uint8_t>&);
    uint32_t device;
    uint32_t quick, full;
  };
  const Case cases[] = {
      {"sound", [](std::vector<uint8_t>&) {}, 512, 2, 1},
      {"4096-byte sectors on a 512-byte device",
       [](std::vector<uint8_t>& b) {
         StoreLe16(b.data() + 11, 4096);
         b[13] = 1;
       },
       512, 2, 4},
      {"512-byte sectors on a 4096-byte device", [](std::vector<uint8_t>&) {}, 4096, 2, 4},
      {"520-byte sectors", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 11, 520); }, 512, 3, 3},
      {"256-byte sectors", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 11, 256); }, 512, 3, 3},
      {"3 sectors a cluster", [](std::vector<uint8_t>& b) { b[13] = 3; }, 512, 3, 3},
      {"no sectors a cluster", [](std::vector<uint8_t>& b) { b[13] = 0; }, 512, 3, 3},
      {"2 MiB clusters",
       [](std::vector<uint8_t>& b) {
         b[13] = 0xF4;
         b[68] = 0xF4;
       },
       512, 2, 1},
      {"2 MiB clusters, index blocks of one", [](std::vector<uint8_t>& b) { b[13] = 0xF4; }, 512, 2, 4},
      {"clusters of 2^127 sectors", [](std::vector<uint8_t>& b) { b[13] = 0x81; }, 512, 3, 3},
      {"1024-byte records in 512-byte clusters written as 0xF6", [](std::vector<uint8_t>& b) { b[13] = 1; }, 512, 3, 3},
      {"two clusters a record",
       [](std::vector<uint8_t>& b) {
         b[13] = 1;
         b[64] = 2;
         b[68] = 8;
       },
       512, 2, 1},
      {"records of 2^17 bytes", [](std::vector<uint8_t>& b) { b[64] = 0xEF; }, 512, 3, 3},
      {"record size with high bytes", [](std::vector<uint8_t>& b) { b[65] = 1; }, 512, 3, 3},
      {"FAT count", [](std::vector<uint8_t>& b) { b[16] = 2; }, 512, 3, 3},
      {"root entries", [](std::vector<uint8_t>& b) { b[17] = 1; }, 512, 3, 3},
      {"no $MFT cluster", [](std::vector<uint8_t>& b) { StoreLe64(b.data() + 48, 0); }, 512, 3, 3},
      {"no sectors", [](std::vector<uint8_t>& b) { StoreLe64(b.data() + 40, 0); }, 512, 3, 3},
      {"index size bad", [](std::vector<uint8_t>& b) { b[68] = 3; }, 512, 2, 4},
      {"no 55AA", [](std::vector<uint8_t>& b) { b[510] = 0; }, 512, 2, 4},
      {"no NTFS name", [](std::vector<uint8_t>& b) { b[3] = 'X'; }, 512, 2, 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Boot();
    c.change(b);
    EXPECT_EQ(NtfsBootTest(b, c.device, false), c.quick) << c.what;
    EXPECT_EQ(NtfsBootTest(b, c.device, true), c.full) << c.what;
  }
  EXPECT_EQ(NtfsBootTest(std::span<const uint8_t>(Boot()).first(511), 512, true), kNtfsVerdictInvalid);
}

TEST(NtfsBoot, ParamsFromDamagedBootSectors) {
  std::vector<uint8_t> b = Boot();
  NtfsParams p;
  NtfsParamsFromBoot(b, kNtfsVerdictValid, kNtfsVerdictQuick, p, 0, 0);
  EXPECT_EQ(p.mftRecordSize, 1024u) << "0xF6 with 4096-byte clusters";
  EXPECT_EQ(p.bootSource, kNtfsVerdictValid);

  StoreLe16(b.data() + 11, 0);
  b[13] = 0;
  NtfsParamsFromBoot(b, kNtfsVerdictValid, kNtfsVerdictQuick, p, 0, 0);
  EXPECT_EQ(p.bytesPerSector, 512u);
  EXPECT_EQ(p.clusterSize, 4096u);
  EXPECT_EQ(p.bootSource, kNtfsVerdictDoubtful);
  EXPECT_EQ(p.copySource, kNtfsVerdictDoubtful);

  b = Boot();
  StoreLe64(b.data() + 40, 999999);
  NtfsParamsFromBoot(b, kNtfsVerdictNone, kNtfsVerdictValid, p, 7 * 512, 512000000 + 7 * 512);
  EXPECT_EQ(p.totalSectors, 1000000);
  EXPECT_EQ(p.knownSize, 512000000);
  EXPECT_EQ(p.bootCopyPosition, 512000000 + 7 * 512);
  EXPECT_EQ(p.startOffset, 7 * 512);

  StoreLe64(b.data() + 40, ~uint64_t(0));
  b[64] = 0x81;
  NtfsParamsFromBoot(b, kNtfsVerdictInvalid, kNtfsVerdictNone, p, 0, 0);
  EXPECT_EQ(p.knownSize, INT64_MAX) << "a size that overflows saturates";
  EXPECT_EQ(p.mftRecordSize, 0u) << "a record of 2^127 bytes";
}

}  // namespace
}  // namespace zova
