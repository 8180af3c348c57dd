/*
 * Exercises how ReFS boot records are checked and turned into volume parameters, and how two
 * parameter records are compared, updated and labelled. The boot tests start from one sample
 * sector, change bytes in a copy and then compare verdict and geometry with expected values. Where
 * a test is about a field and not about the checksum, Reseal must run after the last change, or
 * the verdict would come from the broken sum instead.
 */
#include "fs/refs/refs_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <vector>

#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_test_pages.h"
#include "partition/fs_type.h"

namespace zova {
namespace {

using namespace refs_test;

// Recomputes the boot record's self-check after a change.
void Reseal(Bytes& boot) {
  // The length is read from the record itself, so a test that changes that field must do so before
  // this call. The first three bytes and the two checksum bytes stay out of the sum.
  const uint32_t length = LoadLe16(boot.data() + kRefsBootCheckedLength);
  uint16_t c = 0;
  for (uint32_t i = 3; i < length; ++i) {
    if (i == kRefsBootChecksum || i == kRefsBootChecksum + 1) continue;
    // The sum is rotated right by one within 16 bits before the byte is added: from 0x0003 with
    // byte 5 it goes to 0x8001 and then to 0x8006.
    c = uint16_t(std::rotr(c, 1) + boot[i]);
  }
  StoreLe16(boot.data() + kRefsBootChecksum, c);
}

TEST(RefsBoot, SampleChecksumAndFields) {
  const Bytes boot = Sample("volume_header.1");
  ASSERT_EQ(boot.size(), 512u);
  EXPECT_EQ(LoadLe16(boot.data() + kRefsBootChecksum), 0x3407);
  EXPECT_TRUE(RefsBootChecksumOk(boot.data(), 512));
  EXPECT_EQ(RefsBootVerdict(boot.data(), 512, 512), kCopyValid);
  // A checked length past the bytes read is not taken on trust.
  EXPECT_FALSE(RefsBootChecksumOk(boot.data(), 0x1FF));
  // One flipped bit without Reseal must give kCopyInvalid, not kCopyCorrected.
  Bytes damaged = boot;
  damaged[0x40] ^= 1;
  EXPECT_FALSE(RefsBootChecksumOk(damaged.data(), 512));
  EXPECT_EQ(RefsBootVerdict(damaged.data(), 512, 512), kCopyInvalid);

  RefsParams p;
  VolumeProbe probe;
  ASSERT_TRUE(RefsProbeBoot(true, true, boot.data(), 512, 512, 1048576, probe, &p, kDevOk));
  EXPECT_EQ(probe.fsType, kFsRefs);
  EXPECT_EQ(probe.start, 1048576);
  EXPECT_EQ(probe.size, int64_t(0x1E0000) * 512);
  EXPECT_EQ(probe.recordKind, kRefsKindBootRecord);
  EXPECT_EQ(p.volumeStart, 1048576);
  EXPECT_EQ(p.version3, 0);  // major version 1
  EXPECT_EQ(p.bytesPerSector, 512u);
  // Version 1 keeps two sizes apart: clusterSize is 16384, while the record's 128 sectors of 512
  // bytes give the 65536 that extents count in.
  EXPECT_EQ(p.clusterSize, 16384u);
  EXPECT_EQ(p.pageSize, 16384u);
  EXPECT_EQ(p.dataClusterSize, 65536u);  // 128 sectors per cluster
  EXPECT_EQ(RefsExtentUnit(p), 65536u);
  EXPECT_EQ(p.totalSectors, 0x1E0000u);
  EXPECT_EQ(p.objects.selected, -1);
  EXPECT_EQ(p.primaryState, kCopyValid);
  EXPECT_FALSE(RefsProbeBoot(true, true, damaged.data(), 512, 512, 0, probe, nullptr, kDevOk));
}

// Bytes that take the boot checksum's running sum from `from` to FFFF: a
// breadth-first search over the 65,536 sums.
std::vector<uint8_t> BytesToAllOnes(uint16_t from) {
  constexpr uint32_t kAllOnes = 0xFFFF;
  // Holds the sum from which each value was first reached. It also marks visited sums, so it needs
  // a -1 outside the 16-bit range.
  std::vector<int32_t> previous(kAllOnes + 1, -1);
  std::vector<uint8_t> via(kAllOnes + 1);
  std::deque<uint16_t> queue{from};
  // The start is its own predecessor, which keeps the search from entering it again. When it is
  // already FFFF, the loop does not run and the result is empty.
  previous[from] = from;
  while (!queue.empty() && previous[kAllOnes] < 0) {
    const uint16_t c = queue.front();
    queue.pop_front();
    for (uint32_t b = 0; b < 256; ++b) {
      const uint16_t next = uint16_t(std::rotr(c, 1) + b);
      if (previous[next] >= 0) continue;
      previous[next] = c;
      via[next] = uint8_t(b);
      queue.push_back(next);
    }
  }
  std::vector<uint8_t> bytes;
  // The path is recovered from its end, so each byte goes in at the front.
  for (uint32_t c = kAllOnes; c != from; c = uint32_t(previous[c])) bytes.insert(bytes.begin(), via[c]);
  return bytes;
}

// The running sum through FFFF followed by a byte that is not zero: the
// rotation must stay 16 bits wide (a rotation into an int overflows there).
TEST(RefsBoot, ChecksumThroughARunningSumOfAllOnes) {
  Bytes boot = Sample("volume_header.1");
  const uint32_t length = LoadLe16(boot.data() + kRefsBootCheckedLength);
  constexpr uint32_t kFreeFrom = 0x40;  // past every field the checks read
  // The sum as it stands when the check reaches kFreeFrom. Reseal rewrites just the skipped
  // checksum bytes, so this prefix stays true afterwards.
  uint16_t before = 0;
  for (uint32_t i = 3; i < kFreeFrom; ++i)
    if (i != kRefsBootChecksum && i != kRefsBootChecksum + 1) before = uint16_t(std::rotr(before, 1) + boot[i]);
  const std::vector<uint8_t> bytes = BytesToAllOnes(before);
  // Leaves room for the path, the byte 1 behind it and at least one more byte, so that the last
  // checked byte is a separate one.
  ASSERT_LT(kFreeFrom + bytes.size() + 1, length);
  std::copy(bytes.begin(), bytes.end(), boot.begin() + kFreeFrom);
  std::fill(boot.begin() + kFreeFrom + bytes.size(), boot.begin() + length, 0);
  // At this byte the sum is FFFF, which rotates to itself; adding 1 must wrap to 0.
  boot[kFreeFrom + bytes.size()] = 1;
  Reseal(boot);
  EXPECT_TRUE(RefsBootChecksumOk(boot.data(), 512));
  // The last byte was zero, so the sum is now off by exactly one from the stored value.
  boot[length - 1] = 1;
  EXPECT_FALSE(RefsBootChecksumOk(boot.data(), 512));
}

TEST(RefsBoot, VerdictsAndGeometry) {
  Bytes boot = Sample("volume_header.1");
  struct Case {
    uint32_t bytesPerSector;
    uint32_t sectorsPerCluster;
    uint8_t major;
    uint32_t device;
    CopyState verdict;
    uint32_t cluster;
    uint32_t page;
  };
  // For version 3 the cluster is the product of the first two columns: 512 * 8 is 4096 and 512 *
  // 128 is 65536. With 3 sectors the product is 1536, no power of two, and the defaults 4096 and
  // 16384 are expected. A record of 4096-byte sectors is valid on a 4096-byte device but corrected
  // on a 512-byte one.
  const Case cases[] = {
      {512, 128, 1, 512, kCopyValid, 16384, 16384},
      {4096, 1, 1, 512, kCopyCorrected, 16384, 16384},
      {4000, 1, 1, 512, kCopyCorrected, 16384, 16384},
      {512, 8, 3, 512, kCopyValid, 4096, 16384},
      {512, 128, 3, 512, kCopyValid, 65536, 65536},
      {4096, 16, 3, 4096, kCopyValid, 65536, 65536},
      {512, 3, 3, 512, kCopyCorrected, 4096, 16384},
      {512, 256, 3, 512, kCopyValid, 4096, 16384},  // 128 KiB clusters are refused
  };
  for (const Case& c : cases) {
    StoreLe32(boot.data() + kRefsBootBytesPerSector, c.bytesPerSector);
    StoreLe32(boot.data() + kRefsBootSectorsPerCluster, c.sectorsPerCluster);
    boot[kRefsBootMajorVersion] = c.major;
    Reseal(boot);
    EXPECT_EQ(RefsBootVerdict(boot.data(), 512, c.device), c.verdict) << c.bytesPerSector << " " << c.sectorsPerCluster;
    RefsParams p;
    // The state passed in is kCopyValid even for the corrected rows, so the expected sizes must
    // come from the record's geometry.
    RefsParamsFromBoot(boot.data(), kDevOk, kCopyValid, p, kCopyAbsent, 0, 0);
    EXPECT_EQ(p.clusterSize, c.cluster) << c.bytesPerSector << " " << c.sectorsPerCluster;
    EXPECT_EQ(p.pageSize, c.page);
  }
  // Bytes per sector 4000 with a bad checksum is invalid.
  StoreLe32(boot.data() + kRefsBootBytesPerSector, 4000);
  EXPECT_EQ(RefsBootVerdict(boot.data(), 512, 512), kCopyInvalid);
}

TEST(RefsBoot, BackupGivesTheVolumeStart) {
  const Bytes boot = Sample("volume_header.1");
  const int64_t sectors = 0x1E0000;
  // The backup lies in the volume's last sector, here at 1007681024. Going back 0x1E0000 - 1
  // sectors of 512 bytes from there must give the start 1048576.
  const int64_t at = 1048576 + (sectors - 1) * 512;
  RefsParams p;
  VolumeProbe probe;
  ASSERT_TRUE(RefsProbeBoot(true, false, boot.data(), 512, 512, at, probe, &p, kDevOk));
  EXPECT_EQ(probe.start, 1048576);
  EXPECT_EQ(probe.recordKind, kRefsKindBackupBoot);
  EXPECT_EQ(p.volumeStart, 1048576);
  EXPECT_EQ(p.backupPosition, at);
  EXPECT_EQ(p.backupState, kCopyValid);
  EXPECT_EQ(p.primaryState, kCopyAbsent);
}

TEST(RefsParamsRecord, SameVolumeSetAndLabel) {
  RefsParams a;
  a.clusterSize = 4096;
  a.pageSize = 16384;
  a.bytesPerSector = 512;
  a.totalSectors = 1000;
  RefsParams b = a;
  b.totalSectors = 2000;
  EXPECT_TRUE(RefsParamsSameVolume(a, b, false));
  EXPECT_FALSE(RefsParamsSameVolume(a, b, true));
  // With both records located, a differing signature separates them although sizes are not
  // compared.
  a.located = b.located = 1;
  a.volumeSignature = 1;
  EXPECT_FALSE(RefsParamsSameVolume(a, b, false));
  b.volumeSignature = 1;
  a.objects.selected = b.objects.selected = 0;
  // The signatures agree again; now the selected copy's cluster, 7 against 0, makes the
  // difference.
  a.objects.clusters[0] = 7;
  EXPECT_FALSE(RefsParamsSameVolume(a, b, false));

  // 12293 bytes are rounded down to 24 sectors of 512, which are three whole clusters; the odd 5
  // bytes are dropped.
  RefsParamsSet(a, true, kCopyAbsent, 4096 * 3 + 5, false, false);
  EXPECT_EQ(a.totalSectors, 24u);
  RefsParamsSet(a, false, kCopyCorrected, 777, true, false);
  EXPECT_EQ(a.backupState, kCopyCorrected);
  EXPECT_EQ(a.backupPosition, 777);

  char16_t out[8];
  bool found = true;
  EXPECT_EQ(RefsParamsLabel(a, found, out, 8), -1);
  EXPECT_FALSE(found);
  a.objectCopy0State = kCopyValid;
  std::u16string label = u"Data volume";
  std::copy(label.begin(), label.end(), a.label);
  // A buffer of 8 holds seven units and the terminating zero, so the label is cut.
  EXPECT_EQ(RefsParamsLabel(a, found, out, 8), 7);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::u16string(out), u"Data vo");
}

}  // namespace
}  // namespace zova
