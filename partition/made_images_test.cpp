// Partition tables made at test time by sfdisk, fdisk and sgdisk, read and
// searched, and compared with what those tools and mmls list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "partition/listings.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_disk.h"

namespace zova {
namespace {

using test::MemoryDisk;
using test::TempFolder;

// The shell's exit status gives the answer; its output is thrown away.
bool HasTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would not leave the test.
#define REQUIRE_TOOL(name) \
  if (!HasTool(name)) GTEST_SKIP() << name << " is not installed (Debian packages fdisk, gdisk, sleuthkit)"

// Runs a shell command in the folder; its standard output, or "" on failure.
std::string Shell(const TempFolder& dir, const std::string& command) {
  const std::string out = (dir / "out.txt").string();
  // The braces make the redirection cover the whole chain of commands. Each call overwrites
  // out.txt.
  const std::string line = "cd '" + dir.path().string() + "' && { " + command + " ; } > '" + out + "' 2>/dev/null";
  // A failure and a silent success both give an empty string, so commands that print nothing end
  // in "echo ok" to be told apart.
  if (std::system(line.c_str()) != 0) return "";
  return test::ReadText(out);
}

// In sectors of the image's own sector size, not bytes.
struct Extent {
  int64_t start;
  int64_t length;
};

// Rows "<any> <start> <end> <sectors> ..." of sgdisk -p and fdisk -l whose
// first field matches.
std::vector<Extent> ToolRows(const std::string& text, const std::string& firstField) {
  std::vector<Extent> rows;
  // The first field is itself a pattern, so groups in it must be non-capturing, or the start would
  // no longer be group 1. The optional star is the boot mark of fdisk.
  const std::regex row("^\\s*" + firstField + R"(\s+\*?\s*(\d+)\s+(\d+)\s+(\d+)?.*$)");
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (!std::regex_match(s, m, row)) continue;
    const int64_t start = std::stoll(m[1]);
    // The end sector is inclusive: 2048 to 10239 makes 8192 sectors. The length is computed
    // because sgdisk prints a size with a unit where fdisk prints a sector count.
    rows.push_back({start, std::stoll(m[2]) - start + 1});
  }
  return rows;
}

std::vector<Extent> MmlsPartitions(const std::string& text) {
  std::vector<Extent> rows;
  // Meta rows are the tables themselves, which have no counterpart among the partitions.
  for (const test::MmlsRow& r : test::ParseMmls(text))
    if (!r.meta) rows.push_back({r.start, r.length});
  return rows;
}

std::vector<Extent> RecordsOfKind(const PartitionModel& m, int32_t kind) {
  std::vector<Extent> rows;
  // Walks the tree order, not the array, whose order is only that of insertion.
  for (int32_t i : m.treeOrder) {
    const PartitionRecord& r = m.records[i];
    if (r.kind == kind) rows.push_back({r.start / m.sectorSize, r.size / m.sectorSize});
  }
  return rows;
}

// want in any order; got in start order.
void ExpectSame(const std::vector<Extent>& got, std::vector<Extent> want) {
  // Only the tools' rows are sorted. The model's rows are compared as they come, so a wrong tree
  // order fails too.
  std::sort(want.begin(), want.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  // Stops here on different counts, before the loop could index past the end of got.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].start, want[i].start) << "row " << i;
    EXPECT_EQ(got[i].length, want[i].length) << "row " << i;
  }
}

// Loads the image file and rebuilds the list at once. The file is read only in the constructor, so
// a test that changes disk.img has to build another Image.
struct Image {
  Image(const TempFolder& dir, uint32_t sectorSize) : disk(test::ReadBytes(dir / "disk.img"), sectorSize) {
    list = DevEnsurePartList(disk);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
  }
  MemoryDisk disk;
  PartitionList* list = nullptr;
};

TEST(MadeImages, ChainOfTwentyLogicalDisksAgreesWithSfdiskAndMmls) {
  REQUIRE_TOOL("sfdisk");
  REQUIRE_TOOL("mmls");
  TempFolder dir("zova-made");
  // One primary of 4 MiB, then an extended partition over the rest, which takes the logical disks.
  std::string script = "label: dos\n,4MiB,83\n,,E\n";
  for (int i = 0; i < 20; ++i) script += ",1MiB,83\n";
  dir.Write("layout.txt", script);
  ASSERT_NE(Shell(dir, "truncate -s 64M disk.img && sfdisk -q disk.img < layout.txt && echo ok"), "");
  // Logical disks are numbered from 5 on, so twenty of them are 5 to 24. The pattern leaves out
  // the primary and the extended partition.
  const std::vector<Extent> fromSfdisk = ToolRows(Shell(dir, "sfdisk -l -o Device,Start,End,Sectors disk.img"),
                                                  "disk\\.img(?:[5-9]|[12][0-9])");
  ASSERT_EQ(fromSfdisk.size(), 20u);
  Image image(dir, 512);
  const PartitionModel& m = image.list->model;
  EXPECT_EQ(m.style, kStyleMbr);
  ExpectSame(RecordsOfKind(m, kKindLogical), fromSfdisk);
  std::vector<Extent> partitions = RecordsOfKind(m, kKindPrimary);
  // Primaries go first because the only one lies ahead of the extended partition, which keeps the
  // joined list in start order.
  for (const Extent& e : RecordsOfKind(m, kKindLogical)) partitions.push_back(e);
  ExpectSame(partitions, MmlsPartitions(Shell(dir, "mmls disk.img")));
  EXPECT_FALSE(m.damagedStructure);
  EXPECT_FALSE(m.layoutConflict);
}

// A 4K-sector GPT whose protective MBR was replaced by a plain MBR and whose
// primary header is gone: the table reader sees only the MBR; the extended
// search reads the backup header and gives every entry back.
TEST(MadeImages, FourKSectorGptIsFoundFromItsBackupHeader) {
  REQUIRE_TOOL("fdisk");
  REQUIRE_TOOL("mmls");
  TempFolder dir("zova-made");
  // fdisk takes a sector size for an image file; sfdisk does not.
  const std::string keys = "g\\nn\\n\\n\\n+8M\\nn\\n\\n\\n+16M\\nn\\n\\n\\n+4M\\nw\\n";
  // The keys create a GPT with partitions of 8, 16 and 4 MiB and write it; printf turns the
  // escapes into line ends.
  ASSERT_NE(Shell(dir, "truncate -s 64M disk.img && printf '" + keys + "' | fdisk -b 4096 disk.img && echo ok"), "");
  const std::vector<Extent> fromMmls = MmlsPartitions(Shell(dir, "mmls -b 4096 disk.img"));
  ASSERT_EQ(fromMmls.size(), 3u);
  {
    // The intact disk is read first, so a later difference comes from the damage and not from the
    // 4K sectors.
    Image intact(dir, 4096);
    EXPECT_EQ(intact.list->model.style, kStyleGpt);
    ExpectSame(RecordsOfKind(intact.list->model, kKindGptEntry), fromMmls);
  }
  // Two sectors of 4096 bytes cover the MBR and the primary header. Without notrunc, dd would cut
  // the file there and lose the backup header at its end.
  ASSERT_NE(Shell(dir, "dd if=/dev/zero of=disk.img bs=4096 count=2 conv=notrunc && echo ok"), "");
  std::vector<uint8_t> bytes = test::ReadBytes(dir / "disk.img");
  test::PutMbrEntry(bytes.data(), 0, 0, 0x83, 256, 2048);
  test::PutSignature(bytes.data());
  dir.WriteBytes("disk.img", bytes);
  Image damaged(dir, 4096);
  EXPECT_EQ(damaged.list->model.style, kStyleMbr);
  // The plain read must find no GPT entry, or the search below would prove nothing.
  EXPECT_TRUE(RecordsOfKind(damaged.list->model, kKindGptEntry).empty());
  uint8_t abort = 0;
  damaged.list->model.requestedMode = kSearchExtended;
  PartListSearch(*damaged.list, kSearchExtended, false, abort);
  EXPECT_FALSE(abort);
  const PartitionModel& m = damaged.list->model;
  ExpectSame(RecordsOfKind(m, kKindGptEntry), fromMmls);
  // The entries alone do not show which header they came from. This also asks for a GPT row with a
  // valid copy in the last sector, 16383 for 64 MiB of 4096-byte sectors.
  bool fromBackup = false;
  for (const PartitionRecord& r : m.records)
    fromBackup |= r.kind == kKindGpt && r.table.copyState == kCopyValid && r.table.headerLba[1] == m.sectorCount - 1;
  EXPECT_TRUE(fromBackup);
}

TEST(MadeImages, GptWithAllOfItsEntriesUsedAgreesWithSgdisk) {
  REQUIRE_TOOL("sgdisk");
  TempFolder dir("zova-made");
  std::string command = "truncate -s 16M disk.img && sgdisk";
  // A start of 0 lets sgdisk choose the place. The 128 partitions of 64 KiB take 8 MiB of the 16
  // MiB image and fill the default number of entries.
  for (int i = 1; i <= 128; ++i) command += " -n " + std::to_string(i) + ":0:+64K";
  ASSERT_NE(Shell(dir, command + " disk.img >/dev/null && echo ok"), "");
  // A number as first field matches the partition rows but not the heading above them.
  const std::vector<Extent> fromSgdisk = ToolRows(Shell(dir, "sgdisk -p disk.img"), R"(\d+)");
  ASSERT_EQ(fromSgdisk.size(), 128u);
  Image image(dir, 512);
  const PartitionModel& m = image.list->model;
  EXPECT_EQ(m.style, kStyleGpt);
  ExpectSame(RecordsOfKind(m, kKindGptEntry), fromSgdisk);
  EXPECT_FALSE(m.layoutConflict);
}

TEST(MadeImages, HybridMbrShowsBothTablesAsTheToolsListThem) {
  REQUIRE_TOOL("sgdisk");
  REQUIRE_TOOL("fdisk");
  TempFolder dir("zova-made");
  // Partitions 1 and 2 are also entered in the MBR, while partition 3 stays in the GPT alone.
  ASSERT_NE(Shell(dir, "truncate -s 64M disk.img && sgdisk -n 1:2048:+8M -n 2:0:+8M -n 3:0:+8M disk.img >/dev/null && "
                     "sgdisk -h 1:2 disk.img >/dev/null && echo ok"),
            "");
  Image image(dir, 512);
  const PartitionModel& m = image.list->model;
  EXPECT_EQ(m.style, kStyleHybrid);
  EXPECT_TRUE(m.showAllRows);
  ExpectSame(RecordsOfKind(m, kKindGptEntry), ToolRows(Shell(dir, "sgdisk -p disk.img"), R"(\d+)"));
  // The hybrid entries of the MBR, without its protective entry.
  std::vector<Extent> fromFdisk = ToolRows(Shell(dir, "fdisk -l -t dos -o Device,Start,End,Sectors,Id disk.img"),
                                           "disk\\.img[1-4]");
  ASSERT_EQ(fromFdisk.size(), 3u);
  // Three rows are the protective entry and two hybrid ones; the protective entry is listed first.
  fromFdisk.erase(fromFdisk.begin());
  ExpectSame(RecordsOfKind(m, kKindPrimary), fromFdisk);
  // The protective entry and the hybrid entries it covers do not conflict.
  EXPECT_FALSE(m.layoutConflict);
  // The conflict flag covers the disk as a whole; this loop checks that no single row carries an
  // error mark either.
  for (const PartitionRecord& r : m.records) {
    EXPECT_FALSE(r.entry.startError || r.entry.endError) << r.start;
    EXPECT_EQ(r.table.slotErrorBits, 0) << r.start;
  }
}

// A chain of logical disks whose MBR was zeroed: the gap scan finds its
// first EBR, and the links of every later EBR count from it, as mmls and
// sfdisk list the intact disk.
class LostChain : public testing::TestWithParam<int> {};

TEST_P(LostChain, IsFoundWhereTheToolsListIt) {
  REQUIRE_TOOL("sfdisk");
  REQUIRE_TOOL("mmls");
  TempFolder dir("zova-made");
  std::string script = "label: dos\n,4MiB,83\n,,E\n";
  for (int i = 0; i < GetParam(); ++i) script += ",2MiB,83\n";
  dir.Write("layout.txt", script);
  ASSERT_NE(Shell(dir, "truncate -s 64M disk.img && sfdisk -q disk.img < layout.txt && echo ok"), "");
  const std::vector<Extent> logicals = ToolRows(Shell(dir, "sfdisk -l -o Device,Start,End,Sectors disk.img"),
                                                "disk\\.img(?:[5-9]|[1-9][0-9])");
  ASSERT_EQ(logicals.size(), size_t(GetParam()));
  std::vector<int64_t> tables;
  // There is one such table for each logical disk: the first at the start of the extended
  // partition, the others reached by links.
  for (const test::MmlsRow& r : test::ParseMmls(Shell(dir, "mmls disk.img")))
    if (r.description.find("Extended Table") != std::string::npos) tables.push_back(r.start);
  ASSERT_EQ(tables.size(), size_t(GetParam()));
  // Clears just the four entries, bytes 446 to 509. The signature at 510 stays, so the sector
  // still reads as an MBR, but an empty one.
  ASSERT_NE(Shell(dir, "dd if=/dev/zero of=disk.img bs=1 seek=446 count=64 conv=notrunc status=none && echo ok"),
            "");
  Image image(dir, 512);
  uint8_t abort = 0;
  image.list->model.requestedMode = kSearchExtended;
  PartListSearch(*image.list, kSearchExtended, true, abort);
  EXPECT_FALSE(abort);
  const PartitionModel& m = image.list->model;
  std::vector<int64_t> found;
  for (const Extent& e : RecordsOfKind(m, kKindTable)) found.push_back(e.start);
  // Sorted because only the set of EBR positions is compared here, not their tree order.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, tables);
  std::vector<Extent> disks;
  for (int32_t i : m.treeOrder) {
    const PartitionRecord& r = m.records[i];
    // With no main extended partition left, the logical disks have the kind "other". The entry
    // flag tells them from volumes found without a table.
    if (r.kind == kKindOther && r.entry.isTableEntry) disks.push_back({r.start / 512, r.size / 512});
  }
  ExpectSame(disks, logicals);
}

// The value is the number of logical disks, and so also of EBRs, in the chain.
INSTANTIATE_TEST_SUITE_P(MadeImages, LostChain, testing::Values(5, 8));

}  // namespace
}  // namespace zova
