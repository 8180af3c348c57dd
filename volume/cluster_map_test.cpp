#include "volume/cluster_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volume/cluster_map_dump.h"
#include "volume/cluster_map_report.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/vfs_test_support.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

class ClusterMapTest : public ::testing::Test {
 protected:
  ClusterMapTest() : view(VfsTreeSource{nullptr, nullptr, test::kStandInFs, nullptr}, 0) {
    test::MakeFixedNodes(view);
    view.clusterSize = 4096;
    view.clusterAreaStart = 1048576;
    view.clusterMap = IntervalList::Create();
  }
  // The report's lines over intervals {start, count} (owner 1 each).
  std::vector<std::string> Lines(const std::vector<std::pair<int64_t, int64_t>>& intervals,
                                 ClusterReportOptions options = {}, std::vector<ByteRange> ranges = {}) {
    view.clusterMap = IntervalList::Create();
    for (const auto& [start, count] : intervals) view.clusterMap->IntervalListInsert(start, count, 1);
    view.mapBuilt = 1;
    std::vector<std::string> lines;
    ClusterReportWrite(view, options, ranges, [&](std::string_view line) {
      lines.emplace_back(line);
      return true;
    });
    return lines;
  }
  FsView view;
};

using Text = std::vector<std::string>;

TEST_F(ClusterMapTest, RunsBecomeClustersOfTheClusterArea) {
  struct Case {
    int64_t firstCluster;
    int64_t position;  // bytes from the device start
    int64_t length;
    bool entered;
    int64_t start;
    int64_t count;
  };
  const int64_t area = 1048576;
  const Case cases[] = {
      {2, area, 4096, true, 2, 1},                  // FAT: the first cluster is 2
      {0, area + 3 * 4096, 4097, true, 3, 2},       // a partial last cluster counts
      {0, area - 4096, 3 * 4096, true, 0, 2},       // cut at the area start
      {0, area - 4096, 4096, false, 0, 0},          // ends at the area start
      {0, area + 4096 + 512, 4096, true, 1, 2},     // starts inside a cluster: every cluster it touches
      {0, area + 4096 + 512, 512, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position - area);
    view.firstCluster = c.firstCluster;
    auto map = IntervalList::Create();
    ASSERT_EQ(ClusterMapEnterRun(view, *map, c.position, c.length, 7), c.entered);
    ASSERT_EQ(map->Count(), c.entered ? 1 : 0);
    if (!c.entered) continue;
    int64_t count = 0;
    EXPECT_EQ(map->IntervalListGet(0, &count, nullptr), c.start);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(ClusterMapTest, ReportMergesTouchingIntervalsUnlessPathsAreAsked) {
  EXPECT_EQ(Lines({{10, 5}, {15, 3}}), (Text{"10 8"}));
  EXPECT_EQ(Lines({{10, 5}, {16, 3}}), (Text{"10 5", "16 3"}));
  EXPECT_EQ(Lines({{16, 3}, {10, 8}, {30, 1}}), (Text{"10 9", "30 1"})) << "in start order, overlaps merged";
  ClusterReportOptions bytes;
  bytes.inBytes = true;
  EXPECT_EQ(Lines({{10, 2}}, bytes), (Text{"1089536 8192"}));
  view.firstCluster = 2;
  EXPECT_EQ(Lines({{2, 1}}, bytes), (Text{"1048576 4096"}));
  ClusterReportOptions paths;
  paths.paths = true;
  EXPECT_EQ(Lines({{10, 5}, {15, 3}}, paths), (Text{"10 5", ";", "15 3", ";"})) << "an unknown owner: empty path";
}

TEST_F(ClusterMapTest, SectorRangesSelectTheIntervals) {
  const int64_t area = 1048576;
  const std::vector<std::pair<int64_t, int64_t>> map = {{0, 2}, {4, 2}, {10, 5}, {20, 1}};
  auto bytes = [&](int64_t cluster) { return area + cluster * 4096; };
  // Clusters [4, 11): the interval at 4 and the one at 10 that reaches in.
  EXPECT_EQ(Lines(map, {}, {{bytes(4), bytes(11)}}), (Text{"4 2", "10 5"}));
  // A range starting in the free stretch 6..9 still lists what starts inside it.
  EXPECT_EQ(Lines(map, {}, {{bytes(7), bytes(12)}}), (Text{"10 5"}));
  // Before the cluster area: skipped; starting before it: from cluster 0.
  EXPECT_EQ(Lines(map, {}, {{0, area}}), Text{});
  EXPECT_EQ(Lines(map, {}, {{0, bytes(1)}}), (Text{"0 2"}));
  EXPECT_EQ(Lines(map, {}, {{bytes(0), bytes(1)}, {bytes(20), bytes(21)}}), (Text{"0 2", "20 1"}));
}

TEST_F(ClusterMapTest, ReportStopsAtAFailedWrite) {
  view.clusterMap->IntervalListInsert(10, 5, 1);
  view.clusterMap->IntervalListInsert(20, 5, 1);
  view.mapBuilt = 1;
  int calls = 0;
  const ClusterReportResult r = ClusterReportWrite(view, {}, {}, [&](std::string_view) { return ++calls < 1; });
  EXPECT_TRUE(r.writeFailed);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.lines, 0);
}

TEST_F(ClusterMapTest, AReportWithoutAMapAsksForTheMapFirst) {
  test::RecordingViews views;
  FsViewClusterListReport(view, nullptr);
  ASSERT_EQ(views.posted.size(), 1u);
  EXPECT_EQ(views.posted[0].command, kCmdBuildClusterMap);
  EXPECT_EQ(views.posted[0].info, kCmdClusterMapReport);
  views.posted.clear();
  view.mapBuilt = 1;
  FsViewClusterListReport(view, nullptr);
  EXPECT_EQ(views.posted.size(), 1u) << "a built but empty map counts as none";
}

TEST_F(ClusterMapTest, PathsCannotForgeLines) {
  const std::u16string forged = u"docs\\a\r\n10 5\nb.txt";
  EXPECT_EQ(ClusterReportPathText(forged.c_str(), int32_t(forged.size())), "docs\\a\\x0D\\x0A10 5\\x0Ab.txt");
  const std::u16string name = u"Ünïcödé файл 日本.txt";
  EXPECT_EQ(ClusterReportPathText(name.c_str(), int32_t(name.size())), "Ünïcödé файл 日本.txt");
  const std::u16string longName(400, u'日');
  const std::string cut = ClusterReportPathText(longName.c_str(), int32_t(longName.size()));
  EXPECT_EQ(cut.size(), 768u) << "256 characters of three bytes";
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST(ExtentRanges, AddedRangesStaySortedAndDisjoint) {
  struct Case {
    const char* what;
    std::vector<ByteRange> before;
    ByteRange added;
    std::vector<ByteRange> after;
  };
  const Case cases[] = {
      {"into an empty list", {}, {10, 20}, {{10, 20}}},
      {"touching the one before extends it", {{10, 20}}, {20, 30}, {{10, 30}}},
      {"overlapping the one before extends it", {{10, 20}}, {15, 25}, {{10, 25}}},
      {"reaching into the next is cut", {{30, 40}}, {10, 35}, {{10, 30}, {30, 40}}},
      {"extending the one before up to the next", {{10, 20}, {30, 40}}, {15, 50}, {{10, 30}, {30, 40}}},
      {"the start of a kept range is dropped", {{10, 20}}, {10, 50}, {{10, 20}}},
      {"an empty range adds nothing", {{10, 20}}, {5, 5}, {{10, 20}}},
      {"a gap keeps them apart", {{10, 20}}, {21, 22}, {{10, 20}, {21, 22}}},
  };
  for (const Case& c : cases) {
    std::vector<ByteRange> ranges = c.before;
    ExtentRangesAdd(ranges, c.added);
    EXPECT_EQ(ranges, c.after) << c.what;
  }
}

}  // namespace
}  // namespace zova
