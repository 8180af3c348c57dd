// The FAT boot-sector test and the record it fills: one-byte changes of a
// real boot sector, and the real images against their fsstat listings,
// with their labels and root-directory checks.
#include "fs/fat/fat_boot.h"

#include <gtest/gtest.h>

#include "base/endian.h"
#include "fs/fat/fat_label.h"
#include "fs/fat/fat_test_support.h"
#include "fs/fat/fat_verify.h"

namespace zova {
namespace {

using namespace fat_boot;
using test::ListingNumbers;
using test::ListingSectionAt;
using test::ListingText;
using test::LoadImage;
using test::MemorySource;

constexpr uint32_t kSector = 512;

// Cuts the image to its first sector. A shorter image is padded with zeros, and an all-zero sector
// fails on its FAT count, so the tests first check that the unchanged sector is valid.
std::vector<uint8_t> BootOf(const std::string& fixture) {
  std::vector<uint8_t> image = LoadImage(fixture);
  image.resize(kSector);
  return image;
}

CopyState BootVerdict(const std::vector<uint8_t>& boot, uint32_t deviceSector = kSector) {
  bool fat32 = false;
  return FatBootSectorTest(boot.data(), deviceSector, fat32);
}

TEST(FatBootTest, ChangesToAFat16BootSector) {
  const std::vector<uint8_t> boot = BootOf("local/fat16.img.xz");
  ASSERT_EQ(boot.size(), kSector);
  // Starts as the opposite of the expected answer, so the check below proves that the call wrote
  // it.
  bool fat32 = true;
  ASSERT_EQ(FatBootSectorTest(boot.data(), kSector, fat32), kCopyValid);
  EXPECT_FALSE(fat32);

  // The bytes replace those at the offset and are little-endian: 0x00, 0x08 reads as 2048. A
  // 16-bit total of 98 sectors takes precedence over the 32-bit field and ends the volume before
  // its data area.
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    CopyState expected;
  } const cases[] = {
      {"2048 bytes per sector", kBytesPerSector, {0x00, 0x08}, kCopyCorrected},
      {"256 bytes per sector", kBytesPerSector, {0x00, 0x01}, kCopyInvalid},
      {"1000 bytes per sector", kBytesPerSector, {0xE8, 0x03}, kCopyInvalid},
      {"no FAT", kFatCount, {0}, kCopyInvalid},
      {"three FATs", kFatCount, {3}, kCopyInvalid},
      {"3 sectors per cluster", kSectorsPerCluster, {3}, kCopyInvalid},
      {"0 sectors per cluster", kSectorsPerCluster, {0}, kCopyInvalid},
      {"no extended signature, FAT16 named", kSignature16, {0}, kCopyCorrected},
      {"an unknown extended signature", kSignature16, {0x55}, kCopyInvalid},
      {"the old extended signature", kSignature16, {0x28}, kCopyValid},
      {"a data area past the end", kTotalSectors16, {98, 0}, kCopyInvalid},
      {"no signature word", kBootSignature, {0x55, 0x00}, kCopyCorrected},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one change cannot influence the next verdict.
    std::vector<uint8_t> b = boot;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + long(c.offset));
    EXPECT_EQ(BootVerdict(b), c.expected) << c.what;
  }
  // With a zero signature the type name decides. The table above has the same change with the name
  // intact, which is merely demoted; here the name is neither FAT16 nor FAT12.
  std::vector<uint8_t> unnamed = boot;
  unnamed[kSignature16] = 0;
  std::memcpy(unnamed.data() + kTypeName16, "NO NAME ", 8);
  EXPECT_EQ(BootVerdict(unnamed), kCopyInvalid);
  // A 4096-byte device sees 512-byte sectors as a warning.
  EXPECT_EQ(BootVerdict(boot, 4096), kCopyCorrected);
}

TEST(FatBootTest, ChangesToAFat32BootSector) {
  const std::vector<uint8_t> boot = BootOf("local/fat32.img.xz");
  ASSERT_EQ(boot.size(), kSector);
  bool fat32 = false;
  ASSERT_EQ(FatBootSectorTest(boot.data(), kSector, fat32), kCopyValid);
  EXPECT_TRUE(fat32);

  // The zero signature set here stays in place for the second check, where the changed type name
  // then makes the sector invalid.
  std::vector<uint8_t> b = boot;
  b[kSignature32] = 0;
  EXPECT_EQ(BootVerdict(b), kCopyCorrected) << "FAT32 named without extended signature";
  std::memcpy(b.data() + kTypeName32, "FAT     ", 8);
  EXPECT_EQ(BootVerdict(b), kCopyInvalid);
  b = boot;
  // Data clusters are numbered from 2, so a root cluster of 0 cannot be right, yet it only demotes
  // the verdict.
  StoreLe32(b.data() + kRootCluster, 0);
  EXPECT_EQ(BootVerdict(b), kCopyCorrected) << "root cluster 0";
  b = boot;
  // One sector over the limit: 0x40000000 / 512 is 2097152, and 2097153 is stored. The field
  // counts because the 16-bit FAT size of this sector is zero.
  StoreLe32(b.data() + kSectorsPerFat32, 0x40000000 / kSector + 1);
  EXPECT_EQ(BootVerdict(b), kCopyInvalid) << "a FAT of more than 1 GiB";
}

// A FAT12/16 BPB of 512-byte sectors, one per cluster, 1 reserved sector,
// two FATs of 20 sectors and a 32-sector root: data from sector 73.
std::vector<uint8_t> Bpb(uint32_t clusters, uint16_t rootEntries = 512) {
  std::vector<uint8_t> b(kSector, 0);
  StoreLe16(b.data() + kBytesPerSector, kSector);
  b[kSectorsPerCluster] = 1;
  StoreLe16(b.data() + kReservedSectors, 1);
  b[kFatCount] = 2;
  // 512 entries of 32 bytes make the 32 root sectors. With no root entries the data starts at
  // sector 41 instead of 73, and the cluster count comes out 32 higher than asked for.
  StoreLe16(b.data() + kRootEntries, rootEntries);
  StoreLe16(b.data() + kSectorsPerFat16, 20);
  // The total goes into the 32-bit field, with the 16-bit one left at zero, because 73 + 65525 =
  // 65598 does not fit in 16 bits.
  StoreLe32(b.data() + kTotalSectors32, 73 + clusters);
  b[kSignature16] = 0x29;
  StoreLe16(b.data() + kBootSignature, kBootSignatureWord);
  return b;
}

// Tests both sides of the two limits. The 20-sector FATs are far too small for 65525 clusters, but
// FatParamsFromBoot does not compare the two; that is left to FatParamsOnDevice.
TEST(FatParamsFromBoot, ClusterCountDecidesTheType) {
  struct Case {
    uint32_t clusters;
    uint32_t type;
  } const cases[] = {{4084, kFatType12}, {4085, kFatType16}, {65524, kFatType16}, {65525, kFatType32}};
  for (const Case& c : cases) {
    // The temporary vector lives until the end of this statement, long enough for the call, and
    // the record takes its fields by value.
    const FatParams p = FatParamsFromBoot(Bpb(c.clusters).data(), kCopyAbsent, kCopyValid, 0, 0);
    EXPECT_EQ(p.clusterCount, c.clusters);
    EXPECT_EQ(p.dataStartSector, 73u);
    EXPECT_EQ(p.fatType, c.type) << c.clusters;
  }
  // Without root entries the volume has the FAT32 layout, however few its
  // clusters.
  EXPECT_EQ(FatParamsFromBoot(Bpb(20000, 0).data(), kCopyAbsent, kCopyValid, 0, 0).fatType, kFatType32);
}

TEST(FatParamsFromBoot, ImplausibleValues) {
  // Without a cluster count: root entries say FAT16, none say FAT32.
  std::vector<uint8_t> b = Bpb(0);
  // The data area would start at sector 73 of a 40-sector volume, so neither the data start nor
  // the cluster count is filled in.
  StoreLe32(b.data() + kTotalSectors32, 40);
  FatParams p = FatParamsFromBoot(b.data(), kCopyAbsent, kCopyValid, 0, 0);
  EXPECT_EQ(p.dataStartSector, 0u);
  EXPECT_EQ(p.clusterCount, 0u);
  EXPECT_EQ(p.fatType, kFatType16);
  // Dropping the root directory moves the data start to 1 + 2 * 20 = 41, still past the 40
  // sectors, so the cluster count stays zero and the missing root entries decide.
  StoreLe16(b.data() + kRootEntries, 0);
  EXPECT_EQ(FatParamsFromBoot(b.data(), kCopyAbsent, kCopyValid, 0, 0).fatType, kFatType32);

  // Defaulted geometry demotes the verdicts; a FAT over 1 GiB is dropped.
  b = Bpb(5000);
  StoreLe16(b.data() + kBytesPerSector, 0);
  // A count of 7 would become 2, but the oversized FAT set below clears it to 0 afterwards.
  b[kFatCount] = 7;
  // The 16-bit size must be zero for the 32-bit one to be read. 0x200001 is one sector more than 1
  // GiB holds at the default 512 bytes.
  StoreLe16(b.data() + kSectorsPerFat16, 0);
  StoreLe32(b.data() + kSectorsPerFat32, 0x200001);
  // kCopyValidSecond is demoted like kCopyValid, while the two positions pass through unchanged.
  p = FatParamsFromBoot(b.data(), kCopyValidSecond, kCopyValid, 3072, 1024);
  EXPECT_EQ(p.bytesPerSector, kSector);
  EXPECT_EQ(p.primaryVerdict, kCopyCorrected);
  EXPECT_EQ(p.backupVerdict, kCopyCorrected);
  EXPECT_EQ(p.sectorsPerFat, 0u);
  EXPECT_EQ(p.fatCount, 0u);
  EXPECT_EQ(p.volumeStart, 1024);
  EXPECT_EQ(p.backupPosition, 3072);
  // The size comes from the total sectors alone, so it is known even though the FAT was dropped:
  // 5073 * 512 = 2597376 bytes.
  EXPECT_EQ(p.minSizeBytes, int64_t(kSector) * (73 + 5000));
  EXPECT_EQ(p.maxSizeBytes, p.minSizeBytes);
}

// sector is where the volume starts on the image, in units of 512 bytes; label is the name
// expected from the root directory.
struct RealFat {
  const char* image;
  const char* fsstat;
  int64_t sector;
  const char* label;
};

// The two partitioned disks have their volume at sector 2048, byte 1048576, so a position that
// ignores the volume start shows up as a mismatch.
const RealFat kRealFats[] = {
    {"local/fat12.img.xz", "local/fat12.fsstat.txt", 0, "FLOPPY144"},
    {"local/fat16.img.xz", "local/fat16.fsstat.txt", 0, "FAT16VOL"},
    {"local/fat32.img.xz", "local/fat32.fsstat.txt", 0, "FAT32VOL"},
    {"local/mbr-disk.img.xz", "local/mbr-disk.fsstat.txt", 2048, "MBR-FAT16"},
    {"local/gpt-disk.img.xz", "local/gpt-disk.fsstat.txt", 2048, "GPT-ESP"},
    {"external/dftt/6-fat-undel.dd.xz", "external/dftt/6-fat-undel.fsstat.txt", 0, "FAT_REC_1"},
};

// The record fsstat's layout describes.
FatParams ExpectedFromFsstat(const std::string& text, int64_t sector) {
  // Verdicts, sizes and the backup position are not in this record; ExpectSameLayout compares the
  // fields set here. The listing's ranges include both ends, hence the additions of 1.
  FatParams p;
  p.volumeStart = sector * kSector;
  const std::string type = ListingText(text, R"(File System Type: (\S+))");
  p.fatType = type == "FAT12" ? kFatType12 : type == "FAT16" ? kFatType16 : kFatType32;
  p.bytesPerSector = uint32_t(ListingNumbers(text, R"(Sector Size: (\d+))").at(0));
  p.sectorsPerCluster = uint32_t(ListingNumbers(text, R"(Cluster Size: (\d+))").at(0)) / p.bytesPerSector;
  p.reservedSectors = uint32_t(ListingNumbers(text, R"(\* Reserved: 0 - (\d+))").at(0) + 1);
  const std::vector<int64_t> fat0 = ListingNumbers(text, R"(\* FAT 0: (\d+) - (\d+))");
  p.sectorsPerFat = uint32_t(fat0.at(1) - fat0.at(0) + 1);
  p.fatCount = text.find("* FAT 1:") != std::string::npos ? 2 : 1;
  p.totalSectors = ListingNumbers(text, R"(Total Range: 0 - (\d+))").at(0) + 1;
  p.dataStartSector = uint32_t(ListingNumbers(text, R"(Cluster Area: (\d+))").at(0));
  // Clusters run from 2 to the number listed, so 2 - 5973 means 5972 clusters.
  p.clusterCount = uint32_t(ListingNumbers(text, R"(Total Cluster Range: 2 - (\d+))").at(0) - 1);
  // For FAT32 the first root sector is turned back into a cluster number, with the data area
  // starting at cluster 2. Otherwise the range gives the entry count: 32 sectors of 512 bytes hold
  // 512 entries. The field not set keeps its default, as in the record under test.
  const std::vector<int64_t> root = ListingNumbers(text, R"(Root Directory: (\d+) - (\d+))");
  if (p.fatType == kFatType32)
    p.rootCluster = uint32_t((root.at(0) - p.dataStartSector) / p.sectorsPerCluster + 2);
  else
    p.rootEntries = uint32_t((root.at(1) - root.at(0) + 1) * p.bytesPerSector / 32);
  return p;
}

void ExpectSameLayout(const FatParams& got, const FatParams& want) {
  EXPECT_EQ(got.volumeStart, want.volumeStart);
  EXPECT_EQ(got.fatType, want.fatType);
  EXPECT_EQ(got.bytesPerSector, want.bytesPerSector);
  EXPECT_EQ(got.sectorsPerCluster, want.sectorsPerCluster);
  EXPECT_EQ(got.reservedSectors, want.reservedSectors);
  EXPECT_EQ(got.fatCount, want.fatCount);
  EXPECT_EQ(got.sectorsPerFat, want.sectorsPerFat);
  EXPECT_EQ(got.rootCluster, want.rootCluster);
  EXPECT_EQ(got.rootEntries, want.rootEntries);
  EXPECT_EQ(got.totalSectors, want.totalSectors);
  EXPECT_EQ(got.dataStartSector, want.dataStartSector);
  EXPECT_EQ(got.clusterCount, want.clusterCount);
}

TEST(FatRealImages, ParamsLabelsAndRootsAgreeWithFsstat) {
  for (const RealFat& r : kRealFats) {
    SCOPED_TRACE(r.image);
    MemorySource source(LoadImage(r.image));
    // Makes sure the whole boot sector lies inside the image before a pointer to it is used.
    ASSERT_GT(source.bytes().size(), size_t(r.sector + 1) * kSector);
    const std::string listing = ListingSectionAt(r.fsstat, r.sector).text;
    ASSERT_FALSE(listing.empty());

    const uint8_t* boot = source.at(r.sector * kSector);
    bool fat32 = false;
    const CopyState verdict = FatBootSectorTest(boot, kSector, fat32);
    EXPECT_EQ(verdict, kCopyValid);
    const FatParams p = FatParamsFromBoot(boot, kCopyAbsent, verdict, 0, r.sector * kSector);
    ExpectSameLayout(p, ExpectedFromFsstat(listing, r.sector));
    // The layout flag comes from zero fields and the type from cluster count and root entries; on
    // real volumes the two must agree.
    EXPECT_EQ(p.fatType == kFatType32, fat32);
    EXPECT_EQ(p.primaryVerdict, kCopyValid);
    EXPECT_EQ(p.maxSizeBytes, p.totalSectors * kSector);

    // A FAT label has at most 11 characters, the capacity passed below.
    char16_t label[12];
    bool abort = false;
    const int n = FatVolumeLabel(source, p, kIoNone, abort, label, 11);
    EXPECT_EQ(test::Utf8(label, n), r.label);
    // Ties the label in the table to the listing, so the expected value does not rest on the table
    // alone.
    EXPECT_EQ(ListingText(listing, R"(Volume Label \(Root Directory\): (.*))"), r.label);
    EXPECT_FALSE(abort);
    EXPECT_TRUE(CopyStateValid(FatVerifyRoot(source, p, kIoNone)));
  }
}

TEST(FatRealImages, Fat32BackupBootSector) {
  MemorySource source(LoadImage("local/fat32.img.xz"));
  ASSERT_GT(source.bytes().size(), 16 * kSector);
  // The field holds a sector number counted from the volume start, which is byte 0 of this image.
  const uint16_t backup = LoadLe16(source.at(kBackupBootSector));
  EXPECT_EQ(backup, ListingNumbers(test::ReadListing("local/fat32.fsstat.txt"), R"(Backup Boot Sector: (\d+))").at(0));
  bool fat32 = false;
  const uint8_t* copy = source.at(int64_t(backup) * kSector);
  EXPECT_EQ(FatBootSectorTest(copy, kSector, fat32), kCopyValid);
  const FatParams a = FatParamsFromBoot(source.at(0), kCopyAbsent, kCopyValid, 0, 0);
  const FatParams b = FatParamsFromBoot(copy, kCopyAbsent, kCopyValid, 0, 0);
  // Both copies must describe one layout; the verdicts passed in above are not compared.
  ExpectSameLayout(a, b);
}

TEST(FatRealImages, Dftt6ClaimsOneSectorMoreThanItHas) {
  MemorySource source(LoadImage("external/dftt/6-fat-undel.dd.xz"));
  ASSERT_EQ(source.bytes().size(), size_t(12032) * kSector);
  const FatParams p = FatParamsFromBoot(source.at(0), kCopyAbsent, kCopyValid, 0, 0);
  // The boot sector counts one sector more than the 12032 in the image. Rounding down to whole
  // clusters hides the difference.
  EXPECT_EQ(p.totalSectors, 12033);
  EXPECT_EQ(p.clusterCount, 5972u);
  // The cluster count stays the same for the sector the image lacks.
  EXPECT_EQ((12032 - p.dataStartSector) / p.sectorsPerCluster, 5972u);
}

TEST(FatLabel, ReadsStopAtAUserAbort) {
  MemorySource source(LoadImage("local/fat16.img.xz"));
  ASSERT_GT(source.bytes().size(), 100 * kSector);
  const FatParams p = FatParamsFromBoot(source.at(0), kCopyAbsent, kCopyValid, 0, 0);
  // Set after the record is built, so the label read is the one that meets the abort.
  source.abortFrom = 0;
  char16_t label[12];
  bool abort = false;
  EXPECT_EQ(FatVolumeLabel(source, p, kIoNone, abort, label, 11), -1);
  EXPECT_TRUE(abort);
  // An abort already pending reads nothing.
  const int reads = source.reads;
  // abort is still true from the first call and is deliberately not reset; the unchanged read
  // count shows that the source was not touched.
  EXPECT_EQ(FatVolumeLabel(source, p, kIoNone, abort, label, 11), -1);
  EXPECT_EQ(source.reads, reads);
}

TEST(FatLabel, AnEntryWithAClusterIsNoLabel) {
  MemorySource source(LoadImage("local/fat16.img.xz"));
  ASSERT_GT(source.bytes().size(), 100 * kSector);
  const FatParams p = FatParamsFromBoot(source.at(0), kCopyAbsent, kCopyValid, 0, 0);
  // On FAT16 the root directory follows directly after the last FAT, so its first entry is at
  // reserved sectors plus FATs.
  uint8_t* root = source.at(int64_t(p.reservedSectors + p.fatCount * p.sectorsPerFat) * kSector);
  ASSERT_EQ(std::string(reinterpret_cast<char*>(root), 8), "FAT16VOL");
  // Offset 26 of a directory entry holds the low word of its first cluster, which is zero in a
  // real label.
  StoreLe16(root + 26, 3);
  char16_t label[12];
  bool abort = false;
  // 0 means that no label was found, while -1 means that the root could not be read.
  EXPECT_EQ(FatVolumeLabel(source, p, kIoNone, abort, label, 11), 0);
  // Nothing where the root should be.
  FatParams nowhere = p;
  nowhere.totalSectors = nowhere.dataStartSector;
  EXPECT_EQ(FatVolumeLabel(source, nowhere, kIoNone, abort, label, 11), -1);
}

}  // namespace
}  // namespace zova
