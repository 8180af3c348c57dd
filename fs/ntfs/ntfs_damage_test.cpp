// Damaged copies of the NTFS fixture, each made at test time by changing
// bytes of one structure: the volume still opens or is refused cleanly, the
// walk ends, sound files keep their contents, and nothing derived from the
// damage runs past the volume.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_module.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "partition/fs_module.h"
#include "volume/vfs_item_file_record.h"

namespace zova {
namespace {

constexpr size_t kTotalSectorsAt = 40;  // of the boot sector
constexpr int64_t kReportRecord = 68;  // docs/report-2024.md, non-resident
constexpr const char* kReportPath = "docs/report-2024.md";
constexpr int64_t kReportBytes = 6000;
constexpr const char* kSoundPath = "A long file name with spaces.txt";
constexpr const char* kSoundMd5 = "d85a315394beb23bdb8a8b5ecab64939";

// Byte offset, in the volume, of field `at` of record n's first attribute of
// this type.
int64_t AttrFieldPosition(const test::NtfsTestVolume& v, int64_t n, uint32_t type, size_t at) {
  std::optional<std::vector<uint8_t>> r = v.Record(n);
  if (!r) return -1;
  NtfsAttrWalk w{*r};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
    if (!a.empty() && NtfsAttrType(a) == type) return v.RecordPosition(n) + (a.data() - r->data()) + int64_t(at);
  return -1;
}

void PokeBytes(const std::filesystem::path& image, int64_t at, const std::vector<uint8_t>& bytes) {
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(f.good());
}

void ExpectSoundFileRead(test::NtfsVolumeOver& over) {
  ASSERT_NE(over.volume, nullptr);
  const test::SeenTree tree = over.Walk();
  ASSERT_TRUE(tree.count(kSoundPath));
  EXPECT_EQ(tree.at(kSoundPath).md5, kSoundMd5);
}

struct RecordDamage {
  const char* label;
  size_t field;  // in the $DATA attribute header
  std::vector<uint8_t> bytes;
};

TEST(NtfsDamage, DamagedDataHeaderKeepsTheWalkAndSizesInBounds) {
  const test::NtfsTestVolume* fixture = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(fixture, nullptr);
  const RecordDamage cases[] = {
      {"lowest VCN byte 6 all ones", kNtfsAttrLowestVcnAt + 6, {0xFF}},
      {"lowest VCN byte 6 high bit", kNtfsAttrLowestVcnAt + 6, {0x80}},
      {"highest VCN byte 6 all ones", kNtfsAttrHighestVcnAt + 6, {0xFF}},
      {"highest VCN 2^63 - 1", kNtfsAttrHighestVcnAt, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const RecordDamage& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempFolder folder("zova-ntfs-damage");
    const std::filesystem::path image = folder.Unpack(test::kNtfsImage.file, "ntfs.img");
    const int64_t at = AttrFieldPosition(*fixture, kReportRecord, kNtfsAttrData, c.field);
    ASSERT_GT(at, 0);
    ASSERT_LT(at % 512, 510 - int64_t(c.bytes.size()) + 1) << "an update sequence place";
    PokeBytes(image, at, c.bytes);
    test::NtfsVolumeOver over(image, 0);
    ExpectSoundFileRead(over);
    const test::SeenTree tree = over.Walk(false);
    ASSERT_TRUE(tree.count(kReportPath));
    EXPECT_EQ(tree.at(kReportPath).size, kReportBytes);
    // The record's own description, as a listing shows it.
    ItemFileRecord record;
    ASSERT_TRUE(over.volume->VolumeReadItemEntry(tree.at(kReportPath).id, 0, &record, 0, nullptr, nullptr));
    EXPECT_EQ(record.size, kReportBytes) << "the recorded size stands for a damaged VCN";
  }
}

// A $DATA size of 2^56 over the file's two clusters: nothing is read past
// the clusters, the walk ends, and the file's own bytes still read.
TEST(NtfsDamage, DataSizePastTheClustersReadsNoFurther) {
  const test::NtfsTestVolume* fixture = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(fixture, nullptr);
  test::TempFolder folder("zova-ntfs-damage");
  const std::filesystem::path image = folder.Unpack(test::kNtfsImage.file, "ntfs.img");
  const int64_t at = AttrFieldPosition(*fixture, kReportRecord, kNtfsAttrData, kNtfsAttrDataSizeAt);
  ASSERT_GT(at, 0);
  std::vector<uint8_t> huge(8);
  StoreLe64(huge.data(), uint64_t(1) << 56);
  PokeBytes(image, at, huge);
  test::NtfsVolumeOver over(image, 0);
  ASSERT_NE(over.volume, nullptr);
  const test::SeenTree listed = over.Walk(false);
  ASSERT_TRUE(listed.count(kReportPath));
  FileRef ref;
  ASSERT_TRUE(over.volume->VolumeReadItemEntry(listed.at(kReportPath).id, 0, nullptr, 0, &ref, nullptr));
  std::vector<uint8_t> bytes(size_t(1) << 20);
  const FsRead head = FileRefReadData(ref, int32_t(kReportBytes), bytes.data(), 0, ReadOptions{}, 0);
  EXPECT_EQ(head.done, kReportBytes);
  bytes.resize(size_t(kReportBytes));
  EXPECT_EQ(test::Md5Hex(bytes), "f5e0e853b8414711eb41a7af3d43d68f");
  bytes.resize(size_t(1) << 20);
  const FsRead past = FileRefReadData(ref, int32_t(bytes.size()), bytes.data(), int64_t(1) << 30, ReadOptions{}, 0);
  FileRefClose(ref);
  ASSERT_EQ(past.done, 0) << "no zeros past the clusters";
  const test::SeenTree walked = over.Walk();
  ASSERT_TRUE(walked.count(kSoundPath));
  EXPECT_EQ(walked.at(kSoundPath).md5, kSoundMd5);
  EXPECT_EQ(walked.at(kReportPath).md5, "-");
}

// Total sectors of 2^63 - 1 in the boot sector and in its backup: the
// probe's size and start stay in range (a wrapped start would look like a
// volume elsewhere on the disk) and the volume still reads.
TEST(NtfsDamage, ImpossibleTotalSectorsStayInRange) {
  const test::NtfsTestVolume* fixture = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(fixture, nullptr);
  const int64_t backupAt = int64_t(LoadLe64(fixture->Volume().data() + kTotalSectorsAt)) * fixture->bytesPerSector;
  const std::vector<uint8_t> total = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  const struct {
    const char* label;
    int64_t at;
    int slot;
  } cases[] = {{"boot sector", 0, kProbeSlotPrimary}, {"backup boot sector", backupAt, kProbeSlotCopy}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempFolder folder("zova-ntfs-damage");
    const std::filesystem::path image = folder.Unpack(test::kNtfsImage.file, "ntfs.img");
    PokeBytes(image, c.at + int64_t(kTotalSectorsAt), total);
    const std::vector<uint8_t> bytes = test::ReadBytes(image);
    ASSERT_GE(bytes.size(), size_t(c.at) + 512);
    NtfsModule module;
    NtfsParams params{};
    VolumeProbe probe;
    ASSERT_TRUE(module.ProbeBootRecord(bytes.data() + c.at, 512, &params, probe, c.slot, 512, c.at, kDevOk));
    EXPECT_GT(probe.size, 0);
    if (c.slot == kProbeSlotCopy) {
      EXPECT_LT(probe.start, 0) << "the volume would begin before the disk";
      continue;
    }
    EXPECT_EQ(probe.start, 0);
    test::NtfsVolumeOver over(image, 0);
    ExpectSoundFileRead(over);
  }
}

}  // namespace
}  // namespace zova
