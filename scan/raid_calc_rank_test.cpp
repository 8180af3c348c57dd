// The ranking of configurations onto the three result pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "scan/raid_calc_rank.h"
#include "scan/raid_scan_module.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

// A module without a device whose space holds the given ratios in one group.
class Ranking : public ::testing::Test {
 protected:
  Ranking() : state_(DeviceScanStateCreate(nullptr)) {
    module_ = static_cast<RaidScanModule*>(MakeRaidScanModule(*state_));
    module_->InitResults();
  }
  ~Ranking() override {
    DeviceScanStateFree(*state_);
    delete state_;
  }

  void Space(const std::vector<RaidCalcConfig>& configs, bool separate = false) {
    RaidCalcSpace& s = module_->calc.space;
    s.axes.t = int64_t(configs.size());
    s.axes.ns = 1;
    s.axes.nt = 1;
    s.axes.nd = 1;
    s.axes.no = int64_t(configs.size());
    s.axes.s0 = 4096;
    s.groups = 1;
    s.separate = separate;
    s.sampleSize = 4096;
    s.configs = configs;
    RaidCalcConfig undefined;
    undefined.flags = kRaidConfigUndefined;
    undefined.typeIndex = -1;
    s.configs.push_back(undefined);
    s.results.clear();
    RaidCalcListUndefined(s);
    s.prepared = true;
    module_->calc.groups.assign(1, {});
    module_->calc.resultsChanged = true;
  }

  static RaidCalcConfig Ratio(int64_t sum, int64_t count, int32_t order) {
    RaidCalcConfig c;
    c.distanceSum = sum;
    c.comparisons = count;
    c.orderIndex = order;
    return c;
  }

  // The page of the configuration at table index, -1 when it is not listed.
  int32_t PageOf(int32_t index) {
    const RaidCalcSpace& s = module_->calc.space;
    for (size_t i = 0; i < s.results.size(); ++i)
      if (s.results[i] == index) return module_->resultItems[i].page;
    return -1;
  }

  DeviceScanState* state_;
  RaidScanModule* module_ = nullptr;
};

TEST_F(Ranking, ClearWinnerAloneOnTheMainPage) {
  Space({Ratio(100, 10, 0), Ratio(200, 10, 1)});
  module_->CalculateResults();
  EXPECT_EQ(PageOf(0), 0);
  EXPECT_EQ(PageOf(1), 1);
  EXPECT_EQ(module_->resultItems[1].quality[0], 1000);  // listed after the undefined record
  // The undefined record: page 2 with the item flag, no offset.
  EXPECT_EQ(module_->resultItems[0].page, 2);
  EXPECT_EQ(module_->resultItems[0].flag & 1, 1);
  EXPECT_EQ(module_->resultItems[0].start, -1);
}

TEST_F(Ranking, CloseRatiosShareTheMainPage) {
  Space({Ratio(100, 10, 0), Ratio(101, 10, 1), Ratio(102, 10, 2), Ratio(300, 10, 3)});
  module_->CalculateResults();
  EXPECT_EQ(PageOf(0), 0);
  EXPECT_EQ(PageOf(1), 0);
  EXPECT_EQ(PageOf(2), 0);
  EXPECT_EQ(PageOf(3), 1);
}

TEST_F(Ranking, FewComparisonsStayOffTheMainPage) {
  Space({Ratio(50, 5, 0), Ratio(400, 10, 1)});
  module_->CalculateResults();
  EXPECT_EQ(PageOf(0), 1);
}

// A low average over a few borders is weaker evidence than a slightly
// higher one over many: among layouts that average what chance gives, the
// well-evidenced one gets the full quality, the lucky one less.
TEST_F(Ranking, QualityWeighsTheEvidence) {
  std::vector<RaidCalcConfig> configs = {Ratio(500, 10, 0), Ratio(60000, 1000, 1)};
  for (int32_t order = 2; order < 8; ++order) configs.push_back(Ratio(100000, 1000, order));
  Space(configs);
  module_->CalculateResults();
  EXPECT_EQ(PageOf(0), 0);
  EXPECT_EQ(PageOf(1), 0);
  const std::vector<int32_t>& results = module_->calc.space.results;
  auto quality = [&](int32_t index) {
    const size_t at = size_t(std::find(results.begin(), results.end(), index) - results.begin());
    return module_->resultItems[at].quality[0];
  };
  EXPECT_EQ(quality(1), 1000);
  EXPECT_LT(quality(0), 1000);
}

TEST_F(Ranking, CountModeSlotsAndRepeatedCalculation) {
  std::vector<RaidCalcConfig> configs = {Ratio(0, 0, 0), Ratio(0, 0, 1), Ratio(0, 0, 2), Ratio(0, 0, 3)};
  const int64_t hits[] = {10, 10, 9, 3};
  for (size_t i = 0; i < 4; ++i) configs[i].hits = hits[i];
  Space(configs);
  RaidCalcSpace& s = module_->calc.space;
  module_->calc.statisticsMode = false;
  // Nothing decided yet: page 2, quality 0.
  for (int32_t i = 0; i < 4; ++i) {
    s.configs[size_t(i)].flags |= kRaidConfigListed;
    s.results.push_back(i);
  }
  module_->CalculateResults();
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(PageOf(i), 2);
    EXPECT_EQ(module_->resultItems[size_t(i) + 1].quality[0], 0);
  }
  s.decided = 40;
  for (int round = 0; round < 3; ++round) {
    module_->calc.resultsChanged = true;
    module_->CalculateResults();
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(PageOf(i), 0) << i;
  }
  EXPECT_EQ(module_->resultItems[1].quality[0], 250);
}

// Column 8: the type's short name, the member of every RAID position, the
// delay and, in the detailed view, the average distance.
TEST_F(Ranking, OrderColumnNamesTheLayout) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 3, 512);
  p.levelMask = 0x80;  // RAID-5 forward
  p.minStripe = p.maxStripe = 8192;
  p.maxDelay = 2;
  p.offsetStep = 0;
  RaidCalcSpace& s = module_->calc.space;
  bool statistics = true;
  ASSERT_TRUE(RaidCalcPrepare(s, p, 3, 512, 4096, 0x100000, nullptr, statistics));
  ScanResultItem item;
  const RaidCalcItemData data{1, 4, 1, 123};  // order 2, 0, 1
  std::memcpy(item.data.data(), &data, sizeof data);
  char16_t cell[64];
  module_->FormatColumn(item, 8, cell, 64);
  EXPECT_EQ(std::u16string(cell), u"R5f  201");
  const RaidCalcItemData delayed{1, 4, 2, 1234};
  std::memcpy(item.data.data(), &delayed, sizeof delayed);
  state_->results.detailedView = true;
  module_->FormatColumn(item, 8, cell, 64);
  EXPECT_EQ(std::u16string(cell), u"R5f  201 d:2 (1.234)");
  state_->results.detailedView = false;
  // No room for the digits: the order's index instead.
  module_->FormatColumn(item, 8, cell, 8);
  EXPECT_EQ(std::u16string(cell), u"R5f  o:");
  EXPECT_EQ(module_->FormatColumn(item, 7, cell, 64), 0);
  const RaidCalcItemData undefined{0, 0, 0, 0};
  std::memcpy(item.data.data(), &undefined, sizeof undefined);
  EXPECT_EQ(module_->FormatColumn(item, 8, cell, 64), 0);
}

// Samples above 4 KiB: sums near 2^40 with counts near 2^23 would wrap a
// 64-bit product.
TEST(RaidCalcRatio, WideProductsKeepTheOrder) {
  const int64_t count = (int64_t(1) << 23) - 1;
  const RaidCalcRatio low{int64_t(1) << 40, count};
  const RaidCalcRatio high{(int64_t(1) << 40) + (int64_t(1) << 30), count};
  EXPECT_TRUE(RaidCalcRatioAbove(high, low));
  EXPECT_FALSE(RaidCalcRatioAbove(low, high));
  EXPECT_EQ(RaidCalcQualityPermille(low, low), 1000);
  EXPECT_LT(RaidCalcQualityPermille(high, low), 1000);
  EXPECT_GT(RaidCalcQualityPermille(high, low), 990);
  EXPECT_EQ(RaidCalcQualityPermille({0, 10}, low), 1000);
  EXPECT_EQ(RaidCalcQualityPermille({5, 0}, low), 0);
}

TEST(RaidCalcTopList, TiesAndCapacity) {
  RaidCalcSpace s;
  for (int i = 0; i < 6; ++i) {
    RaidCalcConfig c;
    c.distanceSum = i < 3 ? 10 * (3 - i) : 10;
    c.comparisons = 1;
    s.configs.push_back(c);
  }
  RaidCalcStripeGroup g;
  for (int32_t i = 0; i < 5; ++i) RaidCalcTopListInsert(s, g, i, 3);
  // 30, 20, 10, 10, 10 into three places: 10, 10, 10 kept in arrival order.
  EXPECT_EQ(g.top, (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(g.ties, 0);
  // One more equal to the last only counts as a tie.
  RaidCalcTopListInsert(s, g, 5, 3);
  EXPECT_EQ(g.top, (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(g.ties, 1);
}

}  // namespace
}  // namespace zova
