/*
 * Checks the Btrfs scanner from whole disks down to single blocks. One test scans a disk composed
 * of two volumes, compares the candidates with what btrfs-progs lists for the same images, then
 * saves, loads and saves again. Others feed hand-built tree blocks straight to the recogniser,
 * cast votes with no device behind them, and load a log with damaged lists. Candidate numbers tie
 * the checks together: an index into candidates is also the index into resultItems and the item
 * number the lookups return.
 */
#include "fs/btrfs/scan/btrfs_scan_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/crc.h"
#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "fs/btrfs/btrfs_module.h"
#include "fs/btrfs/btrfs_params.h"
#include "scan/scan_log_test_support.h"
#include "scan/scanner_test_support.h"

namespace zova {
namespace {

constexpr int64_t kMiB = 1 << 20;

// The file-system id dump-super prints, as 16 bytes.
std::vector<uint8_t> ListedFsid(const std::filesystem::path& image, bool all) {
  const std::string listing = test::RunTool(std::string("btrfs inspect-internal dump-super ") +
                                            (all ? "-a -F " : "-F ") + "'" + image.string() + "'");
  // The newline keeps the match to a line that starts with fsid, so dev_item.fsid is passed over.
  // When nothing matches the result is empty, which callers catch by asserting 16 bytes.
  const size_t at = listing.find("\nfsid");
  std::vector<uint8_t> id;
  if (at == std::string::npos) return id;
  // Stepping 5 skips the newline and the word; 36 characters are a UUID's 32 hex digits and 4
  // hyphens, which leave 16 byte pairs.
  std::string text = listing.substr(listing.find_first_not_of(" \t", at + 5), 36);
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
  for (size_t i = 0; i + 1 < text.size(); i += 2) id.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return id;
}

// Two groups may have a candidate at the same start, so the one with most votes wins, and the
// lower number on a tie. The pointer leads into m.candidates: subtracting data() gives the
// candidate number, and a later vote that grows the vector invalidates it.
const BtrfsStartCandidate* CandidateAt(const BtrfsScanModule& m, int64_t start) {
  const BtrfsStartCandidate* best = nullptr;
  for (const BtrfsStartCandidate& c : m.candidates)
    if (c.start == start && (!best || c.nodeCount > best->nodeCount)) best = &c;
  return best;
}

void Wipe(const std::filesystem::path& file, int64_t offset, int64_t length) {
  // Opening for both in and out keeps the file's contents; out alone would truncate the image to
  // nothing.
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  const std::vector<char> zeros(size_t(length), 0);
  f.write(zeros.data(), length);
}

// The fixture and a volume made by mkfs.btrfs whose first superblock is
// wiped, at odd offsets of one noisy disk: each is found at its start, its
// group carries the id dump-super lists, and the marks tell which
// superblock copies voted.
TEST(BtrfsScanTest, VolumesAtOddOffsetsAreFoundFromSuperblocksAndTreeBlocks) {
  test::TempFolder folder("zova-btrfsscan");
  const auto fixture = folder.Unpack("local/btrfs.img.xz", "fixture.img");
  const auto made = folder / "made.img";
  // Btrfs keeps its first superblock at 64 KiB and a copy at 64 MiB, so 80 MiB is large enough for
  // the volume to hold that copy.
  ASSERT_TRUE(
      test::RunOk("truncate -s 80M '" + made.string() + "' && mkfs.btrfs -q -f --mixed '" + made.string() + "'"))
      << "btrfs-progs are needed";
  // The id has to be read before the wipe, because dump-super reads the superblock at 64 KiB that
  // the wipe clears.
  const std::vector<uint8_t> madeId = ListedFsid(made, false);
  ASSERT_EQ(madeId.size(), 16u);
  Wipe(made, 65536, 4096);
  const std::vector<uint8_t> fixtureId = ListedFsid(fixture, false);
  ASSERT_EQ(fixtureId.size(), 16u);
  // Both offsets are whole 512-byte sectors but not multiples of kBtrfsScanStep: they leave 3584
  // and 2560 over 4096. The second volume ends at 208 MiB + 2560, inside the 210 MiB disk.
  const int64_t fixtureAt = 3 * kMiB + 7 * 512, madeAt = 128 * kMiB + 5 * 512;
  const auto disk = test::MakeDisk(folder, "disk.img", 210 * kMiB, {{fixture, fixtureAt}, {made, madeAt}});
  test::ScanDisk scan(disk, folder);
  ASSERT_NE(scan.device(), nullptr);
  DeviceScanState* s = nullptr;
  BtrfsScanModule* m = test::ScanWith<BtrfsScanModule>(scan.device(), MakeBtrfsScanModule, s);
  ASSERT_NE(m, nullptr);
  struct Expect {
    int64_t start;
    const std::vector<uint8_t>* fsid;
    bool primary;
  };
  for (const Expect& e : {Expect{fixtureAt, &fixtureId, true}, Expect{madeAt, &madeId, false}}) {
    const BtrfsStartCandidate* c = CandidateAt(*m, e.start);
    ASSERT_NE(c, nullptr) << e.start;
    EXPECT_GE(c->nodeCount, 2) << e.start;
    EXPECT_EQ(c->primary, e.primary) << e.start;
    // The backup mark is demanded just for the wiped volume, whose first superblock can no longer
    // vote.
    EXPECT_TRUE(c->backup || e.primary) << e.start;
    EXPECT_EQ(std::memcmp(m->groups[size_t(c->group)].fsid.data(), e.fsid->data(), 16), 0);
    const int32_t item = int32_t(c - m->candidates.data());
    ASSERT_LT(item, m->resultCount);
    EXPECT_EQ(m->resultItems[item].start, e.start);
    EXPECT_LT(m->resultItems[item].page, 2) << e.start;
    // A parameter record with the group's ids finds the candidate.
    BtrfsParams p;
    // FindCandidate needs both ids and the start to agree, while FindItemByKey is given the start
    // alone; here both must lead to the same item.
    p.volumeStart = e.start;
    std::memcpy(p.fsid, m->groups[size_t(c->group)].fsid.data(), 16);
    std::memcpy(p.chunkTreeUuid, m->groups[size_t(c->group)].chunkTreeId.data(), 16);
    EXPECT_EQ(m->FindCandidate(p), item);
    EXPECT_EQ(m->FindItemByKey(e.start), item);
  }
  // The Btrfs module's record from the fixture's candidate: the roots that
  // dump-super names.
  {
    BtrfsModule module;
    BtrfsParams params;
    const int32_t item = int32_t(CandidateAt(*m, fixtureAt) - m->candidates.data());
    ASSERT_TRUE(module.ParamsFromScanResult(*scan.device(), m, false, item, false, &params));
    const std::string listing = test::RunTool("btrfs inspect-internal dump-super '" + fixture.string() + "'");
    // Newline and tabs are part of the search text, so that chunk_root does not match
    // chunk_root_generation, nor root match root_level or log_root. The addresses are logical, so
    // the values listed for the separate image also hold for the volume inside the disk.
    EXPECT_EQ(int64_t(params.chunkRoot.bytenr), test::ListedValue(listing, "\nchunk_root\t\t"));
    EXPECT_EQ(int64_t(params.rootTree.bytenr), test::ListedValue(listing, "\nroot\t\t\t"));
    EXPECT_EQ(int64_t(params.nodeSize), test::ListedValue(listing, "\nnodesize\t\t"));
    EXPECT_EQ(params.volumeStart, fixtureAt);
    EXPECT_GT(params.sysChunkArraySize, 0u);
    EXPECT_NE(module.CreateReader(*scan.device(), &params), nullptr);
  }
  char16_t column[32];
  const BtrfsStartCandidate* c = CandidateAt(*m, fixtureAt);
  m->FormatColumn(m->resultItems[c - m->candidates.data()], 8, column, 32);
  EXPECT_EQ(std::u16string(column), u"B+C+");

  // Saved and loaded, the counts come back as they were, without voting
  // again; saved once more, the same lines.
  const auto save = [](BtrfsScanModule& module, const char16_t* path) {
    // The handle stays an int until it has been compared with kDosNoHandle, and is narrowed after
    // that. A failed ASSERT here leaves the lambda, not the test.
    const int handle = DosCreateWide(path, 0);
    ASSERT_NE(handle, kDosNoHandle);
    EXPECT_TRUE(module.SaveSection(uint16_t(handle)));
    DosCloseHandle(uint16_t(handle));
  };
  save(*m, u"T:\\first.log");
  std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreate(nullptr));
  auto* again = static_cast<BtrfsScanModule*>(MakeBtrfsScanModule(*loaded));
  {
    const int handle = DosOpenWide(u"T:\\first.log", 0);
    ASSERT_NE(handle, kDosNoHandle);
    TextReader reader{};
    std::vector<char> line(16385, 0);
    TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', 16384);
    ASSERT_TRUE(TextReaderFindSection(&reader, "[btrfsscan]", line.data()));
    // LoadSection is handed just the section's first line and takes the following ones from
    // logReader. The pointer is cleared before the reader closes, since the reader lives only in
    // this block.
    loaded->logReader = &reader;
    EXPECT_TRUE(again->LoadSection(line.data(), 0));
    loaded->logReader = nullptr;
    TextReaderClose(&reader);
  }
  ASSERT_EQ(again->candidates.size(), m->candidates.size());
  ASSERT_EQ(again->nodes.size(), m->nodes.size());
  EXPECT_EQ(again->groups, m->groups);
  const BtrfsStartCandidate* back = CandidateAt(*again, fixtureAt);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nodeCount, CandidateAt(*m, fixtureAt)->nodeCount);
  EXPECT_EQ(back->groupClass, CandidateAt(*m, fixtureAt)->groupClass);
  save(*again, u"T:\\second.log");
  // Comparing the bytes of both logs covers each field the section writes, including those not
  // compared one by one above. T: stands for the temporary folder.
  EXPECT_EQ(test::FileBytes(folder / "first.log"), test::FileBytes(folder / "second.log"));
}

// A tree block made by hand: a leaf of the file-system tree with two inode
// items, its checksum over its node size.
std::vector<uint8_t> Leaf(uint32_t nodeSize, uint64_t logical, uint64_t generation, uint32_t items) {
  // Level, at byte 100, stays 0 and makes the block a leaf. After the 101-byte header come 25-byte
  // items: a 17-byte key, then the data's offset and size. Offsets count from the header's end and
  // data is packed down from the block's end. With 4096 bytes dataEnd starts at 3995, so item 0
  // gets offset 3835 and item 1 gets 3675; item 0 ends at 101 + 3835 + 160 = 4096.
  std::vector<uint8_t> b(nodeSize, 0);
  StoreLe64(b.data() + 48, logical);
  StoreLe64(b.data() + 80, generation);
  StoreLe64(b.data() + 88, 5);
  StoreLe32(b.data() + 96, items);
  uint32_t dataEnd = nodeSize - 101;
  for (uint32_t k = 0; k < items; ++k) {
    uint8_t* e = b.data() + 101 + 25 * k;
    StoreLe64(e, 256 + k);
    e[8] = 1;
    dataEnd -= 160;
    StoreLe32(e + 17, dataEnd);
    StoreLe32(e + 21, 160);
  }
  // The checksum covers everything from byte 32, so it must be stored after all other fields. It
  // fills 4 of the field's 32 bytes and leaves the rest zero.
  StoreLe32(b.data(), Crc32c(b.data() + 32, nodeSize - 32));
  return b;
}

TEST(BtrfsScanTest, TreeBlockTests) {
  BtrfsNodeDescriptor d;
  std::vector<uint8_t> leaf = Leaf(4096, 0x100000, 7, 2);
  ASSERT_TRUE(BtrfsScanTestNode(leaf.data(), 4096, d));
  EXPECT_EQ(d.sizeShift, 12);
  EXPECT_EQ(d.treeId, 5u);
  EXPECT_EQ(d.keyObjectId, 256u);
  // Never a node: a logical address off 512, generation 0, no items.
  for (auto change : {+[](std::vector<uint8_t>& b) { StoreLe64(b.data() + 48, 0x100001); },
                      +[](std::vector<uint8_t>& b) { StoreLe64(b.data() + 80, 0); },
                      +[](std::vector<uint8_t>& b) { StoreLe32(b.data() + 96, 0); }}) {
    std::vector<uint8_t> bad = leaf;
    change(bad);
    EXPECT_FALSE(BtrfsScanTestNode(bad.data(), 4096, d));
  }
  // A wrong checksum rejects a leaf; beyond the buffer a leaf is taken only
  // when its first item's data ends exactly at a power of two.
  std::vector<uint8_t> stale = leaf;
  // Byte 2000 lies in the unused gap between the item table, which ends at 151, and the item data,
  // which begins at 3776. The fields still read well, so the checksum alone can reject the block.
  stale[2000] ^= 1;
  EXPECT_FALSE(BtrfsScanTestNode(stale.data(), 4096, d));
  EXPECT_TRUE(BtrfsScanTestNode(leaf.data(), 2048, d));
  std::vector<uint8_t> short1 = leaf;
  // The first item's data now ends at 101 + 3835 + 150 = 4086, which is no power of two.
  StoreLe32(short1.data() + 101 + 21, 150);
  EXPECT_FALSE(BtrfsScanTestNode(short1.data(), 2048, d));
  // A checksum that uses more than its first four bytes: taken on the item
  // types alone, and it marks file-system items.
  std::vector<uint8_t> other = leaf;
  // Byte 8 belongs to the checksum field but lies past the four CRC bytes and before byte 32,
  // where the summed range starts.
  other[8] = 0x5A;
  ASSERT_TRUE(BtrfsScanTestNode(other.data(), 4096, d));
  EXPECT_TRUE(d.fsItems);
  // Both items' key types change, at bytes 109 and 134, so that no inode item is left to vouch for
  // the block.
  other[101 + 8] = 200;
  other[101 + 25 + 8] = 200;
  EXPECT_FALSE(BtrfsScanTestNode(other.data(), 4096, d));
  // Huge item counts are refused, not walked.
  std::vector<uint8_t> huge = leaf;
  // In the descriptor's signed itemCount this value would be -1.
  StoreLe32(huge.data() + 96, 0xFFFFFFFF);
  EXPECT_FALSE(BtrfsScanTestNode(huge.data(), 4096, d));
  // An inner node whose checksum holds only at 16 KiB.
  std::vector<uint8_t> inner(16384, 0);
  // An inner node holds 33-byte pointers in place of items: a 17-byte key, the child's logical
  // address and its generation. The second one starts at byte 134 and names 0x304000, one node
  // size after the first child.
  StoreLe64(inner.data() + 48, 0x200000);
  StoreLe64(inner.data() + 80, 9);
  StoreLe64(inner.data() + 88, 5);
  StoreLe32(inner.data() + 96, 2);
  inner[100] = 1;
  for (int k = 0; k < 2; ++k) {
    StoreLe64(inner.data() + 101 + 33 * k, 256 + k);
    StoreLe64(inner.data() + 101 + 33 * k + 17, 0x300000 + 0x4000 * k);
    StoreLe64(inner.data() + 101 + 33 * k + 25, 9);
  }
  // The sum runs over 16352 bytes, so a trial at a smaller node size does not match, and the size
  // shift of 14 comes from the length that does.
  StoreLe32(inner.data(), Crc32c(inner.data() + 32, 16384 - 32));
  ASSERT_TRUE(BtrfsScanTestNode(inner.data(), 16384, d));
  EXPECT_EQ(d.sizeShift, 14);
  EXPECT_EQ(d.level, 1);
}

TEST(BtrfsScanTest, GroupRanksAndClasses) {
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<BtrfsScanModule*>(MakeBtrfsScanModule(*state));
  ASSERT_NE(m, nullptr);
  m->InitResults();
  // Vote takes a group by number, so two blank groups are enough and no ids need to be looked up.
  m->groups.resize(2);
  for (int i = 0; i < 8; ++i) m->Vote(0, false, false, 0x100000);
  for (int i = 0; i < 3; ++i) m->Vote(0, false, false, 0x500000);
  for (int i = 0; i < 7; ++i) m->Vote(0, false, false, 0x900000);
  // This start equals candidate 0's but the group differs, so a fourth candidate appears. The next
  // vote joins it, which sets both superblock marks on one candidate.
  m->Vote(1, true, false, 0x100000);
  m->Vote(1, false, true, 0x100000);
  ASSERT_EQ(m->candidates.size(), 4u);
  // Classes are measured against the leader of the candidate's own group. With 8 votes leading, 7
  // is still class 0 and 3 is class 2; candidate 3 is class 0 with just 2 votes because it leads
  // group 1.
  EXPECT_EQ(m->candidates[0].groupClass, 0);
  EXPECT_EQ(m->candidates[1].groupClass, 2);  // fewer than half the leader's
  EXPECT_EQ(m->candidates[2].groupClass, 0);
  EXPECT_EQ(m->candidates[3].groupClass, 0);
  EXPECT_EQ(m->globalRank, (std::vector<int32_t>{0, 2, 1, 3}));
  EXPECT_EQ(m->groupRank, (std::vector<int32_t>{0, 2, 1, 3}));
  // The second candidate overtakes the leader: the others are classed anew.
  for (int i = 0; i < 5; ++i) m->Vote(0, false, false, 0x900000);
  // Candidate 2 now has 12 votes. Candidate 0 got none in this round, yet its 8 are now two thirds
  // of the best and it drops to class 1.
  EXPECT_EQ(m->groupRank.front(), 2);
  EXPECT_EQ(m->candidates[0].groupClass, 1);
  EXPECT_EQ(m->candidates[1].groupClass, 2);
  m->CalculateResults();
  ASSERT_EQ(m->resultCount, 4);
  EXPECT_EQ(m->resultItems[1].page, 2);  // reaches at most "Rest Results"
  // Candidate 3 has the fewest votes of all, 2 against 12, and still reaches the first page.
  EXPECT_EQ(m->resultItems[3].page, 0);
  EXPECT_TRUE(BtrfsIsFsTreeId({0, 0, 5}));
  EXPECT_FALSE(BtrfsIsFsTreeId({0, 0, 7}));
  // Tree ids are unsigned, so negative ones are stored wrapped. The pair -10 and -9 pins the
  // bound: -9 itself is not a file-system tree.
  EXPECT_TRUE(BtrfsIsFsTreeId({0, 0, uint64_t(-10)}));
  EXPECT_FALSE(BtrfsIsFsTreeId({0, 0, uint64_t(-9)}));
}

TEST(BtrfsScanTest, DamagedSectionsAreBounded) {
  test::TempFolder folder("zova-btrfslog");
  // The lists in the codec's own form.
  const auto list = [](const char* key, const std::vector<std::vector<int64_t>>& records, int32_t declared) {
    // The codec writes intact records, then the count between the first quote and the first
    // semicolon is replaced by declared, so header and contents can disagree. The first record
    // sets the field count, so records must not be empty and must all have the same length.
    WrittenLog log;
    EXPECT_TRUE(ScanLogWriteRecords(
        log.Out(), key, nullptr,
        [&](int64_t* v, int32_t i, int32_t) {
          std::copy(records[size_t(i)].begin(), records[size_t(i)].end(), v);
          return true;
        },
        int32_t(records[0].size()), false, int32_t(records.size()), nullptr));
    const size_t semicolon = log.text.find(';');
    return log.text.substr(0, log.text.find('"') + 1) + std::to_string(declared) + log.text.substr(semicolon);
  };
  // Two groups are announced; vu7 lies outside them and vu1 has 4 hex digits where 64 belong. In
  // vstarts the last number holds the marks, 1 for primary and 2 for backup.
  folder.Write("damaged.log",
               "[btrfsscan]\r\n"
               "vunum=2\r\n"
               "vu0=00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\r\n"
               "vu7=00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\r\n"
               "vu1=0011\r\n" +
                   list("vstarts=", {{4096, 0, INT32_MAX, 1}, {8192, 5, 3, 0}, {4096, 0, 4, 2}}, 3) +
                   list("nodes=", {{65536, 4096, 1, 256, 1, 0, 3, 9, 5, 0, 12}}, 2000000000));
  test::ScanDisk scan(test::MakeDisk(folder, "d.img", kMiB, {}), folder);
  std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<BtrfsScanModule*>(MakeBtrfsScanModule(*loaded));
  const int handle = DosOpenWide(u"T:\\damaged.log", 0);
  ASSERT_NE(handle, kDosNoHandle);
  TextReader reader{};
  std::vector<char> line(16385, 0);
  TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', 16384);
  ASSERT_TRUE(TextReaderFindSection(&reader, "[btrfsscan]", line.data()));
  loaded->logReader = &reader;
  // Loading still succeeds: bad entries are passed over one at a time and do not condemn the
  // section.
  EXPECT_TRUE(m->LoadSection(line.data(), 0));
  loaded->logReader = nullptr;
  TextReaderClose(&reader);
  ASSERT_EQ(m->groups.size(), 2u);
  EXPECT_EQ(m->groups[0].fsid[1], 0x11);
  // The short vu1 line leaves its group blank but keeps its place, so group numbers in the other
  // lists stay valid.
  EXPECT_EQ(m->groups[1], BtrfsScanGroup{});
  // The huge count is taken as it stands, the group beyond the log's is
  // dropped, the candidate listed twice is one.
  ASSERT_EQ(m->candidates.size(), 1u);
  EXPECT_EQ(m->candidates[0].nodeCount, INT32_MAX);
  // The marks of both listings of start 4096 are merged, 1 from the first and 2 from the second.
  EXPECT_TRUE(m->candidates[0].primary && m->candidates[0].backup);
  // The list declares 2000000000 nodes and holds one, so the size has to follow the records
  // actually read.
  ASSERT_EQ(m->nodes.size(), 1u);
  // Group 9 does not exist here, so the node is kept without a group.
  EXPECT_EQ(m->nodes[0].d.group, -1);
  EXPECT_EQ(m->nodes[0].d.sizeShift, 12);
}

}  // namespace
}  // namespace zova
