// A found base record whose attribute list names extension records that
// the cut MFT no longer reaches: the scan found them too, so the file reads
// whole through them and keeps its name. The oracle is icat of the intact
// volume; the volume lies at an odd sector of a larger disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_extension_list_test_support.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_mft_cut_test_support.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_volume_test_support.h"

namespace zova {
namespace {

constexpr int64_t kVolumeSector = 12345;
constexpr int64_t kVolumeAt = kVolumeSector * 512;
constexpr int64_t kClusterSize = 4096;
constexpr int32_t kKeptRecords = 16;

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

class NtfsFoundExtensionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempFolder("zova-ntfsfoundext");
    if (!test::MakeExtensionListDisk(*folder_, kVolumeSector, true)) return;
    std::string inode = test::ShellIn(*folder_, "ifind -n big.bin vol.img");
    inode = inode.substr(0, inode.find_first_not_of("0123456789"));
    if (inode.empty()) return;
    base_ = std::stoll(inode);
    mft_ = test::MftLayoutOf(folder_->path() / "vol.img");
    test::ShellIn(*folder_, "icat vol.img " + inode + " > big.out");
    md5_ = test::ToolDigest("md5sum", folder_->path() / "big.out");
    // The attributes istat lists in records other than the base record.
    extensions_ = test::ShellIn(*folder_, "istat vol.img " + inode + " | awk '/^Type: .*MFT Entry:/ && $5 != " + inode +
                                              "' | wc -l");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (base_ < 0 || mft_.records == 0)
      GTEST_SKIP() << "mkntfs, ntfsfallocate and sleuthkit are needed (Debian packages ntfs-3g, sleuthkit)";
    ASSERT_GT(base_, kKeptRecords);
    ASSERT_GE(std::stoi(extensions_), 1) << "the file got no extension record";
  }

  // The disk with $MFT's runs cut after the kept records.
  static std::filesystem::path CutDisk() {
    const std::filesystem::path copy = folder_->path() / "cut.img";
    std::filesystem::copy_file(folder_->path() / "disk.img", copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(test::CutMftRuns(copy.string(), kVolumeAt, kKeptRecords * mft_.recordSize / kClusterSize));
    return copy;
  }

  static test::TempFolder* folder_;
  static int64_t base_;
  static test::MftLayout mft_;
  static std::string md5_;
  static std::string extensions_;
};

test::TempFolder* NtfsFoundExtensionTest::folder_ = nullptr;
int64_t NtfsFoundExtensionTest::base_ = -1;
test::MftLayout NtfsFoundExtensionTest::mft_;
std::string NtfsFoundExtensionTest::md5_;
std::string NtfsFoundExtensionTest::extensions_;

// The file's base record and its extension records found past the cut
// MFT: the file is listed by its name, found, with every byte icat gives,
// as on the intact volume. Its name is held by an extension record, its
// data goes on in two more.
TEST_F(NtfsFoundExtensionTest, AFoundFileReadsThroughItsFoundExtensionRecords) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "records past 16 found" : "intact");
    test::NtfsVolumeOver over(cut ? CutDisk() : folder_->path() / "disk.img", kVolumeAt);
    ASSERT_TRUE(over.volume);
    NtfsVolume& volume = *over.volume;
    if (cut) {
      ASSERT_LT(volume.Reader().mftRecordCount, base_) << "the MFT no longer reaches the file";
      test::AddFoundRecordsPast(volume, mft_, kVolumeAt, kKeptRecords);
    }
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    int32_t named = 0;
    // The name, and where the record is not whole its record's item too.
    for (const auto& [path, item] : over.Walk(true)) {
      if (item.record != base_ || item.folder) continue;
      SCOPED_TRACE(path);
      if (std::filesystem::path(path).filename() == "big.bin") ++named;
      EXPECT_EQ(item.state, cut ? '?' : '-');
      EXPECT_TRUE(EqualsIgnoringCase(item.md5, md5_)) << item.md5 << " against " << md5_;
    }
    EXPECT_GE(named, 1);
  }
}

// A found copy of the base record takes the MFT's record of a listed
// number only while that record names it as its base: one that names
// another sequence (the number given to another file since) is not read
// into the copy's table.
TEST_F(NtfsFoundExtensionTest, AFoundBaseTakesOnlyTheMftExtensionsThatNameIt) {
  test::NtfsVolumeOver over(folder_->path() / "disk.img", kVolumeAt);
  ASSERT_TRUE(over.volume);
  NtfsReader& reader = *over.reader();
  const NtfsRecordRef at{kVolumeAt + mft_.recordAt[size_t(base_)], kNtfsNoRecord};
  std::vector<uint8_t> record(reader.mftRecordSize);
  FsStatus status = kFsOk;
  ASSERT_TRUE(NtfsReadRecordByRef(&reader, at, record, status, ReadOptions{}, 0));
  for (const uint16_t shift : {0, 5}) {
    SCOPED_TRACE("sequence + " + std::to_string(shift));
    std::vector<uint8_t> copy = record;
    StoreLe16(copy.data() + kNtfsFileSequence, uint16_t(NtfsRecordSequenceField(copy) + shift));
    NtfsAttrTable table;
    FsStatus built = kFsOk;
    NtfsAttrTableInit(table, &reader, reader.device, built, ReadOptions{}, true, {}, kFsOk, true,
                      int32_t(reader.mftRecordSize), std::move(copy), at);
    // Each attribute once, whether the list or the base record announced it.
    int32_t info = 0;
    for (const NtfsAttrEntry& e : table.entries) info += e.type == kNtfsAttrStandardInfo && !e.continuation;
    EXPECT_EQ(info, 1);
    std::array<uint8_t, kNtfsFileNameValueBytes> value{};
    const NtfsAttrEntry* name = NtfsReadFileName(table, -1, value, ReadOptions{});
    EXPECT_EQ(name != nullptr, shift == 0);
    if (name) {
      EXPECT_EQ(NtfsFileNameText(value), u"big.bin");
    }
  }
}

}  // namespace
}  // namespace zova
