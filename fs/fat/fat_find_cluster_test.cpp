// Where a deleted FAT32 file whose first cluster lost its high word is put
// when the device was scanned for file signatures: on the candidate where a
// file of its extension's type was found.
#include "fs/fat/fat_find_cluster.h"

#include <gtest/gtest.h>

#include "base/endian.h"
#include "fs/fat/fat_image_test_support.h"
#include "volume/scan_results_test_support.h"

namespace zova {
namespace {

// fat32.img: 512-byte clusters up to 72563; cluster 667 is in use again and
// 66203 (667 + 10000h) is free.
constexpr uint32_t kInUse = 667;
constexpr uint32_t kFree = kInUse + kFatLowWordStep;
constexpr int32_t kJpeg = 7;

std::vector<uint8_t> DeletedEntry(const char* name11, uint32_t size) {
  std::vector<uint8_t> e(kFatDirEntryBytes, 0);
  std::memcpy(e.data(), name11, kFatShortNameBytes);
  e[0] = 0xE5;
  e[fat_entry::kAttributes] = 0x20;
  StoreLe16(e.data() + fat_entry::kClusterLow, uint16_t(kInUse));
  StoreLe32(e.data() + fat_entry::kSize, size);
  return e;
}

TEST(FatFindCluster, ARawFoundFileOfTheEntrysTypeDecidesTheHighWord) {
  test::TempFolder folder("zova-fatfind");
  test::FatImage image(folder.Unpack("local/fat32.img.xz", "disk.img"));
  ASSERT_TRUE(image.found);
  FatReaderNav& r = image.reader();
  ASSERT_GE(r.highestCluster, kFree);
  const auto position = [&](uint32_t c) { return r.volumeStart + r.FatClusterOffset(c); };
  const std::vector<uint8_t> jpeg = DeletedEntry("PHOTO   JPG", 100);
  const std::vector<uint8_t> text = DeletedEntry("NOTES   TXT", 100);
  const std::vector<uint8_t> bare = DeletedEntry("NOTES      ", 100);
  const FatClusterFind unscanned = FatFindDirCluster(r, jpeg.data(), 2, kIoNone, 0, false);

  test::FakeScan scan;
  scan.types[kJpeg].extension = u"JPG";
  struct Case {
    const char* what;
    const std::vector<uint8_t>& entry;
    std::vector<int64_t> found;  // positions of raw-found JPEG files
    bool checkFat;
    int64_t cluster;
    bool guessed;
  };
  const Case cases[] = {
      {"found on the free candidate", jpeg, {position(kFree)}, true, kFree, false},
      {"found on both: the free one", jpeg, {position(kInUse), position(kFree)}, true, kFree, false},
      {"found only where another file lives now", jpeg, {position(kInUse)}, true, kInUse, true},
      {"without the FAT check any found one", jpeg, {position(kInUse)}, false, kInUse, false},
      {"found elsewhere: as unscanned", jpeg, {position(kInUse) + 512 * 3}, false, unscanned.cluster,
       unscanned.guessed},
      {"another type: as unscanned", text, {position(kInUse)}, false, unscanned.cluster, unscanned.guessed},
      {"no extension: as unscanned", bare, {position(kInUse)}, false, unscanned.cluster, unscanned.guessed},
  };
  for (const Case& c : cases) {
    scan.types[kJpeg].found = c.found;
    const FatClusterFind f = FatFindDirCluster(r, c.entry.data(), 2, kIoNone, 0, c.checkFat);
    EXPECT_EQ(f.cluster, c.cluster) << c.what;
    EXPECT_EQ(f.guessed, c.guessed) << c.what;
  }
}

}  // namespace
}  // namespace zova
