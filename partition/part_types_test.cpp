/*
 * Checks how MBR type bytes and GPT type GUIDs map to names and file-system classes, which classes
 * fit which types, at what offsets headers are looked for, and what text a record shows as its
 * file system. The lookups depend on the facts registered at the time, so most tests hold a
 * ScopedStandInFacts while they run; one goes without it and pins the answers that remain. The
 * fixture at the end builds a model in memory, into which its tests insert records whose names
 * they then format.
 */
#include "partition/part_types.h"

#include <gtest/gtest.h>

#include "partition/fs_type_name.h"
#include "partition/guid.h"
#include "partition/insert.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

// These codes are compile-time constants, so the tables below can name a file system even in the
// test that registers none.
constexpr FsTypeCode kFat = test::kFatStandIn.type;
constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;
constexpr FsTypeCode kExfat = test::kExfatStandIn.type;
constexpr FsTypeCode kHfs = test::kHfsStandIn.type;
constexpr FsTypeCode kRefs = test::kRefsStandIn.type;
constexpr FsTypeCode kApfsContainer = test::kApfsContainerStandIn.type;
constexpr FsTypeCode kBtrfs = test::kBtrfsStandIn.type;

// A file system's MBR types, GPT types and classes are its facts': the
// stand-ins give those the real ones do.
TEST(PartTypes, MbrTypeNamesAndClasses) {
  // Declared ahead of the lookups, so that the facts stay in place until the test's scope ends.
  const test::ScopedStandInFacts facts;
  struct Case {
    uint8_t type;
    const char* name;
    FsTypeCode fsClass;
  };
  // 14h and 1Bh have names but no FS class of their own.
  const Case cases[] = {
      {0x00, nullptr, kFsRaw},
      {0x01, "FAT12", kFat},
      {0x06, "FAT16", kFsClassFat16Mbr},
      {0x14, "FAT16", kFsClassOther},
      {0x1B, "FAT32", kFsClassOther},
      {0x0C, "FAT32x", kFat},
      {0x07, "NTFS/exFAT", kFsClassNtfsMbr},
      {0x17, "NTFS/exFAT", kFsClassOther},
      {0x05, "DOSEXT", kFsRaw},
      {0x0F, "EXTx", kFsRaw},
      {0x83, "ExtFS", kFsClassLinux},
      {0x82, "Lin SWAP", kFsClassLinuxSwap},
      {0xEE, "GPT", kFsRaw},
      {0x42, "LDM", kFsRaw},
      {0xAF, "HFS", kHfs},
      {0x8E, nullptr, kFsClassOther},
  };
  for (const Case& c : cases) {
    // The cast makes a failure print the type as a number, 131 for 83h; a uint8_t would be
    // streamed as a character.
    SCOPED_TRACE(int(c.type));
    // A null name expects that the type has none. Name and class are independent: 8Eh has no name
    // but is of class other, and EEh has a name but is raw.
    if (c.name) {
      EXPECT_STREQ(PartTypeName(c.type), c.name);
    } else {
      EXPECT_EQ(PartTypeName(c.type), nullptr);
    }
    EXPECT_EQ(PartTypeFsClass(c.type), c.fsClass);
  }
}

TEST(PartTypes, GptTypeGuids) {
  const test::ScopedStandInFacts facts;
  struct Case {
    const char* guid;
    FsTypeCode fsClass;
    bool known;
  };
  // The last row differs from the second in its final digit alone, so a lookup that ignored the
  // sixteenth byte would fail here. The BIOS boot row and the last row share a class but differ in
  // known: the class by itself does not tell whether a GUID is in the table.
  const Case cases[] = {
      {"00000000-0000-0000-0000-000000000000", kFsRaw, false},
      {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", kFsClassGptData, true},
      {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", kFsClassGptData, true},
      {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", kFsClassLinux, true},
      {"48465300-0000-11AA-AA11-00306543ECAC", kHfs, true},
      {"7C3457EF-0000-11AA-AA11-00306543ECAC", kApfsContainer, true},
      {"21686148-6449-6E6F-744E-656564454649", kFsClassOther, true},  // BIOS boot
      {"85D5E45D-237C-11E1-B4B3-E89A8F7FC3A7", kFsClassOther, true},  // the last of the table
      {"C12A7328-F81F-11D2-BA4B-00A0C93EC93C", kFsClassOther, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guid);
    const GuidBytes g = GuidFromText(c.guid);
    EXPECT_EQ(PartGptTypeClass(g.data()), c.fsClass);
    EXPECT_EQ(PartGptTypeKnown(g.data()), c.known);
    // One unit more than the text, for the terminator that EXPECT_STREQ reads up to. Formatting
    // the parsed bytes back checks both directions at once.
    char text[kGuidTextUnits + 1];
    GuidTextNarrow(g.data(), text);
    EXPECT_STREQ(text, c.guid);
  }
  // The stored form is mixed-endian: the first group little-endian.
  const GuidBytes efi = GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  // C12A7328 is stored as 28 73 2A C1, which puts 28h at byte 0 and C1h at byte 3. F81F is swapped
  // too and starts with 1Fh at byte 4, while BA4B keeps its written order from byte 8.
  EXPECT_EQ(efi[0], 0x28);
  EXPECT_EQ(efi[3], 0xC1);
  EXPECT_EQ(efi[4], 0x1F);
  EXPECT_EQ(efi[8], 0xBA);
}

TEST(PartTypes, CompatibilityIsSymmetric) {
  const test::ScopedStandInFacts facts;
  struct Case {
    FsTypeCode a, b;
    bool compatible;
  };
  // The first two rows give one pair in both orders; the other rows test one order each.
  const Case cases[] = {
      {kFsClassFat16Mbr, kFat, true}, {kFat, kFsClassFat16Mbr, true}, {kFsClassNtfsMbr, kFat, false},
      {kFsClassLinux, kBtrfs, true},  {kFsClassGptData, kHfs, false}, {kFsClassGptData, kRefs, true},
      {kNtfs, kNtfs, true},           {kFsClassOther, kNtfs, false},  {kFsClassNtfsMbr, kExfat, true},
  };
  for (const Case& c : cases) EXPECT_EQ(FsTypesCompatible(c.a, c.b), c.compatible) << c.a << " " << c.b;
}

// Without a registered file system nothing names one: its MBR types and
// GUIDs are of no class, and it fits none.
TEST(PartTypes, UnregisteredFileSystemsHaveNoTypes) {
  EXPECT_EQ(PartTypeFsClass(0x0C), kFsClassOther);
  EXPECT_EQ(PartTypeFsClass(0x07), kFsClassNtfsMbr);
  const GuidBytes hfs = GuidFromText("48465300-0000-11AA-AA11-00306543ECAC");
  EXPECT_EQ(PartGptTypeClass(hfs.data()), kFsClassOther);
  EXPECT_FALSE(PartGptTypeKnown(hfs.data()));
  EXPECT_FALSE(FsTypesCompatible(kFsClassFat16Mbr, kFat));
  EXPECT_EQ(FsTypeDisplayName(kNtfs, false), nullptr);
  EXPECT_STREQ(FsTypeDisplayName(kFsClassNtfsMbr, false), "MSData");
  // The walk ends at its first step, since no file system supplies a header offset.
  EXPECT_EQ(FsNextHeaderOffset(kFsRaw, -1), -1);
}

TEST(PartTypes, HeaderOffsetsAscend) {
  const test::ScopedStandInFacts facts;
  // As an argument -1 starts the walk, as a result it ends it. Each result is the next argument:
  // -1, 0, 1024, 65536, then -1 again.
  EXPECT_EQ(FsNextHeaderOffset(kFsRaw, -1), 0);
  EXPECT_EQ(FsNextHeaderOffset(kFsRaw, 0), 1024);
  EXPECT_EQ(FsNextHeaderOffset(kFsRaw, 1024), 65536);
  EXPECT_EQ(FsNextHeaderOffset(kFsRaw, 65536), -1);
  // A Linux partition holds ext (1024) or Btrfs (65536), never a boot sector at 0.
  EXPECT_EQ(FsNextHeaderOffset(kFsClassLinux, -1), 1024);
  EXPECT_EQ(FsNextHeaderOffset(kFsClassNtfsMbr, 0), -1);
}

class FsTypeNameTest : public ::testing::Test {
 protected:
  // The sizes are set before the root is created. The device has 2097152 sectors of 512 bytes, so
  // the records inserted below, which end at sector 104096 at the latest, lie well inside it.
  void SetUp() override {
    test::InstallPartitionMessages();
    m.sectorSize = 512;
    m.deviceSize = 1 << 30;
    PartCreateRoot(m, true);
  }
  void TearDown() override { SetMessageTextCallback(nullptr); }

  // The string is cut by the returned length and not by a terminator, so a wrong count fails the
  // comparison as well.
  std::u16string Name(const PartitionRecord* r, int width) {
    char16_t out[kFsNameUnits + 1];
    const int n = PartFsTypeName(m, r, width, out);
    return std::u16string(out, size_t(n));
  }

  PartitionModel m;
  // As a member it is constructed before SetUp runs, so the facts are already there when the root
  // is created.
  const test::ScopedStandInFacts facts;
};

TEST_F(FsTypeNameTest, TypeByteFollowsListedMbrEntries) {
  const int32_t i = PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, 4096);
  ASSERT_GE(i, 0);
  // Rates the entry by hand as NTFS with a valid primary boot record. The plain text is 9 units
  // long; at width 10 the extra space goes between the name and the type byte.
  m.records[i].volume.match.fsType = kNtfs;
  m.records[i].volume.match.primary = kCopyValid;
  EXPECT_EQ(Name(&m.records[i], 0), u"NTFS (07)");
  EXPECT_EQ(Name(&m.records[i], 10), u"NTFS  (07)");
  // The same volume found outside the table, its boot sector valid: no type.
  VolumeMatch found;
  found.fsType = kNtfs;
  found.primary = kCopyValid;
  found.start = 512 * 100000;
  found.size = 512 * 4096;
  const int32_t f = PartAddFound(m, kKindOther, found, -1, false);
  EXPECT_EQ(Name(&m.records[f], 0), u"NTFS");
}

TEST_F(FsTypeNameTest, StyleSwapAndUnknownNames) {
  EXPECT_EQ(Name(nullptr, 0), u"");
  m.style = kStyleHybrid;
  // Without a record the text names the partitioning style of the model, which is empty until a
  // style such as hybrid is set.
  EXPECT_EQ(Name(nullptr, 0), u"GPT+MBR");
  const int32_t swap = PartInsertTableEntry(m, 0, 1, 0, 0x82, kFsRaw, 8192, 2048);
  EXPECT_EQ(Name(&m.records[swap], 0), u"LinSwap (82)");
  // Width 8 selects a shorter name without the space. The result still has 10 units, so the width
  // does not cut the text off.
  EXPECT_EQ(Name(&m.records[swap], 8), u"LinSwp(82)");
  const int32_t other = PartInsertTableEntry(m, 0, 2, 0, 0x8E, kFsRaw, 16384, 2048);
  // A type without a name still shows its byte, after the word Unknown.
  EXPECT_EQ(Name(&m.records[other], 0), u"Unknown (8E)");
  const int32_t ldm = PartInsertTableEntry(m, 0, 3, 0, 0x42, kFsRaw, 32768, 2048);
  EXPECT_EQ(Name(&m.records[ldm], 0), u"LDM (42)");
  // A gap holds no volume.
  const int32_t gap = PartInsertGap(m, 0, 512, 512 * 100);
  EXPECT_EQ(Name(&m.records[gap], 0), u"");
}

}  // namespace
}  // namespace zova
