/*
 * Runs the ReFS scanner against whole disk images and against nodes and votes made by hand.
 * Volumes from the generator are placed at odd offsets in an image and scanned, and the nodes,
 * candidates, results and the ReFS module's view of them are compared with what was placed.
 * Smaller tests feed descriptors straight to the offset and fit functions, cast votes to see how
 * counts turn into ranks and pages, and save and reload the log section. Candidates are numbered
 * in the order of their first vote, and ranks hold those numbers, so the tests distinguish a
 * candidate's number from its rank. Tests needing the generator skip when it gives no data.
 */
#include "fs/refs/scan/refs_scan_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/endian.h"
#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_module.h"
#include "fs/refs/refs_params.h"
#include "scan/scanner_test_support.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

// A ReFS volume of tools/refsgen; empty when the generator cannot run here.
std::vector<uint8_t> Generate(const test::TempFolder& folder, int version, uint32_t cluster, const char* what) {
  const fs::path tool = fs::path(ZOVA_SOURCE_DIR) / "tools" / "refsgen" / "refsgen.py";
  // Running an empty Python program tests for the interpreter before the real command is built.
  // The redirection needs a POSIX shell; where it fails, the empty result makes the calling test
  // skip.
  if (!fs::exists(tool) || std::system("python3 -c '' 2>/dev/null") != 0) return {};
  const std::string command = "python3 '" + tool.string() + "' --version " + std::to_string(version) +
                              " --cluster " + std::to_string(cluster) + " --case " + what + " --out '" +
                              (folder / "v.img").string() + "' --manifest '" + (folder / "v.man").string() + "'";
  // A generator that starts but fails also returns an empty volume, so the caller skips and does
  // not report a scanner failure.
  if (std::system(command.c_str()) != 0) return {};
  return test::ReadBytes(folder / "v.img");
}

// ---- pages of generated volumes in a disk without partition map -----------

struct Placed {
  int version;
  uint32_t cluster;  // refsgen's cluster size (version 1: 16 KiB pages)
  // Byte position of the volume in the image. It is also the volume start the votes must agree on.
  int64_t offset;
  // The layout bits expected of the winning candidate, zero for version 1.
  uint8_t layout;
};

class RefsScanDiskTest : public ::testing::TestWithParam<Placed> {};

TEST_P(RefsScanDiskTest, FindsTheVolumeWithItsBootRecordWiped) {
  const Placed& p = GetParam();
  test::TempFolder folder;
  std::vector<uint8_t> volume = Generate(folder, p.version, p.cluster, "basic");
  if (volume.empty()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  // The boot record and its backup gone: only the metadata pages are left.
  std::fill(volume.begin(), volume.begin() + 512, 0);
  // EvidenceSize can draw on the backup in the last sector as well as on the first sector, so both
  // copies have to go before the metadata pages stand alone.
  std::fill(volume.end() - 512, volume.end(), 0);
  const auto image = test::PlaceVolume(folder, volume, p.offset, 12 << 20);
  test::ScanDisk disk(image, folder);
  ASSERT_NE(disk.device(), nullptr);
  DeviceScanState* s = nullptr;
  auto* m = test::ScanWith<RefsScanModule>(disk.device(), MakeRefsScanModule, s, test::kOverlappedScan);
  ASSERT_NE(m, nullptr);
  ASSERT_GT(m->NodeCount(), 0);

  // The best candidate is the volume at its start, with its cluster layout.
  ASSERT_GT(m->candidates.Count(), 0);
  // rank turns a place into a candidate number, while items and resultItems are both indexed by
  // that number. Using the place 0 directly would only work when the first candidate created is
  // also the best.
  const int32_t best = m->candidates.rank[0];
  const VoteCandidate& c = m->candidates.items[size_t(best)];
  EXPECT_EQ(c.start, p.offset);
  EXPECT_EQ(c.layout, p.layout);
  EXPECT_GE(c.nodeCount, 3);
  EXPECT_EQ(m->resultItems[best].start, p.offset);
  EXPECT_EQ(m->resultItems[best].page, 0);
  EXPECT_EQ(m->resultItems[best].checks, c.nodeCount);
  char16_t name[32] = {};
  m->FormatItemName(best, name, true, 32);
  // The number in the name is the candidate's number, not its rank. Adding it to the character 0
  // gives the right text for numbers 0 to 9 only.
  EXPECT_EQ(std::u16string(name), u"ReFS " + std::u16string(1, char16_t(u'0' + best)));

  // The record of the found volume finds the candidate back, and its nodes
  // fit it.
  RefsParams record{};
  record.volumeStart = p.offset;
  record.version3 = p.version == 3;
  // Version 1 has no wide bit, so its record gets 4096 here although the volume uses 16 KiB pages.
  // The lookup below must find the candidate all the same, so for version 1 this field must not
  // decide the match.
  record.clusterSize = (p.layout & kRefsInfoWide) ? 65536 : 4096;
  record.volumeSignature = c.signature;
  EXPECT_EQ(m->FindCandidate(record), best);
  int32_t fitting = 0;
  for (const RefsScanNode& n : m->nodes) fitting += RefsScanNodeFits(record, n);
  // The sum covers all nodes, including fitting ones that cast no vote for this candidate. The
  // bound allows one node fewer than the votes.
  EXPECT_GE(fitting, c.nodeCount - 1);
  ScanLinkRecord link;
  ASSERT_TRUE(m->GetResultLink(best, kScanNoKey, 0, false, link));
  EXPECT_EQ(link.table, &m->table);
  int32_t top = 0;
  // A row counts when it has at least one of the two bits, not necessarily both.
  for (int32_t i = 0; i < m->NodeCount(); ++i) top += (m->table.records[i].classWord & 0x208) != 0;
  EXPECT_GE(top, 1);

  // The ReFS module opens the result: the tables are located through the
  // superblock, which survived.
  RefsModule refs;
  RefsParams opened{};
  ASSERT_TRUE(refs.ParamsFromScanResult(*disk.device(), m, false, best, false, &opened));
  EXPECT_EQ(opened.volumeStart, p.offset);
  EXPECT_EQ(opened.version3, p.version == 3);
  // Opening yields the real page size for version 1, 16384, not the 4096 put in the search record.
  // For version 3 both agree.
  EXPECT_EQ(opened.clusterSize, p.version == 3 ? record.clusterSize : 16384u);
  EXPECT_EQ(opened.located, 1);
  EXPECT_EQ(opened.volumeSignature, c.signature);
  // The candidate count is the first number past the end. That and a null module must be refused
  // with false, after the checks of opened are done, since both calls are handed the same output
  // record.
  EXPECT_FALSE(refs.ParamsFromScanResult(*disk.device(), m, false, m->candidates.Count(), false, &opened));
  EXPECT_FALSE(refs.ParamsFromScanResult(*disk.device(), nullptr, false, 0, false, &opened));

  // The same data again: no node added, no vote cast.
  const int32_t nodes = m->NodeCount();
  // c refers to the live candidate, so its count is copied before the block is processed again.
  // Reading c afterwards would compare the count with itself.
  const int32_t votes = c.nodeCount;
  const int64_t at = m->nodes[0].position;
  // Rounds the node's sector down to a multiple of 128, so the 64 KiB block holds the node's
  // start. A node at byte 3640832 is in sector 7111, 7111 / 128 is 55, and the block begins at
  // sector 7040, 71 sectors before the node.
  const int64_t sector = at / 512 / 128 * 128;
  const std::vector<uint8_t> bytes = test::ReadBytes(image);
  std::memcpy(s->run.scanBuffer, bytes.data() + sector * 512, 128 * 512);
  // The block is fed by hand without a device read, so the fill length must be set to the same 64
  // KiB that was copied and that the block announces.
  s->run.bufferFilled = 128 * 512;
  s->run.bufferSkippedTail = 0;
  EXPECT_TRUE(m->ProcessBlock(ScanBufferBlock(*s, 128 * 512, 0, sector, sector)));
  EXPECT_EQ(m->NodeCount(), nodes);
  EXPECT_EQ(m->candidates.items[size_t(best)].nodeCount, votes);
  // Two steps: RefsScanFindIndex returns a slot in the position order, and positionIndex turns
  // that slot into a node number. NodeAt must arrive at the same number.
  EXPECT_EQ(m->NodeAt(at), m->positionIndex[size_t(RefsScanFindIndex(*m, m->NodeCount(), at))]);

  // The ReFS volume's view of the nodes.
  const RefsFoundPageTable* pages = RefsFoundPagesOf(m);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->FoundPageCount(), nodes);
  EXPECT_EQ(pages->FoundPageAt(at), m->NodeAt(at));
  // The lookup is exact: one byte past a node's start finds nothing, even though that byte lies
  // inside the page.
  EXPECT_EQ(pages->FoundPageAt(at + 1), -1);
  for (int32_t n = 0; n < nodes; ++n) {
    const RefsFoundPage f = pages->FoundPage(n);
    EXPECT_EQ(f.position, m->nodes[size_t(n)].position);
    EXPECT_EQ(f.children.size(), m->nodes[size_t(n)].list.size());
    EXPECT_EQ(pages->FoundPageFits(record, n), RefsScanNodeFits(record, m->nodes[size_t(n)]));
  }
  // The node count used as a number is one past the last node. The interface answers with an empty
  // page and with no fit instead of reading beyond the nodes.
  EXPECT_TRUE(pages->FoundPage(nodes).children.empty());
  EXPECT_FALSE(pages->FoundPageFits(record, nodes));
  DeviceScanStateFree(*s);
}

// The three offsets are multiples of 512 but not of 4096, for example 5 MiB + 1536 = 5244416. A
// scan that only looked at cluster-aligned disk positions would miss these pages.
INSTANTIATE_TEST_SUITE_P(Generated, RefsScanDiskTest,
                         ::testing::Values(Placed{1, 4096, (3 << 20) + 7 * 512, 0},
                                           Placed{3, 4096, (5 << 20) + 3 * 512, kRefsInfoV3},
                                           Placed{3, 65536, (1 << 20) + 512, kRefsInfoV3 | kRefsInfoWide}));

// ---- offsets and fitting ---------------------------------------------------

RefsScanNode Node(int64_t position, uint8_t flags, RefsPageKind kind, uint64_t table, uint64_t page,
                  uint32_t signature = 0) {
  // Sequence, level, schema and the page list keep their defaults; a test that depends on them
  // sets them itself.
  RefsScanNode n;
  n.position = position;
  n.d.flags = flags;
  n.d.kind = kind;
  n.d.tableId = table;
  n.d.pageCluster = page;
  n.d.volumeSignature = signature;
  return n;
}

TEST(RefsScanNodeTest, OffsetsByLayout) {
  constexpr uint8_t kV3 = kRefsInfoV3, kWide = kRefsInfoV3 | kRefsInfoWide;
  // Version 1 multiplies the page number by 16 KiB. In version 3 directory numbers count directly
  // up to 65535 with 4 KiB clusters and up to 4095 with 64 KiB clusters, which is 256 MiB in both.
  // The next number gives no offset, yet some higher ones, such as 0x14000 and 0x1400, do. System
  // tables, checkpoints and superblocks are accepted above the limit.
  struct Case {
    uint8_t flags;
    RefsPageKind kind;
    uint64_t table;
    uint64_t page;
    int64_t offset;  // -1: no vote
  } cases[] = {
      {0, RefsPageKind::Directory, 0x600, 50, 50 * 16384},
      {0, RefsPageKind::Directory, 0x600, 1 << 20, int64_t(1) << 34},
      {kV3, RefsPageKind::Directory, 0x600, 65535, 65535 * 4096},
      {kV3, RefsPageKind::Directory, 0x600, 65536, -1},
      {kV3, RefsPageKind::Directory, 0x600, 0x14000, 0x14000 * 4096},
      {kV3, RefsPageKind::SystemTable, 11, 0x20000, 0x20000 * 4096},
      {kV3, RefsPageKind::Checkpoint, 0, 0x20000, 0x20000 * 4096},
      {kWide, RefsPageKind::Directory, 0x600, 4095, 4095 * 65536},
      {kWide, RefsPageKind::Directory, 0x600, 4096, -1},
      {kWide, RefsPageKind::Directory, 0x600, 0x1400, int64_t(0x1400) * 65536},
      {kWide, RefsPageKind::SystemTable, 34, 0x2000, int64_t(0x2000) * 65536},
      {kWide, RefsPageKind::Superblock, 0, 0x2000, int64_t(0x2000) * 65536},
  };
  for (const Case& c : cases) {
    int64_t offset = -1;
    const bool valid = RefsScanNodeOffset(Node(0, c.flags, c.kind, c.table, c.page).d, offset);
    EXPECT_EQ(valid, c.offset >= 0) << int(c.flags) << " " << c.page;
    // The offset is compared only on success, so its value after a refusal is left open.
    if (valid) {
      EXPECT_EQ(offset, c.offset) << int(c.flags) << " " << c.page;
    }
  }
}

TEST(RefsScanNodeTest, FitsTheVolumeOfItsVersionAndLayout) {
  constexpr int64_t kStart = 1 << 20;
  const RefsScanVolumeKey v3{kStart, true, 65536, 0xABCD};
  const RefsScanVolumeKey v3small{kStart, true, 4096, 0xABCD};
  const RefsScanVolumeKey v1{kStart, false, 16384, 0};
  // Page 9 of 64 KiB at position 5 MiB would imply a start of 5242880 - 589824 = 4653056, not the
  // key's 1 MiB. The node must fit anyway: for version 3 the signature and layout decide here, not
  // the position.
  const RefsScanNode wide = Node(5 << 20, kRefsInfoV3 | kRefsInfoWide, RefsPageKind::Directory, 0x600, 9, 0xABCD);
  const RefsScanNode superblock = Node(kStart + 30 * 4096, kRefsInfoV3, RefsPageKind::Superblock, 0, 30, 0xABCD);
  const RefsScanNode other = Node(5 << 20, kRefsInfoV3 | kRefsInfoWide, RefsPageKind::Directory, 0x600, 9, 0x1234);
  const RefsScanNode page1 = Node(kStart + 50 * 16384, 0, RefsPageKind::Directory, 0x600, 50);
  EXPECT_TRUE(RefsScanNodeFits(v3, wide));
  EXPECT_FALSE(RefsScanNodeFits(v3small, wide));
  EXPECT_TRUE(RefsScanNodeFits(v3, superblock));  // a superblock fits either layout
  EXPECT_TRUE(RefsScanNodeFits(v3small, superblock));
  EXPECT_FALSE(RefsScanNodeFits(v3, other));  // another volume's signature
  EXPECT_FALSE(RefsScanNodeFits(v1, wide));
  EXPECT_TRUE(RefsScanNodeFits(v1, page1));
  // Version 1 pages are tied to their place. Page 50 belongs at 1048576 + 819200 = 1867776, where
  // it is; moving the start by one page puts it at 1884160, so the node no longer fits.
  EXPECT_FALSE(RefsScanNodeFits(RefsScanVolumeKey{kStart + 16384, false, 16384, 0}, page1));
  EXPECT_FALSE(RefsScanNodeFits(v3, page1));
}

// ---- votes and result pages -------------------------------------------------

struct Voting {
  // Must be declared before module, because members are initialised in order of declaration and
  // the maker needs the finished state.
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  RefsScanModule* module = static_cast<RefsScanModule*>(MakeRefsScanModule(*state));
  Voting() { module->InitResults(); }
  // The destructor body runs before the members are destroyed, so the state still exists while its
  // contents are released; the pointer deletes it afterwards.
  ~Voting() { DeviceScanStateFree(*state); }
  // Candidate n (start n MiB) gets votes[n] votes.
  void Cast(const std::vector<int32_t>& votes) {
    // A candidate comes into being with its first vote, so casting in ascending order makes its
    // number equal n. A zero in votes would create none and shift the numbers after it.
    for (size_t n = 0; n < votes.size(); ++n)
      for (int32_t i = 0; i < votes[n]; ++i) module->candidates.Vote(int64_t(n) << 20, kRefsInfoV3, 7, int64_t(n) << 20);
  }
  // -1 means that the candidate has no result entry at all, unlike kScanPageHidden, which marks an
  // entry that exists but is retired.
  int32_t Page(int32_t c) const { return c < module->resultCount ? module->resultItems[c].page : -1; }
};

// Page 0 takes candidates with at least two votes and more than the ninth in rank. In the last row
// the ninth has 2, so counts 9 to 3 go to page 0, both candidates with 2 go to page 1 and the
// single vote goes to page 2. With nine equal counts none exceeds the ninth.
TEST(RefsScanRankTest, ThresholdsPlaceCandidatesOnThePages) {
  struct Case {
    std::vector<int32_t> votes;
    std::vector<int32_t> pages;  // per candidate
  } cases[] = {
      {{3, 3, 2, 1, 1}, {0, 0, 0, 2, 2}},
      {{5, 5, 5, 5, 5, 5, 5, 5, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},  // nine tied: none is among the best eight
      {{9, 8, 7, 6, 5, 4, 3, 2, 2, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 2}},  // tied with the ninth
  };
  for (const Case& c : cases) {
    Voting v;
    v.Cast(c.votes);
    v.module->CalculateResults();
    for (size_t n = 0; n < c.pages.size(); ++n) EXPECT_EQ(v.Page(int32_t(n)), c.pages[n]) << n;
    // Calculating settles the votes cast so far, so no candidate remains marked as changed.
    EXPECT_EQ(v.module->candidates.changedCount, 0);
  }
}

TEST(RefsScanRankTest, RankOrderAndRetiredEntries) {
  Voting v;
  // 1064 candidates with three votes and one with two: the last lies beyond
  // rank 1064 and, numbered above every entry, gets none.
  std::vector<int32_t> votes(1065, 3);
  votes.back() = 2;
  v.Cast(votes);
  v.module->CalculateResults();
  EXPECT_EQ(v.Page(0), 2);
  EXPECT_EQ(v.Page(1063), 2);
  EXPECT_EQ(v.module->resultCount, 1064);
  // It climbs to the top: the 1064 others are now tied with rank 1064 and
  // their entries are retired.
  for (int i = 0; i < 2; ++i) v.module->candidates.Vote(int64_t(1064) << 20, kRefsInfoV3, 7, int64_t(1064) << 20);
  // Only counts above the one at rank index 1064 keep an entry. Before, that count was 2 and the
  // candidates with 3 passed. Now the last candidate has 4 and index 1064 holds a 3, so only the 4
  // passes. Existing entries become hidden rather than removed, which keeps the numbering of
  // results intact.
  v.module->CalculateResults();
  EXPECT_EQ(v.Page(1064), 0);
  EXPECT_EQ(v.Page(0), kScanPageHidden);
  EXPECT_EQ(v.Page(1063), kScanPageHidden);
  const std::vector<int32_t>& rank = v.module->candidates.rank;
  EXPECT_EQ(rank[0], 1064);
  for (size_t i = 1; i < rank.size(); ++i) {
    const VoteCandidate& a = v.module->candidates.items[size_t(rank[i - 1])];
    const VoteCandidate& b = v.module->candidates.items[size_t(rank[i])];
    // Equal counts are ordered by candidate number, which makes the ranking the same on every
    // calculation.
    ASSERT_TRUE(a.nodeCount > b.nodeCount || (a.nodeCount == b.nodeCount && rank[i - 1] < rank[i])) << i;
  }
}

TEST(RefsScanRankTest, ASuperblockVotesForBothLayouts) {
  Voting v;
  const RefsScanNode sb = Node(0x1000000, kRefsInfoV3, RefsPageKind::Superblock, 0, 30, 0x55);
  EXPECT_GE(v.module->AddNode(sb.position, sb.d, nullptr, 0), 0);
  // Without the wide bit the superblock's cluster size is open, so page 30 implies two starts:
  // 16777216 - 122880 with 4 KiB clusters and 16777216 - 1966080 with 64 KiB clusters. They become
  // candidates 0 and 1.
  EXPECT_EQ(v.module->candidates.Find(0x1000000 - 30 * 4096, kRefsInfoV3, 0x55), 0);
  EXPECT_EQ(v.module->candidates.Find(0x1000000 - 30 * 65536, kRefsInfoV3 | kRefsInfoWide, 0x55), 1);
  // The same position again: no second vote; the page list it lacked is taken.
  const uint64_t pages[] = {1, 2, 3};
  EXPECT_EQ(v.module->AddNode(sb.position, sb.d, pages, 3), 0);
  EXPECT_EQ(v.module->candidates.items[0].nodeCount, 1);
  EXPECT_EQ(v.module->nodes[0].list.size(), 3u);
  // A version-3 node without a usable offset is kept but does not vote.
  const RefsScanNode far = Node(0x2000000, kRefsInfoV3, RefsPageKind::Directory, 0x600, 70000, 0x55);
  EXPECT_EQ(v.module->AddNode(far.position, far.d, nullptr, 0), 1);
  EXPECT_EQ(v.module->candidates.Count(), 2);
}

// ---- the "[refsscan]" section ----------------------------------------------

TEST(RefsScanLogTest, TheSectionRoundTripsInEveryLogForm) {
  test::TempFolder folder;
  std::vector<uint8_t> volume = Generate(folder, 3, 4096, "basic");
  if (volume.empty()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  const auto image = test::PlaceVolume(folder, volume, 3 << 20, 8 << 20);
  test::ScanDisk disk(image, folder);
  DeviceScanState* s = nullptr;
  auto* m = test::ScanWith<RefsScanModule>(disk.device(), MakeRefsScanModule, s, test::kOverlappedScan);
  ASSERT_NE(m, nullptr);
  // A node with more pages than a line holds, and odd field values.
  RefsScanNode odd = Node(int64_t(1) << 40, kRefsInfoV3 | kRefsInfoWide | kRefsInfoRoot, RefsPageKind::Other,
                          0xFFFFFFFF12345678ull, 0x1400, 0x80000001u);
  // As a signed 64-bit log field this is -1, and the table number above is negative too. Both must
  // come back with all their bits.
  odd.d.sequence = ~uint64_t(0);
  odd.d.level = 3;
  odd.d.schema = 0x130;
  std::vector<uint64_t> pages(300);
  // The step is larger than 32 bits, so a list value cut to 32 bits on the way through the log
  // would show up.
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = 0x123456789ull * i;
  m->AddNode(odd.position, odd.d, pages.data(), uint32_t(pages.size()));
  for (const int level : {0, 1, 2}) {
    // The override lives until the end of the loop turn and so covers both the saving and the
    // loading at this level.
    ScanLogCompatOverride compat(level);
    RefsScanModule* loaded = nullptr;
    auto state = test::SaveAndLoadSection(*m, u"T:\\refs.log", MakeRefsScanModule, loaded);
    ASSERT_EQ(loaded->NodeCount(), m->NodeCount()) << level;
    for (int32_t n = 0; n < m->NodeCount(); ++n) {
      const RefsScanNode& a = m->nodes[size_t(n)];
      const RefsScanNode& b = loaded->nodes[size_t(n)];
      EXPECT_EQ(a.position, b.position);
      EXPECT_EQ(a.d.tableId, b.d.tableId);
      EXPECT_EQ(a.d.sequence, b.d.sequence);
      EXPECT_EQ(a.d.pageCluster, b.d.pageCluster);
      EXPECT_EQ(a.d.volumeSignature, b.d.volumeSignature);
      EXPECT_EQ(a.d.schema, b.d.schema);
      EXPECT_EQ(a.d.flags, b.d.flags);
      EXPECT_EQ(a.d.level, b.d.level);
      EXPECT_EQ(a.d.kind, b.d.kind);
      EXPECT_EQ(a.list, b.list) << n;
    }
    EXPECT_EQ(loaded->positionIndex, m->positionIndex);
    // The votes are cast again from the nodes.
    ASSERT_EQ(loaded->candidates.Count(), m->candidates.Count());
    for (int32_t c = 0; c < m->candidates.Count(); ++c) {
      EXPECT_EQ(loaded->candidates.items[size_t(c)].start, m->candidates.items[size_t(c)].start);
      EXPECT_EQ(loaded->candidates.items[size_t(c)].nodeCount, m->candidates.items[size_t(c)].nodeCount);
    }
    EXPECT_EQ(loaded->FoundCount(), m->FoundCount());
    DeviceScanStateFree(*state);
  }
  DeviceScanStateFree(*s);
}

TEST(RefsScanLogTest, OddSectionsLoad) {
  // A position listed twice is one node with one vote.
  WrittenLog nodes;
  // The first two records are identical and the third differs in position, page number and its
  // last field. Both positions imply the same start: 65536 - 30 * 4096 and 69632 - 31 * 4096 are
  // both -57344. A start before the disk is still a valid candidate here.
  const ScanLogRecordSource source = [](int64_t* v, int32_t i, int32_t) {
    const int64_t fields[3][7] = {{65536, 30, 0, 5, 7, 0, 256}, {65536, 30, 0, 5, 7, 0, 256},
                                  {69632, 31, 0, 5, 7, 0, 257}};
    std::copy(std::begin(fields[i]), std::end(fields[i]), v);
    return true;
  };
  ASSERT_TRUE(ScanLogWriteRecords(nodes.Out(), "nodes=", nullptr, source, 7, false, 3, nullptr));
  test::LoadedSection<RefsScanModule> twice("[refsscan]\r\n" + nodes.text, MakeRefsScanModule);
  ASSERT_TRUE(twice.found);
  ASSERT_EQ(twice.module->NodeCount(), 2);
  EXPECT_EQ(twice.module->nodes[1].position, 69632);
  const int32_t c = twice.module->candidates.Find(65536 - 30 * 4096, kRefsInfoV3, 7);
  ASSERT_GE(c, 0);
  // A second vote from the repeated record would make this 3.
  EXPECT_EQ(twice.module->candidates.items[size_t(c)].nodeCount, 2);  // the superblock and the checkpoint
  // A negative count leaves the module empty; a missing section is refused.
  test::LoadedSection<RefsScanModule> negative("[refsscan]\r\nnodes=-1,1:2:3:4:5:6:7\r\n", MakeRefsScanModule);
  EXPECT_TRUE(negative.found);
  EXPECT_EQ(negative.module->NodeCount(), 0);
  test::LoadedSection<RefsScanModule> none("[other]\r\nnodes=1,1:2:3:4:5:6:7\r\n", MakeRefsScanModule);
  EXPECT_FALSE(none.found);
}

TEST(RefsScanLogTest, PageListsKeepTheFirst2048) {
  // A log whose node lists one page more than a node keeps.
  WrittenLog nodes, lists;
  const ScanLogRecordSource node = [](int64_t* v, int32_t, int32_t) {
    const int64_t fields[] = {1 << 20, 64, 0x600, 5, 0, 0, 4};
    std::copy(std::begin(fields), std::end(fields), v);
    return true;
  };
  // The source is asked with a negative sub for the length of the list, 2049, and then with sub
  // from 0 for its entries. These get the values 1 to 2049, so the last value kept tells where the
  // list was cut.
  const ScanLogRecordSource pages = [](int64_t* v, int32_t, int32_t sub) {
    v[sub < 0 ? 0 : 1] = sub < 0 ? 2049 : sub + 1;
    return true;
  };
  ASSERT_TRUE(ScanLogWriteRecords(nodes.Out(), "nodes=", nullptr, node, 7, false, 1, nullptr));
  ASSERT_TRUE(ScanLogWriteRecords(lists.Out(), "nodepages=", nullptr, pages, 1, true, 1, nullptr));
  test::LoadedSection<RefsScanModule> loaded("[refsscan]\r\n" + nodes.text + lists.text, MakeRefsScanModule);
  ASSERT_EQ(loaded.module->NodeCount(), 1);
  ASSERT_EQ(loaded.module->nodes[0].list.size(), 2048u);
  EXPECT_EQ(loaded.module->nodes[0].list.back(), 2048u);
  // The found count adds the listed pages to the nodes: 2048 pages and one node.
  EXPECT_EQ(loaded.module->FoundCount(), 2048 + 1);
  // A damaged log repeating one record 2^31 - 1 times on line after line
  // reads no more records than its nodes can keep.
  std::string repeated;
  // The repeat count is hexadecimal, 2147483647 per line, so 100 lines ask for over 214 billion
  // entries of page 7 for node 0. Loading must stop at the node's limit and not expand the repeats
  // first.
  for (int line = 0; line < 100; ++line) repeated += "nodepages=\";0:7*7fffffff\r\n";
  test::LoadedSection<RefsScanModule> flood("[refsscan]\r\n" + nodes.text + repeated, MakeRefsScanModule);
  ASSERT_EQ(flood.module->NodeCount(), 1);
  ASSERT_EQ(flood.module->nodes[0].list.size(), 2048u);
  EXPECT_EQ(flood.module->nodes[0].list.front(), 7u);
  // A page found with more children than the buffer holds keeps as many.
  Voting v;
  std::vector<uint64_t> more(3000, 9);
  const RefsScanNode n = Node(1 << 20, 0, RefsPageKind::Directory, 0x600, 64);
  EXPECT_EQ(v.module->AddNode(n.position, n.d, more.data(), 3000), 0);
  EXPECT_EQ(v.module->nodes[0].list.size(), 2048u);
}

TEST(RefsScanModuleTest, MakerSectionAndStatus) {
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<RefsScanModule*>(MakeRefsScanModule(*s));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, kRefsScanKind);
  EXPECT_EQ(m->fsType, 6);
  EXPECT_EQ(m->sectionVersion, 0x10001u);
  // A state takes one ReFS scanner; a second request gets null.
  EXPECT_EQ(MakeRefsScanModule(*s), nullptr);
  // The header must match exactly, including the closing bracket and the lower case.
  EXPECT_TRUE(IsRefsScanSection("[refsscan]"));
  EXPECT_FALSE(IsRefsScanSection("[refsscan"));
  EXPECT_FALSE(IsRefsScanSection("[REFSSCAN]"));
  char16_t text[32];
  // Item -1 asks for the scanner's total; item 0 has no result yet and gives an empty text.
  m->FormatProgress(-1, 0, text, 32);
  EXPECT_EQ(std::u16string(text), u"ReFS:0");
  m->FormatProgress(0, 0, text, 32);
  EXPECT_EQ(std::u16string(text), u"");
  m->GetName(text, 32);
  EXPECT_EQ(std::u16string(text), u"ReFS");
  // Short blocks examine nothing; the idle call calculates and never starts
  // a pass.
  m->active = true;
  // 511 bytes are one short of the smallest position the scanner examines, so even an active
  // module reports nothing done.
  EXPECT_FALSE(m->ProcessBlock(ScanBufferBlock(*s, 511, 0, 0, 0)));
  EXPECT_FALSE(m->ProcessBlock(ScanBlock::Between()));
  EXPECT_FALSE(m->HandleCommand(0, kCmdScanRecalcRequest, true));
  EXPECT_FALSE(m->HandleCommand(0, kCmdScanRecalcFsVolumes, true));
  EXPECT_FALSE(m->HandleCommand(0, kCmdOk, true));
  DeviceScanStateFree(*s);
}

}  // namespace
}  // namespace zova
