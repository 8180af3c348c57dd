#pragma once
// The search space of the RAID calculation: the candidate layouts (type and
// rotation, stripe, parity delay, disk order, data start) that the members
// of a calculation view may have been written with, one RaidCalcConfig per
// layout in a flat table addressed by its five indices, the checks that
// keep a parameter record within what can be searched, and the preparation
// that builds it all before the first block is scored.
#include <array>
#include <cstdint>
#include <vector>

#include "device/raid_calc_params.h"
#include "device/raid_set.h"
#include "partition/fs_facts.h"

namespace zova {

// Configuration flags.
constexpr uint8_t kRaidConfigUndefined = 0x01;  // the "nobody won alone" record of a group
constexpr uint8_t kRaidConfigListed = 0x02;
constexpr uint8_t kRaidConfigHit = 0x04;  // hit since the last publication
constexpr uint8_t kRaidConfigRowOffset = 0x08;  // the offset index counts whole rows

struct RaidCalcConfig {
  uint8_t flags = 0;
  uint8_t stripeIndex = 0;
  int8_t typeIndex = 0;  // -1 in undefined records
  uint8_t delayIndex = 0;
  int32_t orderIndex = 0;
  int32_t offsetIndex = 0;
  int64_t hits = 0;  // tests won alone (undefined records: tests nobody won alone)
  int64_t distanceSum = 0;
  int64_t comparisons = 0;
};
static_assert(sizeof(RaidCalcConfig) == 40, "the table limits count 40 bytes a record");
constexpr int64_t kRaidCalcConfigBytes = 40;

// The table may use at most this many bytes (40 x (2T + Ns)); more than
// kRaidCalcAskConfigs configurations need the user's consent.
constexpr int64_t kRaidCalcTableLimit = 0x7FFFFFFF;
constexpr int64_t kRaidCalcAskConfigs = 0x400000;
// Without a fixed order the order table holds every arrangement of at most
// this many disks.
constexpr int32_t kRaidCalcMaxOrderDisks = 9;
constexpr int32_t kRaidCalcMaxTypes = 10;

// One candidate type: its rotation at delay 1 as the slot (row x n +
// position) of every data block of one period.
struct RaidCalcTypeSet {
  RaidType type = RaidType::Stripe;
  int32_t rows = 1;        // P
  int32_t dataBlocks = 0;  // D
  bool rotationSensitive = false;
  std::vector<int16_t> slotOf;
};

// The axes a parameter record spans for m members.
struct RaidCalcAxes {
  uint32_t s0 = 0;  // stripe base, bytes
  int32_t ns = 0;
  uint32_t d0 = 1;
  int32_t nd = 0;
  int32_t nt = 0;
  bool rotationSensitive = false;
  int64_t no = 0;
  int32_t nk = 1;
  int32_t rowUnit = 1;
  bool offsetSearch = false;
  uint32_t step = 0;  // sectors, a power of two or 0
  int64_t t = 0;      // saturates at INT64_MAX
};

void RaidCalcParamsDefaults(RaidCalcParams& p, int32_t n, uint32_t sectorBytes);
// The candidate types of the mask in type-index order; sets may be null to
// count only.
int32_t RaidCalcBuildTypeSets(int32_t n, uint32_t levelMask, bool fixedOrder, std::vector<RaidCalcTypeSet>* sets,
                              bool& rotationSensitive);
// Nk; rowUnit gets u. step must be 0 or a power of two.
int32_t RaidCalcOffsetCount(int32_t n, uint32_t sectorBytes, bool rowOffsets, uint32_t step, int32_t& rowUnit,
                            const RaidCalcParams& p);
// Every member index in range (-1 a missing disk), none twice, and at most
// n - m missing disks.
bool RaidCalcOrderValid(const int8_t* order, int32_t n, int32_t m);
// m!/(m-n)! or n!/(n-m)!, saturating.
int64_t RaidCalcOrderCount(int32_t n, int32_t m);
// The valid arrangements in ascending lexicographic order, n bytes each.
void RaidCalcOrders(int32_t n, int32_t m, std::vector<int8_t>& out);
RaidCalcAxes RaidCalcAxesOf(const RaidCalcParams& p, int32_t m, uint32_t sectorBytes);
// The largest power of two not above v (v > 0), the smallest not below.
uint64_t RaidCalcFloorPow2(uint64_t v);
uint64_t RaidCalcCeilPow2(uint64_t v);

// What the checks of a parameter record found; the first failing check
// corrects its value (or, for the order and the counts, only tells).
enum class RaidCalcCheck {
  Ok,
  Disks,
  Levels,
  Stripe,
  Delay,
  OffsetStep,
  FixedOrder,  // not corrected
  TooMany,     // the table would not fit: not corrected
  AskMany,     // more than kRaidCalcAskConfigs: ask, then check again with acceptMany
  SampleSize,
};
struct RaidCalcCheckInput {
  int32_t members = 0;  // i: the disks available
  uint32_t sectorBytes = 512;
  uint32_t doubleBuffer = 0x100000;
  bool acceptMany = false;
};
RaidCalcCheck RaidCalcCheckParams(RaidCalcParams& p, const RaidCalcCheckInput& in);
// Applies every correction; Ok, or the check that cannot be corrected.
RaidCalcCheck RaidCalcSettleParams(RaidCalcParams& p, const RaidCalcCheckInput& in);

// The calculation view's stripe in sectors: rows large enough for the
// device layer's double buffer and for two periods of the largest layout.
int32_t RaidCalcViewStripe(int32_t m, uint32_t sectorBytes, const RaidCalcParams& p, uint32_t doubleBuffer);

// The prepared space of one calculation.
struct RaidCalcSpace {
  bool prepared = false;
  int32_t n = 0;
  int32_t m = 0;
  uint32_t sectorBytes = 512;
  RaidCalcAxes axes;
  int32_t groups = 1;  // U: undefined records
  uint32_t sampleSize = 0;
  int64_t lbaOffsetBytes = 0;
  bool separate = false;
  bool ntfsMft = false;
  // Reads the numbered records whose runs the MFT scoring follows; null
  // when no registered file system gives them.
  FsFacts::NumberedRecordReader records = nullptr;
  bool fixedOrder = false;
  std::array<int8_t, kRaidCalcMaxDisks> order = {};
  std::vector<RaidCalcTypeSet> types;
  std::vector<int8_t> orders;  // No x n
  std::vector<RaidCalcConfig> configs;  // T configurations, then U undefined records
  std::vector<int32_t> results;         // listed table indices
  int64_t decided = 0;                  // tests decided
};

int64_t RaidCalcConfigIndex(const RaidCalcSpace& s, int32_t stripe, int32_t type, int32_t delay, int32_t order,
                            int32_t offset);
// The LBA offset in sectors that a record stands for.
int64_t RaidCalcConfigOffset(const RaidCalcSpace& s, const RaidCalcConfig& c);
// The member index at RAID position p of an order (the fixed one when the
// space has a single order).
int32_t RaidCalcOrderEntry(const RaidCalcSpace& s, int32_t order, int32_t position);

// Builds the space for m members of the view (stripe in sectors) from the
// record, after settling it; false (unprepared) when the record cannot be
// searched. loaded: the records of a log, merged (null: none).
struct RaidCalcLoaded {
  std::vector<RaidCalcConfig> records;
  bool confLines = false;  // from "conf[%l]=" lines
};
bool RaidCalcPrepare(RaidCalcSpace& s, RaidCalcParams& p, int32_t m, uint32_t sectorBytes, int32_t viewStripe,
                     uint32_t doubleBuffer, const RaidCalcLoaded* loaded, bool& statisticsMode);
void RaidCalcMergeLoaded(RaidCalcSpace& s, const RaidCalcLoaded& loaded, bool& statisticsMode);
void RaidCalcListUndefined(RaidCalcSpace& s);

}  // namespace zova
