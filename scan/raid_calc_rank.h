#pragma once
// The ranking of the RAID calculation: which configurations are listed, on
// which result page ("Main Results", "Additional Results", "Rest Results")
// and with which quality. Normally by the average border distance (sum /
// comparisons, compared by cross-multiplication), the qualities weighing
// each average by the comparisons behind it; after a log whose
// configurations carry hits but no comparisons, by hits alone.
#include <cstdint>
#include <vector>

#include "scan/raid_calc_score.h"

namespace zova {

class ScanModuleBase;

struct RaidCalcRatio {
  int64_t sum = 0;
  int64_t count = 0;  // comparisons
};
// A above B, each pair first shifted right by 16 when its count reaches
// 2^24; the products are 128 bits wide.
bool RaidCalcRatioAbove(RaidCalcRatio a, RaidCalcRatio b);

struct RaidCalcLimit {
  RaidCalcRatio ratio;
  int32_t end = 0;  // main end, additional end, or the rest flag
  int64_t hits = 0;
  int32_t ties = 0;
};

constexpr int32_t kRaidCalcTopList = 64;
constexpr int32_t kRaidCalcTopListSeparate = 32;

struct RaidCalcStripeGroup {
  std::vector<int32_t> top;  // configuration indices by ascending ratio
  int32_t ties = 0;
  RaidCalcLimit main;
  RaidCalcLimit additional;
  RaidCalcLimit listing;
  int32_t seen = 0;
};

// The 16-byte data block of a published configuration.
struct RaidCalcItemData {
  int32_t typePlusOne = 0;  // 0 an undefined record
  int32_t orderIndex = 0;
  int32_t delay = 0;
  int32_t distancePermille = 0;
};
constexpr int32_t kRaidCalcItemDataBytes = 16;
RaidCalcItemData RaidCalcItemDataOf(const uint8_t* data);

void RaidCalcTopListInsert(const RaidCalcSpace& s, RaidCalcStripeGroup& g, int32_t index, int32_t capacity);
int64_t RaidCalcQualityPermille(RaidCalcRatio c, RaidCalcRatio reference);
// Ranks and publishes every listed configuration as the module's items.
void RaidCalcResults(RaidCalc& calc, ScanModuleBase& module);

}  // namespace zova
