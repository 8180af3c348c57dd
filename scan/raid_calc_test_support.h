#pragma once
// Test support for the RAID calculation: sources whose byte distribution
// drifts, member images written from them by the test's own generator
// (raid/test_images.h) in a shuffled order, the calculation view over those
// images, and a full scan of it through the full-scan loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "device/device_layer_test_support.h"
#include "device/device_settings.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "host/test_temp_folder.h"
#include "raid/definition.h"
#include "raid/layer.h"
#include "raid/test_images.h"
#include "scan/merged_results.h"
#include "scan/raid_scan_module.h"
#include "scan/scan_disk_test_support.h"

namespace zova::test {

// Text-like bytes: values around a centre that wanders every 256 bytes, so
// that neighbouring pieces look alike and distant ones do not.
inline std::vector<uint8_t> DriftingText(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> step(0, 4), jitter(0, 1);
  std::vector<uint8_t> out(bytes);
  double centre = 96, width = 10;
  for (size_t i = 0; i < bytes; ++i) {
    if (i % 256 == 0) {
      centre = std::clamp(centre + step(rng), 24.0, 232.0);
      width = std::clamp(width + jitter(rng) * 0.5, 3.0, 24.0);
    }
    out[i] = uint8_t(std::clamp(centre + width * jitter(rng), 1.0, 254.0));
  }
  return out;
}

inline std::vector<uint8_t> RandomBytes(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(bytes);
  for (uint8_t& b : out) b = uint8_t(rng());
  return out;
}

// The RaidType of a generated layout.
inline RaidType TypeOf(const RaidSpec& s) {
  switch (s.layout) {
    case Layout::Raid0: return RaidType::Stripe;
    case Layout::Raid4: return RaidType::Raid4;
    case Layout::Raid5:
      return s.forward ? (s.symmetric ? RaidType::Raid5ForwardDynamic : RaidType::Raid5Forward)
                       : (s.symmetric ? RaidType::Raid5BackwardDynamic : RaidType::Raid5Backward);
    default: return RaidType::Raid6Forward;
  }
}

// The calculation's defaults for n members over 512-byte sectors, with the
// levels and stripe bounds given and no offset search.
inline RaidCalcParams CalcParams(int32_t n, uint32_t mask, uint32_t minStripe, uint32_t maxStripe) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, n, 512);
  p.levelMask = mask;
  p.minStripe = minStripe;
  p.maxStripe = maxStripe;
  p.offsetStep = 0;
  return p;
}

// The bytes of source that fill the calculation view's first row.
inline size_t SourceBytes(const RaidCalcParams& p, const RaidSpec& spec) {
  return size_t(RaidCalcViewStripe(spec.members, 512, p, DevSettings().readAheadBytes)) * 512 *
         size_t(DataPerRow(spec));
}

// A calculation over generated members: member file i holds RAID position
// shuffle[i]; a position listed in missing is left out as a NULL member.
class CalcRig {
 public:
  CalcRig() : machine_({}, folder_.path().string()) { RaidLayerInit(); }
  ~CalcRig() {
    module_ = nullptr;
    device_.reset();
  }

  // Members of rows whole rows of the view (chunk sectors each).
  // prefixSectors of zeros stand before the data on every member, as a
  // controller's or md's metadata would.
  void Build(const std::vector<uint8_t>& source, const RaidSpec& spec, const std::vector<int>& shuffle,
             const std::vector<int>& missing = {}, size_t prefixSectors = 0) {
    members_ = MakeMembers(source, spec);
    for (std::vector<uint8_t>& m : members_) m.insert(m.begin(), prefixSectors * kSectorBytes, 0);
    shuffle_ = shuffle;
    missing_ = missing;
  }

  // Members made elsewhere (member i holds RAID position i).
  void UseMembers(std::vector<std::vector<uint8_t>> members, const std::vector<int>& shuffle,
                  const std::vector<int>& missing = {}) {
    members_ = std::move(members);
    shuffle_ = shuffle;
    missing_ = missing;
  }

  // Opens the calculation view over the members with the parameters.
  DeviceObject* Open(const RaidCalcParams& params) {
    const int32_t m = int32_t(members_.size());
    const int32_t stripe = RaidCalcViewStripe(m, kSectorBytes, params, DevSettings().readAheadBytes);
    std::string text = "[RAID]\r\nraidtype=0\r\nstripe=" + std::to_string(stripe) + "\r\nraidflags=0x100\r\n";
    for (int32_t i = 0; i < m; ++i) {
      const std::vector<uint8_t>& bytes = members_[size_t(shuffle_[size_t(i)])];
      const std::string sectors = std::to_string(bytes.size() / kSectorBytes);
      const std::string name = "m" + std::to_string(i) + ".img";
      // A member whose file is missing stays in its place as a NULL member.
      if (std::find(missing_.begin(), missing_.end(), shuffle_[size_t(i)]) == missing_.end())
        folder_.WriteBytes(name, bytes);
      text += "dev=0:" + sectors + "::2:-1:0:-1:0x0:512:" + sectors + ":\"" + name + "\"\r\n";
    }
    TextReader reader;
    char line[1025] = {};
    EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size()), text.data()));
    RaidReadOptions o;
    o.baseFile = u"T:\\raid.ini";
    o.section = kRaidSection;
    device_.reset(DevOpenRaidFile(reader, line, o));
    TextReaderClose(&reader);
    EXPECT_TRUE(device_);
    if (!device_) return nullptr;
    device_->raidSet.calcParams = std::make_unique<RaidCalcParams>(params);
    return device_.get();
  }

  // Opens the view with the parameters and runs the scan to its end.
  DeviceScanState* Run(const RaidCalcParams& params) {
    if (!Open(params)) return nullptr;
    ScanSetup setup;
    setup.blockSectors = uint32_t(RaidCalcViewBlockSectors(*device_));
    setup.linear = true;
    EXPECT_GT(setup.blockSectors, 0u);
    DeviceScanState* state = StartScan(device_.get(), setup);
    state->modules.selectedModules = kScanSelectRaidCalc;
    module_ = static_cast<RaidScanModule*>(MakeRaidScanModule(*state));
    EXPECT_TRUE(module_);
    if (!module_) return nullptr;
    module_->active = true;
    module_->InitResults();
    EXPECT_TRUE(RunToStop(*state));
    return state;
  }

  // The scanner a controller made on the view's state.
  void Adopt(RaidScanModule* module) { module_ = module; }

  // The item shown first on page 0, or -1.
  int32_t TopItem() {
    DeviceScanState* state = DeviceScanStateOf(*device_);
    module_->EnsureCalculated(false, nullptr);
    ScanStatePublishResults(*state);
    ScanRowsRebuild(*state, true);
    for (int32_t row = 0; row < state->results.resultRowCount; ++row) {
      const ScanResultItem* item = ScanRowItem(*state, row);
      if (!item || item->header) continue;
      return item->page == 0 ? item->itemNumber : -1;
    }
    return -1;
  }

  // The view member that holds RAID position p, -1 when it is missing.
  int32_t MemberOf(int32_t p) const {
    if (std::find(missing_.begin(), missing_.end(), p) != missing_.end()) return -1;
    return int32_t(std::find(shuffle_.begin(), shuffle_.end(), p) - shuffle_.begin());
  }

  // The device an item builds, opened as the program opens it.
  DevicePtr OpenBuilt(int32_t item) {
    RaidSet set;
    EXPECT_TRUE(RaidScanBuildConfigDevice(*module_, item, set));
    return DevicePtr(DevOpen(set));
  }

  // The built device of an item, read whole.
  std::vector<uint8_t> ReadBuilt(int32_t item, size_t bytes) {
    DevicePtr built = OpenBuilt(item);
    EXPECT_TRUE(built);
    if (!built) return {};
    DevStatus first = kDevOk;
    return ReadWholeDevice(*built, bytes, 1 << 20, first);
  }

  DeviceObject* device() { return device_.get(); }
  const TempFolder& folder() const { return folder_; }
  RaidScanModule* module() { return module_; }

 private:
  TempFolder folder_{"zova-raidcalc"};
  ImageMachine machine_;
  DeviceLayerUp layer_;
  DevicePtr device_;
  RaidScanModule* module_ = nullptr;
  std::vector<std::vector<uint8_t>> members_;
  std::vector<int> shuffle_;
  std::vector<int> missing_;
};

// The calculation ran over the rig: its first main result is the layout
// the members were built with (type, stripe, delay, order) and reads the
// source back.
inline void ExpectTopIsTheBuiltLayout(CalcRig& rig, const RaidSpec& spec, const std::vector<uint8_t>& source) {
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* config = rig.module()->ItemConfig(top);
  ASSERT_TRUE(config);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(int(s.types[size_t(config->typeIndex)].type), int(TypeOf(spec)));
  EXPECT_EQ(int64_t(s.axes.s0) << config->stripeIndex, int64_t(spec.stripe) * 512);
  if (spec.layout != Layout::Raid0) {
    EXPECT_EQ(int64_t(s.axes.d0) << config->delayIndex, spec.delay);
  }
  for (int32_t position = 0; position < spec.members; ++position)
    EXPECT_EQ(RaidCalcOrderEntry(s, config->orderIndex, position), rig.MemberOf(position)) << "position " << position;
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

}  // namespace zova::test
