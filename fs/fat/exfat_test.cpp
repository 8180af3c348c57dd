// The exFAT boot sector, entry sets and their FAT form: one-byte changes of
// real structures, and the real images against their fsstat listings.
#include <gtest/gtest.h>

#include "base/endian.h"
#include "fs/fat/exfat_boot.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_label.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_root.h"
#include "fs/fat/fat_test_support.h"
#include "fs/fat/fat_verify.h"

namespace zova {
namespace {

using namespace exfat_boot;
using test::ListingNumbers;
using test::ListingSectionAt;
using test::ListingText;
using test::LoadImage;
using test::MemorySource;

constexpr uint32_t kSector = 512;
// Clusters are numbered from 2, so this stands for a volume of 1536 clusters.
constexpr uint64_t kHighest = 1537;

// A file set: file entry, stream, and the name in 15-unit parts.
std::vector<uint8_t> FileSet(const std::u16string& name, uint32_t cluster, uint64_t size, bool inUse = true,
                             uint8_t streamFlags = 0x03) {
  // Rounds up to whole name entries: 15 units need one, 16 need two.
  const int names = int((name.size() + 14) / 15);
  std::vector<uint8_t> set(size_t(2 + names) * kExfatEntryBytes, 0);
  set[0] = kExfatTypeFile;
  // The count leaves out the file entry itself: one stream plus the name entries.
  set[exfat_entry::kSecondaryCount] = uint8_t(1 + names);
  StoreLe16(set.data() + exfat_entry::kAttributes, 0x20);
  StoreLe32(set.data() + exfat_entry::kModified, 0x58A163C0);
  uint8_t* stream = set.data() + kExfatEntryBytes;
  stream[0] = kExfatTypeStream;
  stream[exfat_entry::kFlags] = streamFlags;
  // The stream's name length. ExfatNameFromEntries doesn't use it, but goes by the first NUL or
  // the end of the name entries.
  stream[3] = uint8_t(name.size());
  StoreLe64(stream + exfat_entry::kValidDataLength, size);
  StoreLe32(stream + exfat_entry::kFirstCluster, cluster);
  StoreLe64(stream + exfat_entry::kDataLength, size);
  for (int k = 0; k < names; ++k) {
    uint8_t* e = set.data() + size_t(2 + k) * kExfatEntryBytes;
    e[0] = kExfatTypeName;
    // Units beyond the name stay zero, which ends the name when it is read back. A name of exactly
    // 15 or 30 units has no such NUL.
    for (size_t i = 0; i < 15 && k * 15 + i < name.size(); ++i) StoreLe16(e + 2 + 2 * i, name[k * 15 + i]);
  }
  // Written last among the fields, since it covers all the others. Clearing the in-use bits
  // afterwards doesn't spoil it, because the checksum takes them as set.
  StoreLe16(set.data() + exfat_entry::kSetChecksum, ExfatEntrySetChecksum(set, 2 + names));
  if (!inUse)
    for (size_t at = 0; at < set.size(); at += kExfatEntryBytes) set[at] &= uint8_t(~kExfatInUse);
  return set;
}

// The 16-unit name needs two name entries, so the set has four entries and offset 96 is the second
// name entry. Both the live and the deleted form must match the same stored checksum.
TEST(ExfatEntrySet, ChecksumIgnoresTheInUseBits) {
  const std::vector<uint8_t> live = FileSet(u"deleted-file.txt", 20, 700);
  const std::vector<uint8_t> gone = FileSet(u"deleted-file.txt", 20, 700, false);
  EXPECT_EQ(gone[0], 0x05);
  EXPECT_EQ(gone[32], 0x40);
  EXPECT_EQ(gone[96], 0x41);
  EXPECT_EQ(ExfatEntrySetChecksum(gone, 4), LoadLe16(gone.data() + exfat_entry::kSetChecksum));
  EXPECT_EQ(ExfatCheckEntrySet(live, 0, true, kHighest), kExfatSetGood);
  EXPECT_EQ(ExfatCheckEntrySet(gone, 0, true, kHighest), kExfatSetGood);
}

TEST(ExfatEntrySet, Scores) {
  // The name has 32 units and so takes three name entries. The set is five entries, or 160 bytes,
  // with a secondary count of 4.
  const std::vector<uint8_t> set = FileSet(u"A long file name with spaces.txt", 30, 1500);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t offset;
    ExfatSetScore expected;
  };
  auto changed = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = set;
    b[at] = value;
    return b;
  };
  // A label followed by the stream of the good set: both are in use, so only the type of the entry
  // before can make the stream bad.
  std::vector<uint8_t> lateStream(32, 0);
  lateStream[0] = kExfatTypeLabel;
  lateStream.insert(lateStream.end(), set.begin() + 32, set.begin() + 64);
  std::vector<uint8_t> mixed = set;
  // Clears the in-use bit of the first name entry. The checksum still matches, so only the
  // comparison of in-use bits can reject this set.
  mixed[64] &= 0x7F;
  // The counts 1 and 20 lie just outside the accepted range of 2 to 19. The cut set keeps 128 of
  // its 160 bytes, and what remains is consistent, so it is neutral and not bad. The stream at the
  // buffer's start is neutral too, as no entry before it can be seen.
  const Case cases[] = {
      {"a whole set", set, 0, kExfatSetGood},
      {"one secondary", changed(1, 1), 0, kExfatSetBad},
      {"twenty secondaries", changed(1, 20), 0, kExfatSetBad},
      {"a set cut by the buffer's end", std::vector<uint8_t>(set.begin(), set.end() - 32), 0, kExfatSetNeutral},
      {"a wrong checksum", changed(2, uint8_t(set[2] + 1)), 0, kExfatSetBad},
      {"no stream after the file", changed(32, kExfatTypeName), 0, kExfatSetBad},
      {"a deleted name in a live set", mixed, 0, kExfatSetBad},
      {"a stream after its file", set, 32, kExfatSetNeutral},
      {"a stream after a label", lateStream, 32, kExfatSetBad},
      {"a stream at the buffer's start", std::vector<uint8_t>(set.begin() + 32, set.end()), 0, kExfatSetNeutral},
      {"an unknown type", changed(0, 0x99), 0, kExfatSetBad},
  };
  for (const Case& c : cases) EXPECT_EQ(ExfatCheckEntrySet(c.bytes, c.offset, true, kHighest), c.expected) << c.what;

  std::vector<uint8_t> label(32, 0);
  label[0] = kExfatTypeLabel;
  EXPECT_EQ(ExfatCheckEntrySet(label, 0, true, kHighest), kExfatSetNeutral);
  // The same label is bad without strict mode, where only file, stream and name entries are
  // accepted.
  EXPECT_EQ(ExfatCheckEntrySet(label, 0, false, kHighest), kExfatSetBad);
  // The highest cluster is a cluster of the volume; one past it is not.
  EXPECT_EQ(ExfatCheckEntrySet(FileSet(u"last.bin", uint32_t(kHighest), 10), 0, true, kHighest), kExfatSetGood);
  // The set is well formed and its checksum is right, so the cluster number alone makes it bad.
  EXPECT_EQ(ExfatCheckEntrySet(FileSet(u"past.bin", uint32_t(kHighest + 1), 10), 0, true, kHighest), kExfatSetBad);
  // Cluster 0 is out of range, but a zero data length returns neutral before the cluster is looked
  // at.
  EXPECT_EQ(ExfatCheckEntrySet(FileSet(u"empty.txt", 0, 0), 0, true, kHighest), kExfatSetNeutral);
}

TEST(ExfatEntrySet, DirectoryBuffers) {
  // Each of the two names fits in one name entry, so each set takes three entries and the two
  // together fill the first 192 bytes.
  std::vector<uint8_t> dir = FileSet(u"README.TXT", 7, 68);
  const std::vector<uint8_t> second = FileSet(u"docs", 8, 4096);
  dir.insert(dir.end(), second.begin(), second.end());
  // The zero padding puts an end mark at offset 192, where the walk stops.
  dir.resize(kSector, 0);
  EXPECT_EQ(ExfatCheckDirBuffer(dir, kSector, true, kHighest), 1);

  std::vector<uint8_t> garbage(kSector);
  // The first byte of each 32-byte entry moves on by 96 modulo 256: 7, 103, 199, 39 and so on.
  // None of them is zero or a known type even with the in-use bit set, so the walk finds bad
  // entries only and no end mark.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
  EXPECT_EQ(ExfatCheckDirBuffer(garbage, kSector, true, kHighest), 3);
  // A first byte of zero ends the walk at once, so nothing is counted and the result is 0.
  EXPECT_EQ(ExfatCheckDirBuffer(std::vector<uint8_t>(kSector, 0), kSector, true, kHighest), 0);

  std::vector<uint8_t> mixed = dir;
  // The bad entry lies inside the sector and isn't a file entry, so neither boundary rule stops
  // the walk before it is counted.
  mixed[6 * 32] = 0x99;  // after both sets, before the end mark
  EXPECT_EQ(ExfatCheckDirBuffer(mixed, kSector, true, kHighest), 4);

  // Garbage from a sector boundary on, after good sets, ends the walk: the
  // directory's data stops there.
  std::vector<uint8_t> twoSectors = dir;
  // Labels are neutral in strict mode. They replace the end mark, so the walk gets as far as the
  // garbage at offset 512.
  for (size_t at = 6 * 32; at < kSector; at += 32) twoSectors[at] = kExfatTypeLabel;
  twoSectors.insert(twoSectors.end(), garbage.begin(), garbage.end());
  EXPECT_EQ(ExfatCheckDirBuffer(twoSectors, kSector, true, kHighest), 1);
  // With no period there is no boundary to stop at, so the garbage is counted and the same bytes
  // come out as mixed.
  EXPECT_EQ(ExfatCheckDirBuffer(twoSectors, 0, true, kHighest), 4);
}

TEST(ExfatEntrySet, FatForm) {
  FatEntryRecord r;
  char16_t name[kFatLongNameMax + 1];
  // A start value that no conversion gives, so a length left unwritten would show.
  int length = -1;
  // The name has exactly 30 units and fills two name entries without a NUL, so reading must end
  // with the span. The cluster number needs more than 16 bits, which tests both halves of the FAT
  // field.
  const std::vector<uint8_t> set = FileSet(u"Deleted long name document.txt", 0x12345, 1300, false, 0x03);
  ASSERT_TRUE(ExfatEntrySetToFatEntry(set, r, name, &length));
  EXPECT_EQ(std::u16string(name, size_t(length)), u"Deleted long name document.txt");
  EXPECT_EQ(r.entry[0], kFatNameDeleted);
  EXPECT_EQ(r.entry[fat_entry::kAttributes], 0x20);
  EXPECT_EQ(FatDirEntryFirstCluster(r.entry), 0x12345u);
  EXPECT_EQ(r.validSize, 1300u);
  EXPECT_EQ(r.allocatedSize, 1300u);
  EXPECT_TRUE(r.noFatChain);
  EXPECT_TRUE(r.exfat);
  EXPECT_EQ(LoadLe32(r.entry + fat_entry::kWriteTime), 0x58A163C0u);

  // A live set is named after its first cluster in the 8.3 field.
  ASSERT_TRUE(ExfatEntrySetToFatEntry(FileSet(u"x", 12, 1), r, nullptr, nullptr));
  // The record still held the deleted set, so this also shows that a conversion starts afresh. The
  // null name and length arguments are accepted.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.entry), 11), "$F_00000012");
  // One byte short of an entry, so the function returns before it touches the record.
  EXPECT_FALSE(ExfatEntrySetToFatEntry(std::span<const uint8_t>(set.data(), 31), r, name, &length));

  // A lone bitmap entry without a file entry before it: the conversion then reads the first entry
  // as the secondary one.
  std::vector<uint8_t> bitmap(32, 0);
  bitmap[0] = kExfatTypeBitmap;
  bitmap[1] = kExfatSecondBitmap;
  StoreLe32(bitmap.data() + exfat_entry::kFirstCluster, 2);
  StoreLe64(bitmap.data() + exfat_entry::kDataLength, 192);
  ASSERT_TRUE(ExfatEntrySetToFatEntry(bitmap, r, name, &length));
  EXPECT_EQ(std::u16string(name, size_t(length)), u"$Bitmap2");
  // The bytes a stream would use for its valid length are zero here, so 192 can only have come
  // from the data length.
  EXPECT_EQ(r.validSize, 192u);
}

TEST(ExfatBootTest, ChangesToARealBootSector) {
  std::vector<uint8_t> boot = LoadImage("local/exfat.img.xz");
  ASSERT_GT(boot.size(), kSector);
  boot.resize(kSector);
  // The unchanged sector must be valid, or the cases below wouldn't show the effect of their own
  // change.
  ASSERT_EQ(ExfatBootSectorTest(boot.data(), kSector), kCopyValid);
  // Each case overwrites a few bytes at one offset, in little-endian order. Several sit right on a
  // limit: byte 5 of the volume length set to 1 is 2^40, and a FAT offset of 12 is the highest one
  // refused. The root bytes 0, 6 make cluster 1536, and the revision case changes only the high
  // byte, giving 4 as the major number.
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    CopyState expected;
  } const cases[] = {
      {"no file-system name", kFileSystemName, {'N', 'T', 'F', 'S'}, kCopyCorrected},
      {"a byte that must be zero", kMustBeZero + 20, {1}, kCopyCorrected},
      {"8192-byte sectors", kBytesPerSectorShift, {13}, kCopyCorrected},
      {"16384-byte sectors", kBytesPerSectorShift, {14}, kCopyInvalid},
      {"256-byte sectors", kBytesPerSectorShift, {8}, kCopyInvalid},
      {"no volume length", kVolumeLength, {0, 0, 0, 0, 0, 0, 0, 0}, kCopyInvalid},
      {"2^40 sectors", kVolumeLength, {0, 0, 0, 0, 0, 1, 0, 0}, kCopyInvalid},
      {"the FAT in the boot region", kFatOffset, {12, 0, 0, 0}, kCopyInvalid},
      {"the root past the clusters", kRootCluster, {0, 6, 0, 0}, kCopyInvalid},
      {"revision 4.0", kRevision + 1, {4}, kCopyInvalid},
      {"three FATs", kNumberOfFats, {3}, kCopyInvalid},
      {"a FAT too small", kFatLength, {1, 0, 0, 0}, kCopyInvalid},
      {"no signature word", kBootSignature, {0, 0}, kCopyCorrected},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the changes from adding up.
    std::vector<uint8_t> b = boot;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + long(c.offset));
    EXPECT_EQ(ExfatBootSectorTest(b.data(), kSector), c.expected) << c.what;
  }
  // Shifts that do not fit give defaults and demote the verdict.
  boot[kBytesPerSectorShift] = 30;
  const FatParams p = ExfatParamsFromBoot(boot.data(), kCopyAbsent, kCopyValid, 0, 0);
  EXPECT_EQ(p.bytesPerSector, 512u);
  EXPECT_EQ(p.sectorsPerCluster, 1u);
  // The valid verdict passed in must not survive, since the record no longer holds what the sector
  // says.
  EXPECT_EQ(p.primaryVerdict, kCopyCorrected);
}

// The start sector counts 512-byte units from the start of the image, and also selects the
// matching section of the listing.
struct RealExfat {
  const char* image;
  const char* fsstat;
  int64_t sector;
  const char* label;
};

TEST(ExfatRealImages, ParamsLabelsAndRootsAgreeWithFsstat) {
  // The first volume starts at the beginning of its image. The second lies inside a partitioned
  // disk, which shows that positions are taken from the volume's start and not from the image's.
  const RealExfat images[] = {
      {"local/exfat.img.xz", "local/exfat.fsstat.txt", 0, "EXFATVOL"},
      {"local/mbr-disk.img.xz", "local/mbr-disk.fsstat.txt", 55296, "MBR-EXFAT"},
  };
  for (const RealExfat& r : images) {
    SCOPED_TRACE(r.image);
    MemorySource source(LoadImage(r.image));
    ASSERT_GT(source.bytes().size(), size_t(r.sector + 1) * kSector);
    const std::string text = ListingSectionAt(r.fsstat, r.sector).text;
    ASSERT_FALSE(text.empty());
    const uint8_t* boot = source.at(r.sector * kSector);
    ASSERT_EQ(ExfatBootSectorTest(boot, kSector), kCopyValid);
    const FatParams p = ExfatParamsFromBoot(boot, kCopyAbsent, kCopyValid, 0, r.sector * kSector);

    const uint32_t bps = uint32_t(ListingNumbers(text, R"(Sector Size: (\d+))").at(0));
    // The listing's ranges include both ends, so a length is last minus first plus one.
    const std::vector<int64_t> fat = ListingNumbers(text, R"(\* FAT 1: (\d+) - (\d+))");
    const std::vector<int64_t> heap = ListingNumbers(text, R"(Cluster Heap: (\d+) - (\d+))");
    const std::vector<int64_t> root = ListingNumbers(text, R"(Root Directory: (\d+) - (\d+))");
    EXPECT_EQ(p.fatType, kFatTypeExfat);
    EXPECT_EQ(p.volumeStart, r.sector * kSector);
    EXPECT_EQ(p.bytesPerSector, bps);
    EXPECT_EQ(p.sectorsPerCluster * bps, uint32_t(ListingNumbers(text, R"(Cluster Size: (\d+))").at(0)));
    EXPECT_EQ(p.reservedSectors, uint32_t(fat.at(0)));
    EXPECT_EQ(p.sectorsPerFat, uint32_t(fat.at(1) - fat.at(0) + 1));
    EXPECT_EQ(p.fatCount, uint32_t(ListingNumbers(text, R"(Number of FATs: (\d+))").at(0)));
    EXPECT_EQ(p.dataStartSector, uint32_t(heap.at(0)));
    // Clusters 2 to N make N - 1 clusters.
    EXPECT_EQ(p.clusterCount, uint32_t(ListingNumbers(text, R"(Cluster Range: 2 - (\d+))").at(0) - 1));
    // The cluster heap starts with cluster 2. At 8 sectors per cluster, a root 24 sectors into the
    // heap is cluster 24 / 8 + 2 = 5.
    EXPECT_EQ(p.rootCluster, uint32_t((root.at(0) - heap.at(0)) / p.sectorsPerCluster + 2));
    EXPECT_EQ(p.totalSectors, ListingNumbers(text, R"(\nRange: 0 - (\d+))").at(0) + 1);
    // The boot sector conversion never sets this field, so it keeps its initial zero.
    EXPECT_EQ(p.rootEntries, 0u);

    char16_t label[12];
    bool abort = false;
    const int n = ExfatVolumeLabel(source, p, kIoNone, abort, label, 11);
    EXPECT_EQ(test::Utf8(label, n), r.label);
    EXPECT_EQ(ListingText(text, R"(Volume Label \(from root directory\): (.*))"), r.label);
    EXPECT_EQ(ExfatVerifyRoot(source, p, kIoNone), kCopyValid);

    // The backup boot sector twelve sectors on gives the same record.
    const uint8_t* backup = source.at((r.sector + kExfatBackupBootSector) * kSector);
    EXPECT_EQ(ExfatBootSectorTest(backup, kSector), kCopyValid);
    // The volume start passed here is still that of the volume, not the position of the backup
    // sector.
    EXPECT_EQ(ExfatParamsFromBoot(backup, kCopyAbsent, kCopyValid, 0, r.sector * kSector).clusterCount,
              p.clusterCount);
  }
}

TEST(ExfatRealImages, RootCheckLooksAtTheSectorBefore) {
  MemorySource source(LoadImage("local/exfat.img.xz"));
  ASSERT_GE(source.bytes().size(), 8u << 20);
  const FatParams p = ExfatParamsFromBoot(source.at(0), kCopyAbsent, kCopyValid, 0, 0);
  // Checked before the image is altered, so that the lower verdict further down can only come from
  // the copied sector.
  ASSERT_EQ(ExfatVerifyRoot(source, p, kIoNone), kCopyValid);
  const int64_t root = FatSectorPosition(p, FatRootPlaceOf(p).rootSector);
  // The sector before the root looking like a directory of its own.
  std::copy(source.at(root), source.at(root) + kSector, source.at(root - kSector));
  // The root itself is unchanged, but the sector before it now holds the same entries, which
  // lowers the verdict without making it invalid.
  EXPECT_EQ(ExfatVerifyRoot(source, p, kIoNone), kCopyCorrected);

  FatParams noRoot = p;
  // Cluster 1 is below the first cluster number, 2, so there is no root to locate.
  noRoot.rootCluster = 1;
  EXPECT_EQ(ExfatVerifyRoot(source, noRoot, kIoNone), kCopyInvalid);
  char16_t label[12];
  bool abort = false;
  EXPECT_EQ(ExfatVolumeLabel(source, noRoot, kIoNone, abort, label, 11), -1);
}

}  // namespace
}  // namespace zova
