// The FAT volume's own listing pieces: DOS times with exFAT's UTC offsets
// as FILETIMEs, the modification and first-cluster columns, and the
// recovery walk's filters.
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/strings.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_item_entry.h"
#include "fs/fat/fat_volume.h"
#include "volume/recovery_options.h"
#include "volume/row_compare.h"
#include "volume/row_sort_key.h"
#include "volume/row_texts.h"
#include "volume/vfs_item_file_record.h"

namespace zova {
namespace {

// 2024-03-15 12:34:56 as a DOS date-time (date in the high word).
constexpr uint32_t kDos = (uint32_t((2024 - 1980) << 9 | 3 << 5 | 15) << 16) | (12 << 11 | 34 << 5 | 56 / 2);

int64_t FileTimeOf(int hour, int minute, int second) {
  DateTimeRec t;
  t.year = 2024;
  t.month = 3;
  t.day = 15;
  t.hour = uint16_t(hour);
  t.minute = uint16_t(minute);
  t.second = uint16_t(second);
  return int64_t(DateTimeToFileTime(t));
}

TEST(FatDosTime, TheUtcOffsetMovesTheLocalTimeToUtc) {
  struct Case {
    uint8_t tenMs;
    uint8_t offset;
    int64_t expected;
  };
  const Case cases[] = {
      {0, 0x00, FileTimeOf(12, 34, 56)},                  // FAT: no offset
      {0, 0x84, FileTimeOf(11, 34, 56)},                  // UTC+1: an hour earlier
      {0, 0xFC, FileTimeOf(13, 34, 56)},                  // UTC-1: an hour later
      {0, 0x04, FileTimeOf(12, 34, 56)},                  // not marked valid: ignored
      {150, 0x00, FileTimeOf(12, 34, 57) + 5000000},      // 1.5 s of 10-ms units
  };
  for (const Case& c : cases) EXPECT_EQ(FatDosTimeToFileTime(kDos, c.tenMs, c.offset), c.expected) << int(c.offset);
  EXPECT_EQ(FatDosTimeToFileTime(0, 0, 0), 0);
  EXPECT_EQ(FatDosTimeToFileTime(uint32_t(13) << 21, 0, 0), 0) << "month 0";
}

class FatListing : public testing::Test {
 protected:
  FatListing() : image(folder.Unpack("local/fat32.img.xz", "disk.img")), volume(image.reader()) {}
  test::TempFolder folder{"zova-fatlist"};
  test::FatImage image;
  FatVolume volume;
};

std::u16string Cell(FatVolume& v, const FatListingRecord& r, int32_t column) {
  char16_t out[64];
  const int32_t n = v.VolumeColumnText(r, column, out, 63);
  return std::u16string(out, size_t(n));
}

TEST_F(FatListing, TheClusterColumnMarksALostHighWord) {
  FatListingRecord r;
  r.firstCluster = 0x1234;
  EXPECT_EQ(Cell(volume, r, kColumnId), u"4660");
  r.lostHighWord = 1;
  EXPECT_EQ(Cell(volume, r, kColumnId), u"_1234h");
  r.firstCluster = -1;
  EXPECT_EQ(Cell(volume, r, kColumnId), u"");
  r.modifiedDos = kDos;
  EXPECT_EQ(Cell(volume, r, kColumnModified), u"2024-03-15 12:34");
  r.modifiedDos = 0;
  EXPECT_EQ(Cell(volume, r, kColumnModified), u"");
}

TEST_F(FatListing, RowsThatTieRankTheNewerEntryFirstThenTheSmallerCluster) {
  struct Case {
    const char* what;
    uint32_t newestA;
    int32_t clusterA;
    uint32_t newestB;
    int32_t clusterB;
    int expected;  // sign of A against B
  };
  const Case cases[] = {
      {"the newer first", kDos + 1, 9, kDos, 5, -1},
      {"then the smaller cluster", kDos, 5, kDos, 9, -1},
      {"no cluster last", kDos, -1, kDos, 9, 1},
      {"dates past 2043 are newer", 0x90000000u, 9, 0x10000000u, 5, -1},
  };
  for (const Case& c : cases) {
    FatListingRecord a, b;
    // B comes first by item id: only the tie-break puts A before it.
    a.id = {kVfsRootNode, 1};
    b.id = {kVfsRootNode, 0};
    for (FatListingRecord* r : {&a, &b}) WStrLCopy(r->name, u"same.txt", kVfsEntryNameMax);
    a.secondWord = FatRowTieBreak(c.newestA, c.clusterA);
    b.secondWord = FatRowTieBreak(c.newestB, c.clusterB);
    for (const bool descending : {false, true}) {
      for (const int32_t column : {kRowColumnName, kRowColumnSize}) {
        const int byRecords = volume.CompareRows(a, b, column, descending);
        EXPECT_EQ((byRecords > 0) - (byRecords < 0), c.expected) << c.what << " column " << column;
        alignas(8) uint8_t keyA[kRowSortKeyMaxBytes], keyB[kRowSortKeyMaxBytes];
        RowSortKeyMake(volume, a, column, descending, keyA);
        RowSortKeyMake(volume, b, column, descending, keyB);
        EXPECT_EQ(RowSortKeyCompare(keyA, keyB), c.expected) << c.what << " by keys, column " << column;
      }
    }
  }
}

// A file's records as the walk sees them.
struct WalkFile {
  ItemFileRecord record;
  FatEntryRecord entry;
};

WalkFile File(const char16_t* name, const char* shortName, int64_t size, uint32_t cluster) {
  WalkFile f;
  f.record.nameLength = WStrLCopy(f.record.name, name, kItemFileNameMax);
  f.record.size = size;
  f.record.fsWord = cluster;
  f.record.modified = FileTimeOf(12, 0, 0);
  std::copy(shortName, shortName + kFatShortNameBytes, f.entry.entry);
  return f;
}

TEST(FatWalkFilter, FilesAreTakenBySizeTimeClusterAndLongOrShortName) {
  const WalkFile longNamed = File(u"A long file name with spaces.txt", "ALONGF~1TXT", 1500, 3);
  const WalkFile dosOnly = File(u"README.TXT", "README  TXT", 68, 6);
  struct Case {
    const char* what;
    const WalkFile& file;
    void (*set)(RecoveryOptions&);
    bool taken;
  };
  const Case cases[] = {
      {"no filter", dosOnly, [](RecoveryOptions&) {}, true},
      {"mask on a DOS name", dosOnly, [](RecoveryOptions& o) { o.nameFilter = u"*.TXT"; }, true},
      {"mask on the long name", longNamed, [](RecoveryOptions& o) { o.nameFilter = u"A*spaces.txt"; }, true},
      {"mask on the short name of a long-named file", longNamed,
       [](RecoveryOptions& o) { o.nameFilter = u"ALONGF~1.TXT"; }, true},
      {"mask matching neither", dosOnly, [](RecoveryOptions& o) { o.nameFilter = u"*.BIN"; }, false},
      {"below the lower size", dosOnly, [](RecoveryOptions& o) { o.sizeFilterOn = 1, o.minSize = 100; }, false},
      {"lower bound only", longNamed, [](RecoveryOptions& o) { o.sizeFilterOn = 1, o.minSize = 100; }, true},
      {"both bounds 0: empty only", dosOnly, [](RecoveryOptions& o) { o.sizeFilterOn = 1; }, false},
      {"above the upper size", longNamed, [](RecoveryOptions& o) { o.sizeFilterOn = 1, o.maxSize = 1000; }, false},
      {"modified before the range", dosOnly,
       [](RecoveryOptions& o) { o.dateFilterOn = 1, o.modifiedFrom = FileTimeOf(13, 0, 0); }, false},
      {"modified inside the range", dosOnly,
       [](RecoveryOptions& o) { o.dateFilterOn = 1, o.modifiedFrom = FileTimeOf(11, 0, 0); }, true},
      {"cluster range", longNamed, [](RecoveryOptions& o) { o.idFilterOn = 1, o.minId = 2, o.maxId = 4; }, true},
      {"outside the cluster range", dosOnly, [](RecoveryOptions& o) { o.idFilterOn = 1, o.minId = 7; }, false},
  };
  for (const Case& c : cases) {
    RecoveryOptions o;
    c.set(o);
    EXPECT_EQ(FatWalkTakes(c.file.record, c.file.entry, o), c.taken) << c.what;
  }
  WalkFile folder = File(u"docs", "DOCS       ", 0, 7);
  folder.record.attributes = kVfsAttrFolder;
  RecoveryOptions o;
  o.nameFilter = u"*.BIN";
  o.sizeFilterOn = 1;
  o.minSize = 1;
  EXPECT_TRUE(FatWalkTakes(folder.record, folder.entry, o)) << "folders are always taken";
}

}  // namespace
}  // namespace zova
