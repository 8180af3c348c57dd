// The "[raidscan]" section: written and read back, the older line form,
// and logs whose numbers ask for more than any table holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "scan/raid_calc_test_support.h"
#include "scan/scan_log_codec.h"

namespace zova {
namespace {

using test::Layout;
using test::RaidSpec;

// Every test here calls Scan first; Save and Load then work on the module of that same rig_, so a
// section is loaded over a finished scan and not into a fresh module.
class RaidScanSection : public ::testing::Test {
 protected:
  void Scan(bool fixed) {
    RaidSpec spec;
    spec.layout = Layout::Raid0;
    spec.members = 3;
    spec.stripe = 32;
    RaidCalcParamsDefaults(params_, 3, 512);
    params_.levelMask = kRaidCalcLevel0;
    params_.minStripe = 8192;
    params_.maxStripe = 32768;
    params_.offsetStep = 0;
    params_.fixedOrder = fixed;
    params_.order = {2, 0, 1};
    // The text length follows from the parameters set above, so params_ must be filled in before
    // this line.
    const size_t bytes = size_t(RaidCalcViewStripe(3, 512, params_, DevSettings().readAheadBytes)) * 512 * 3;
    rig_.Build(test::DriftingText(bytes, 23), spec, {1, 2, 0});
    ASSERT_TRUE(rig_.Run(params_));
  }

  std::string Save() {
    const int handle = DosCreateWide(u"T:\\raidscan.log", 0);
    EXPECT_NE(handle, kDosNoHandle);
    EXPECT_TRUE(rig_.module()->SaveSection(uint16_t(handle)));
    DosCloseHandle(uint16_t(handle));
    std::ifstream in(rig_.folder().path() / "raidscan.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool Load(std::string text) {
    TextReader reader;
    std::vector<char> line(16385, 0);
    EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 16384, int64_t(text.size()), text.data()));
    EXPECT_TRUE(TextReaderFindSection(&reader, "[raidscan]", line.data()));
    DeviceScanState& state = *DeviceScanStateOf(*rig_.device());
    state.logReader = &reader;
    const bool ok = rig_.module()->LoadSection(line.data(), 0);
    // The reader is a local of this call, so the device state must not keep its address.
    state.logReader = nullptr;
    TextReaderClose(&reader);
    return ok;
  }

  // Returns the whole line that starts with key, without its line end, or an empty string if there
  // is none. The leading \r\n ties the match to a line start, so "offset=" cannot match in the
  // middle of a line.
  static std::string Key(const std::string& text, const std::string& key) {
    const size_t at = text.find("\r\n" + key);
    if (at == std::string::npos) return {};
    return text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
  }

  test::CalcRig rig_;
  RaidCalcParams params_;
};

TEST_F(RaidScanSection, ReadBackReproducesTheSection) {
  Scan(true);
  params_.lbaOffset = 0;
  const std::string saved = Save();
  EXPECT_EQ(Key(saved, "params="), "params=3:0x1:8192:32768:1:1:0:0x3:4096");
  EXPECT_EQ(Key(saved, "offset="), "offset=0x0");
  EXPECT_EQ(Key(saved, "devfixorder="), "devfixorder=2,0,1");
  const RaidCalcSpace& s = rig_.module()->calc.space;
  // A copy, since s refers to the live module that Load and Prepare work on.
  const std::vector<RaidCalcConfig> before = s.configs;
  const int64_t decided = s.decided;
  EXPECT_GT(decided, 0);
  ASSERT_TRUE(Load(saved));
  EXPECT_TRUE(*rig_.device()->raidSet.calcParams == params_);
  // Load only leaves the records pending; Prepare merges them, so the counters are compared after
  // it.
  ASSERT_TRUE(rig_.module()->Prepare());
  ASSERT_EQ(s.configs.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(s.configs[i].hits, before[i].hits) << i;
    EXPECT_EQ(s.configs[i].distanceSum, before[i].distanceSum) << i;
    EXPECT_EQ(s.configs[i].comparisons, before[i].comparisons) << i;
  }
  EXPECT_EQ(s.decided, decided);
  EXPECT_TRUE(rig_.module()->calc.statisticsMode);
  // A second save must match byte for byte, which also covers fields of the section not compared
  // above.
  EXPECT_EQ(Save(), saved);
}

// The oldest form writes conf lines as well; the configs list, which comes
// last, is what the next preparation merges.
TEST_F(RaidScanSection, CompatibleFormKeepsTheConfigsList) {
  Scan(false);
  std::string saved;
  {
    // The override lasts for this block only, so the text is written in the older form but read
    // back without it.
    ScanLogCompatOverride compat(2);
    saved = Save();
  }
  EXPECT_NE(saved.find("\r\nconf[0]="), std::string::npos);
  ASSERT_TRUE(Load(saved));
  ASSERT_TRUE(rig_.module()->pending);
  EXPECT_FALSE(rig_.module()->pending->confLines);
  EXPECT_EQ(int64_t(rig_.module()->pending->records.size()), rig_.module()->calc.space.axes.t + 3);
}

TEST_F(RaidScanSection, OutOfRangeNumbersAreRefused) {
  Scan(true);
  const std::string bad =
      "[raidscan]\r\n"
      "params=40:0xf4:0:0:0:0:0:0x1:0\r\n"
      "devfixorder=99,-7,1\r\n"
      "conf[2000000000]=3:16:0:1:0:0:0x0:5\r\n"
      "configs=\"2147483647;\r\n"
      "testnum=-5\r\n";
  // Load still returns true: the bad numbers are dropped one by one, and the refusal comes later,
  // from Prepare.
  ASSERT_TRUE(Load(bad));
  const RaidCalcParams& p = *rig_.device()->raidSet.calcParams;
  EXPECT_EQ(p.disks, 40);
  // 99 and -7 name no disk among 0 to 39 and become -1; 1 is kept.
  EXPECT_EQ(p.order[0], -1);
  EXPECT_EQ(p.order[1], -1);
  EXPECT_EQ(p.order[2], 1);
  // Neither the conf index of 2000000000 nor the configs count of 2147483647 leaves records to
  // merge.
  EXPECT_FALSE(rig_.module()->pending);
  // Settled, six disks of three members with one member named: refused.
  EXPECT_FALSE(rig_.module()->Prepare());
  // A block then stops the scan instead of being scored.
  DeviceScanState& state = *DeviceScanStateOf(*rig_.device());
  state.run.runState = ScanRunState::kRunning;
  state.run.bufferFilled = 4096;
  EXPECT_FALSE(rig_.module()->ProcessBlock(ScanBufferBlock(state, 4096, 0, 0, 0)));
  EXPECT_EQ(state.run.runState, ScanRunState::kStopPending);
}

// The name must match in case, but text may follow it.
TEST(RaidScanModule, SectionLineAndNames) {
  EXPECT_TRUE(IsRaidScanSection("[raidscan]"));
  EXPECT_TRUE(IsRaidScanSection("[raidscan] trailing"));
  EXPECT_FALSE(IsRaidScanSection("[RAIDSCAN]"));
  EXPECT_FALSE(IsRaidScanSection("[raid]"));
}

}  // namespace
}  // namespace zova
