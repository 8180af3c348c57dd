// The container map rebuilt from container-table pages: which rows are
// good, which pages merge, drop or stay, the shift that wins and the map's
// bounds.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "fs/refs/refs_band_map.h"
#include "fs/refs/refs_test_pages.h"
#include "fs/refs/refs_tree.h"

namespace zova {
namespace {

using namespace refs_test;

// One container row: its id, start cluster and length in clusters.
struct Row {
  uint64_t id = 0;
  uint64_t start = 0;
  uint64_t length = 0;
};

// A container-table leaf of version 3 with these rows.
RefsPage BandPage(const std::vector<Row>& rows, uint64_t cluster = 4) {
  TestPage p;
  p.node.level = 0;
  for (const Row& r : rows) {
    Bytes v(kRefsContainerRowMin, 0);
    StoreLe64(v.data(), r.id);
    StoreLe64(v.data() + kRefsContainerStart1, r.start);
    StoreLe64(v.data() + kRefsContainerLength1, r.length);
    p.node.rows.emplace_back(Key64(r.id), v);
  }
  p.clusters[0] = cluster;
  p.tableId = kRefsTableContainers;
  RefsPage page;
  page.bytes = PageBytes(p);
  int32_t gap = 0;
  RefsPageInit(0, p.pageSize, 4096, gap, page, 0, cluster);
  return page;
}

// Rows base, base + 1, ... of 2^shift clusters each, at start + i * step.
std::vector<Row> Rows(uint64_t base, int32_t count, uint32_t shift, uint64_t start) {
  std::vector<Row> rows;
  for (int32_t i = 0; i < count; ++i)
    rows.push_back({base + uint64_t(i), start + (uint64_t(i) << shift), uint64_t(1) << shift});
  return rows;
}

TEST(RefsBandPagesTest, RowsThatAreBadAndPagesWithTooManyOfThem) {
  struct Case {
    const char* what;
    int32_t badRows;
    bool kept;
  };
  for (const Case c : {Case{"a third bad", 3, true}, Case{"more than a third", 4, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<Row> rows = Rows(10, 9, 8, 0x1000);
    // A start off the container size, and ids below their row.
    for (int32_t i = 0; i < c.badRows; ++i)
      rows[size_t(i)] = i % 2 ? Row{0, 0x1000, 256} : Row{10 + uint64_t(i), 0x1001, 256};
    RefsBandPages bands;
    EXPECT_EQ(bands.Add(BandPage(rows), 0, true), c.kept);
    if (!c.kept) continue;
    const RefsBandPage& r = bands.records().front();
    EXPECT_EQ(r.badRows, 3);
    EXPECT_EQ(r.base, 10u);
    EXPECT_EQ(r.values[0], kRefsUnknownContainer);
    EXPECT_EQ(r.values[8], (0x1000u + (8u << 8)) >> 8);
  }
}

TEST(RefsBandPagesTest, CopiesMergeAndCoveredFoundPagesDrop) {
  RefsBandPages bands;
  EXPECT_TRUE(bands.Add(BandPage(Rows(2, 6, 8, 0x800), 4), 0, true));
  // Found copies identical to the live page: no new record.
  EXPECT_FALSE(bands.Add(BandPage(Rows(2, 6, 8, 0x800), 9), 0, false));
  EXPECT_FALSE(bands.Add(BandPage(Rows(2, 6, 8, 0x800), 10), 0, false));
  ASSERT_EQ(bands.records().size(), 1u);
  EXPECT_EQ(bands.records()[0].duplicates, 2);
  EXPECT_TRUE(bands.records()[0].live);
  // A found page inside the range live pages cover is dropped; one past it
  // is kept.
  EXPECT_FALSE(bands.Add(BandPage(Rows(4, 2, 8, 0x9000), 6), 0, false));
  EXPECT_TRUE(bands.Add(BandPage(Rows(8, 4, 8, 0x9000), 7), 0, false));
  EXPECT_EQ(bands.records().size(), 2u);
  // A copy with a bad row where the record has a value is dropped ...
  std::vector<Row> worse = Rows(8, 4, 8, 0x9000);
  worse[3].start = 0x9001;
  EXPECT_FALSE(bands.Add(BandPage(worse, 3), 0, false));
  // ... and a copy that fills the record's bad row takes its place.
  RefsBandPages filled;
  ASSERT_TRUE(filled.Add(BandPage(worse, 3), 0, false));
  EXPECT_TRUE(filled.Add(BandPage(Rows(8, 4, 8, 0x9000), 7), 0, false));
  ASSERT_EQ(filled.records().size(), 1u);
  EXPECT_EQ(filled.records()[0].badRows, 0);
  EXPECT_EQ(filled.records()[0].cluster, 7u);
}

TEST(RefsBandPagesTest, TheShiftCoveringMostContainersWins) {
  struct Case {
    const char* what;
    int32_t rows8, rows10;
    bool live8, live10;
    uint8_t want;
  };
  const Case cases[] = {
      {"more containers", 5, 4, true, true, 8},
      {"more containers at the larger shift", 3, 4, true, true, 10},
      {"a tie: more live containers", 4, 4, false, true, 10},
      {"a tie of both: the smaller shift", 4, 4, true, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefsBandPages bands;
    ASSERT_TRUE(bands.Add(BandPage(Rows(2, c.rows8, 8, 0x800)), 0, c.live8));
    ASSERT_TRUE(bands.Add(BandPage(Rows(2, c.rows10, 10, 0x10000)), 0, c.live10));
    uint64_t limit = 0;
    EXPECT_EQ(bands.ChooseShift(limit), c.want);
    EXPECT_EQ(limit, 2u + uint64_t(c.want == 8 ? c.rows8 : c.rows10));
  }
}

TEST(RefsBandPagesTest, TheMapIsBoundByTheDeviceAndNeedsTwoEntries) {
  bool outOfMemory = true;
  RefsBandPages one;
  ASSERT_TRUE(one.Add(BandPage({{0, 0x800, 256}}), 0, true));
  uint64_t limit = 0;
  const uint8_t oneShift = one.ChooseShift(limit);
  EXPECT_TRUE(one.BuildMap(oneShift, limit, 1 << 20, outOfMemory).empty());
  EXPECT_FALSE(outOfMemory);
  RefsBandPages bands;
  ASSERT_TRUE(bands.Add(BandPage(Rows(2, 4, 8, 0x800)), 0, true));
  // A damaged page naming containers far past the device.
  ASSERT_TRUE(bands.Add(BandPage(Rows(0x10000000, 4, 8, 0x800), 9), 0, false));
  const uint8_t shift = bands.ChooseShift(limit);
  EXPECT_EQ(limit, 0x10000004u);
  const std::vector<uint32_t> map = bands.BuildMap(shift, limit, 64 << 8, outOfMemory);
  EXPECT_FALSE(outOfMemory);
  ASSERT_EQ(map.size(), 6u);
  EXPECT_EQ(map[0], kRefsUnknownContainer);
  EXPECT_EQ(map[2], 0x800u >> 8);
  EXPECT_EQ(map[5], (0x800u + (3u << 8)) >> 8);
}

TEST(RefsBandPagesTest, LivePagesKeepTheirValuesOverFoundOnes) {
  RefsBandPages bands;
  // An older found copy places containers 2 to 5 elsewhere; the live page
  // for 2 and 3 wins, the found one still gives 4 and 5.
  ASSERT_TRUE(bands.Add(BandPage(Rows(2, 4, 8, 0x4000), 9), 0, false));
  ASSERT_TRUE(bands.Add(BandPage(Rows(2, 2, 8, 0x800), 4), 0, true));
  uint64_t limit = 0;
  bool outOfMemory = false;
  const uint8_t shift = bands.ChooseShift(limit);
  const std::vector<uint32_t> map = bands.BuildMap(shift, limit, 1 << 20, outOfMemory);
  ASSERT_EQ(map.size(), 6u);
  EXPECT_EQ(map[2], 0x800u >> 8);
  EXPECT_EQ(map[3], 0x900u >> 8);
  EXPECT_EQ(map[4], 0x4200u >> 8);
  EXPECT_EQ(map[5], 0x4300u >> 8);
}

}  // namespace
}  // namespace zova
