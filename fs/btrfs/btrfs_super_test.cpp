/*
 * Checks the superblock test, the probe and the parameter helpers against the fixture image's
 * superblock. Most tests copy that block, change a field, restore the checksum where the verdict
 * depends on it, and compare the verdict or record. The last tests cover how two parameter records
 * are compared and how single values are set.
 */
#include "fs/btrfs/btrfs_super.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crc.h"
#include "base/endian.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_test_fixture.h"

namespace zova {
namespace {

using namespace btrfs_super;

// Returns a copy that tests may change freely. It is empty when the image is too short, which each
// caller asserts against before using the bytes.
std::vector<uint8_t> FixtureSuperblock() {
  const std::vector<uint8_t>& image = test::BtrfsFixtureBytes();
  if (image.size() < uint64_t(kBtrfsSuperblockOffset) + kBtrfsSuperblockBytes) return {};
  return std::vector<uint8_t>(image.begin() + kBtrfsSuperblockOffset,
                              image.begin() + kBtrfsSuperblockOffset + kBtrfsSuperblockBytes);
}

// Stores the CRC-32C of bytes 32 to 4095 in the first four bytes. Without it, an accepted change
// such as sector size 512 would be rated kCopyCorrected instead of kCopyValid.
void Reseal(std::vector<uint8_t>& sb) { StoreLe32(sb.data(), Crc32c(sb.data() + 32, kBtrfsSuperblockBytes - 32)); }

// Makes a string of the label array, so that EXPECT_EQ compares the text and not two pointers.
std::u16string Label(const BtrfsParams& p) { return p.label; }

TEST(BtrfsSuperblock, FixtureGivesItsRecordAsDumpSuperListsIt) {
  BtrfsParams p;
  ASSERT_TRUE(test::BtrfsFixtureParams(p));
  EXPECT_EQ(p.volumeStart, 0);
  EXPECT_EQ(Label(p), u"BTRFSVOL");
  EXPECT_EQ(p.nodeSize, 16384u);
  EXPECT_EQ(p.leafSize, 16384u);
  EXPECT_EQ(p.stripeSize, 4096u);
  EXPECT_EQ(p.generation, 26u);
  // One entry: a 17-byte key, a 48-byte chunk and two stripes of 32 bytes each, 129 in all.
  EXPECT_EQ(p.sysChunkArraySize, 129u);
  EXPECT_EQ(p.chunkRoot.bytenr, 22052864u);
  EXPECT_EQ(p.chunkRoot.generation, 7u);
  EXPECT_EQ(p.chunkRoot.level, 0);
  EXPECT_EQ(p.rootTree.bytenr, 32817152u);
  EXPECT_EQ(p.rootTree.generation, 0u);  // open: the superblock's generation is the commit's
  EXPECT_EQ(p.fsTree.bytenr, 0u);        // found through the root tree
  // 120 MiB.
  EXPECT_EQ(p.totalBytes, 125829120);
  EXPECT_EQ(p.deviceId, 1u);
  EXPECT_EQ(p.primaryVerdict, kCopyValid);
  EXPECT_EQ(p.backupVerdict, kCopyAbsent);
  // The primary gives the place where the first backup is expected, although that copy was not
  // read and its verdict stays absent.
  EXPECT_EQ(p.backupPosition, kBtrfsFirstBackupOffset);
  EXPECT_EQ(p.fsid[0], 0xB7);
  EXPECT_EQ(p.fsid[15], 0x01);
}

TEST(BtrfsSuperblock, ProbeFillsTheVolumeRecord) {
  const std::vector<uint8_t> sb = FixtureSuperblock();
  ASSERT_FALSE(sb.empty());
  VolumeProbe probe;
  // With params null the probe record alone is filled, but the full 4096 bytes are passed, so the
  // checksum is tested as well.
  ASSERT_TRUE(BtrfsProbeSuperblock(sb.data(), uint32_t(sb.size()), nullptr, probe, kBtrfsSuperblockOffset, kFsOk));
  EXPECT_EQ(probe.fsType, kFsBtrfs);
  EXPECT_EQ(probe.primary, kCopyValid);
  EXPECT_EQ(probe.start, 0);
  EXPECT_EQ(probe.size, 125829120);
  EXPECT_EQ(probe.copyPosition, kBtrfsFirstBackupOffset);
  EXPECT_EQ(probe.recordKind, kBtrfsRecordSuperblock);
  EXPECT_EQ(probe.bytesNeeded, kBtrfsSuperblockBytes);
}

// One change to the superblock and the verdict it must lead to. Width 0 changes nothing and width
// 1 stores a single byte.
struct Mutation {
  const char* what;
  uint32_t offset;
  uint32_t value;  // stored as 32 bits, or as 16 with width 2
  int width;
  bool reseal;
  CopyState verdict;
};

TEST(BtrfsSuperblock, TestRatesEachDamage) {
  const std::vector<uint8_t> original = FixtureSuperblock();
  ASSERT_FALSE(original.empty());
  // The checksum case changes byte 100, outside the fields the test looks at, so the CRC alone can
  // reveal it. The checksum kind case is not resealed either, yet stays valid because kind 1 skips
  // the CRC.
  const Mutation cases[] = {
      {"as made", 0, 0, 0, false, kCopyValid},
      {"magic", kMagic, 0x41, 1, true, kCopyInvalid},
      {"node size 12288", kNodeSize, 12288, 4, true, kCopyInvalid},
      {"leaf size 512", kLeafSize, 512, 4, true, kCopyInvalid},
      {"node size 128 KiB", kNodeSize, 131072, 4, true, kCopyInvalid},
      {"sector size 0", kSectorSize, 0, 4, true, kCopyInvalid},
      {"sector size 3000", kSectorSize, 3000, 4, true, kCopyInvalid},
      {"sector size 128 KiB", kSectorSize, 131072, 4, true, kCopyInvalid},
      {"sector size 512", kSectorSize, 512, 4, true, kCopyValid},
      {"checksum", 100, 0x55, 1, false, kCopyCorrected},
      {"other checksum kind, not checked", kChecksumType, 1, 2, false, kCopyValid},
  };
  for (const Mutation& m : cases) {
    // Each case starts from a fresh copy, so changes do not add up.
    std::vector<uint8_t> sb = original;
    if (m.width == 1) sb[m.offset] = uint8_t(m.value);
    if (m.width == 2) StoreLe16(sb.data() + m.offset, uint16_t(m.value));
    if (m.width == 4) StoreLe32(sb.data() + m.offset, m.value);
    if (m.reseal) Reseal(sb);
    bool primary = false;
    EXPECT_EQ(BtrfsSuperblockTest(sb.data(), uint32_t(sb.size()), primary), m.verdict) << m.what;
  }
}

TEST(BtrfsSuperblock, OddSizesFallBackToTheDefaultsInTheRecord) {
  std::vector<uint8_t> sb = FixtureSuperblock();
  ASSERT_FALSE(sb.empty());
  // 12288 is not a power of two and a sector size of 0 would later be a divisor, so both must be
  // replaced in the record.
  StoreLe32(sb.data() + kNodeSize, 12288);
  StoreLe32(sb.data() + kSectorSize, 0);
  Reseal(sb);
  BtrfsParams p;
  VolumeProbe probe;
  // The probe succeeds although the verdict is invalid, because a record was asked for. Without
  // params the same bytes would be refused.
  ASSERT_TRUE(BtrfsProbeSuperblock(sb.data(), uint32_t(sb.size()), &p, probe, kBtrfsSuperblockOffset, kFsOk));
  EXPECT_EQ(probe.primary, kCopyInvalid);
  EXPECT_EQ(p.nodeSize, kBtrfsDefaultNodeSize);
  // The leaf size was not touched and keeps its stored value: each size falls back on its own.
  EXPECT_EQ(p.leafSize, 16384u);
  EXPECT_EQ(p.stripeSize, kBtrfsDefaultSectorSize);
}

TEST(BtrfsSuperblock, BackupCopyPlacesTheVolumeByItsOwnPosition) {
  std::vector<uint8_t> sb = FixtureSuperblock();
  ASSERT_FALSE(sb.empty());
  // The copy now names 64 MiB as its own position, which makes it a backup. The block is read at
  // that same position, so the volume starts at 0.
  StoreLe64(sb.data() + kBytenr, uint64_t(kBtrfsFirstBackupOffset));
  Reseal(sb);
  BtrfsParams p;
  VolumeProbe probe;
  ASSERT_TRUE(BtrfsProbeSuperblock(sb.data(), uint32_t(sb.size()), &p, probe, kBtrfsFirstBackupOffset, kFsOk));
  EXPECT_EQ(probe.start, 0);
  EXPECT_EQ(probe.primary, kCopyAbsent);
  EXPECT_EQ(probe.copy, kCopyValid);
  EXPECT_EQ(p.volumeStart, 0);
  EXPECT_EQ(p.backupVerdict, kCopyValid);
  EXPECT_EQ(p.primaryVerdict, kCopyAbsent);
  EXPECT_EQ(p.backupPosition, kBtrfsFirstBackupOffset);

  // The same copy read 1 MiB into the device: the volume starts there.
  ASSERT_TRUE(
      BtrfsProbeSuperblock(sb.data(), uint32_t(sb.size()), nullptr, probe, kBtrfsFirstBackupOffset + 0x100000, kFsOk));
  // 0x4100000, where it was read, minus 0x4000000, which it names, is 0x100000.
  EXPECT_EQ(probe.start, 0x100000);
  // A copy that names a position beyond where it lies belongs to no volume here.
  EXPECT_FALSE(BtrfsProbeSuperblock(sb.data(), uint32_t(sb.size()), nullptr, probe, 0x100000, kFsOk));
}

TEST(BtrfsSuperblock, ShortReadsProbeOnlyOrAskForTheWholeBlock) {
  const std::vector<uint8_t> sb = FixtureSuperblock();
  ASSERT_FALSE(sb.empty());
  VolumeProbe probe;
  // 512 bytes cover the 156 that the test needs, which is enough when no record is wanted.
  EXPECT_TRUE(BtrfsProbeSuperblock(sb.data(), 512, nullptr, probe, kBtrfsSuperblockOffset, kFsOk));
  EXPECT_EQ(probe.primary, kCopyValid);  // the checksum needs the whole block
  BtrfsParams p;
  EXPECT_FALSE(BtrfsProbeSuperblock(sb.data(), 512, &p, probe, kBtrfsSuperblockOffset, kFsOk));
  // The wish for 4096 bytes is set before the probe declines, so the caller can read again with
  // that length.
  EXPECT_EQ(probe.bytesNeeded, kBtrfsSuperblockBytes);
  // 100 bytes end before the size fields, so this is refused as invalid even without params.
  EXPECT_FALSE(BtrfsProbeSuperblock(sb.data(), 100, nullptr, probe, kBtrfsSuperblockOffset, kFsOk));
}

TEST(BtrfsSuperblock, ReadErrorStaysInTheRecord) {
  const std::vector<uint8_t> sb = FixtureSuperblock();
  ASSERT_FALSE(sb.empty());
  BtrfsParams p;
  VolumeProbe probe;
  // The read status is passed through, not judged: the probe still succeeds and the fields are
  // decoded from the bytes at hand.
  ASSERT_TRUE(BtrfsProbeSuperblock(sb.data(), uint32_t(sb.size()), &p, probe, kBtrfsSuperblockOffset, kFsIoError));
  EXPECT_EQ(p.status, kFsIoError);
  EXPECT_EQ(Label(p), u"BTRFSVOL");
}

TEST(BtrfsParams, SameVolumeWhenOpenPartsAgree) {
  BtrfsParams a;
  ASSERT_TRUE(test::BtrfsFixtureParams(a));
  BtrfsParams b = a;
  EXPECT_TRUE(BtrfsSameParams(a, b, true));

  b.rootTree.generation = 26;  // a's is open
  EXPECT_TRUE(BtrfsSameParams(a, b, true));
  b.rootTree.level = kBtrfsAnyLevel;
  EXPECT_TRUE(BtrfsSameParams(a, b, true));
  // One node further on. Unlike generation and level, a different non-zero address is a real
  // difference.
  b.rootTree.bytenr += 16384;
  EXPECT_FALSE(BtrfsSameParams(a, b, true));

  b = a;
  b.fsid[3] ^= 1;
  EXPECT_FALSE(BtrfsSameParams(a, b, false));
  b = a;
  // Byte 40 lies within the 129 bytes in use, so it counts, while byte 1000 further down does not.
  b.sysChunkArray[40] ^= 1;
  EXPECT_FALSE(BtrfsSameParams(a, b, false));
  b.sysChunkArray[40] ^= 1;
  b.sysChunkArray[1000] ^= 1;  // past the array's size
  EXPECT_TRUE(BtrfsSameParams(a, b, false));
  b = a;
  b.totalBytes += 4096;
  EXPECT_TRUE(BtrfsSameParams(a, b, false));
  EXPECT_FALSE(BtrfsSameParams(a, b, true));
  // A total of 0 is open, so it matches even when sizes are compared, as the last argument asks.
  b.totalBytes = 0;
  EXPECT_TRUE(BtrfsSameParams(a, b, true));
}

TEST(BtrfsParams, SetParamTakesOneValue) {
  BtrfsParams p;
  // The first flag sends the number to the total size and leaves the verdict passed with it
  // unused.
  BtrfsSetParam(p, true, false, false, 123456, kCopyValid);
  EXPECT_EQ(p.totalBytes, 123456);
  EXPECT_EQ(p.primaryVerdict, kCopyAbsent);
  // With the second flag set, the verdict goes to the primary slot and the backup's stays absent,
  // although the third flag is set too.
  BtrfsSetParam(p, false, true, true, 99, kCopyCorrected);
  EXPECT_EQ(p.primaryVerdict, kCopyCorrected);
  EXPECT_EQ(p.backupVerdict, kCopyAbsent);
  BtrfsSetParam(p, false, false, true, kBtrfsFirstBackupOffset, kCopyValid);
  EXPECT_EQ(p.backupVerdict, kCopyValid);
  EXPECT_EQ(p.backupPosition, kBtrfsFirstBackupOffset);
  // Still the value of the first call: neither 99 nor the backup position was taken as a size.
  EXPECT_EQ(p.totalBytes, 123456);
}

}  // namespace
}  // namespace zova
