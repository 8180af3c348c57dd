#pragma once
// The scoring of the RAID calculation. In the right layout data block k+1
// of the volume on the RAID continues where block k ended, so the end of one
// block and the start of the next look alike (their byte histograms are
// close) and NTFS MFT records number on across the border. Every block of
// the calculation view is walked in each configuration's logical order;
// the configuration whose borders differ least on average wins the test.
#include <array>
#include <cstdint>
#include <vector>

#include "scan/raid_calc_space.h"

namespace zova {

// One sample unit: a piece of a member chunk, computed once per row and
// shift. Counts are 32 bits: a unit may be as large as the sample size
// (up to the largest stripe).
struct RaidCalcSample {
  bool unusable = false;  // close to uniformly distributed
  bool runBroken = false;
  int32_t record = -1;  // the first MFT record in the unit
  uint16_t sectorsPerRecord = 0;
  uint16_t recordSector = 0;
  std::array<uint32_t, 256> cumulative = {};  // bytes with a value up to i
};

// What the calculation view is: m members of stripe S sectors each row.
struct RaidCalcView {
  int32_t members = 0;
  uint32_t sectorBytes = 512;
  int32_t stripe = 0;              // sectors
  std::vector<bool> nullMember;    // by member
};

// Scratch state of one block, kept between blocks to spare allocations.
struct RaidCalcWork {
  int32_t sampleUnits = 0;
  // Samples stay valid while the data start and the unit stay; pair
  // distances only for one stripe size and shift.
  uint32_t sampleGeneration = 0;
  uint32_t pairGeneration = 0;
  const uint8_t* sampleData = nullptr;
  uint32_t sampleUnit = 0;
  std::vector<uint32_t> sampleStamp;
  std::vector<int32_t> sampleSlot;
  std::vector<RaidCalcSample> samples;
  int32_t samplesUsed = 0;
  std::vector<uint32_t> pairStamp;
  std::vector<uint32_t> pairDistance;
  std::vector<uint8_t> pairMft;
  // The test under way: candidates and the first one's values.
  std::vector<int32_t> candidates;
  int64_t firstSum = 0, firstCount = 0, firstMismatches = 0, firstPairs = 0;
  // The current shifted row.
  const uint8_t* data = nullptr;
  uint32_t unit = 0;
  int32_t unitsPerChunk = 0;
  int32_t unitsPerStripe = 0;
};

struct RaidCalcStripeGroup;

// The whole calculation of a module.
struct RaidCalc {
  RaidCalcSpace space;
  RaidCalcWork work;
  std::vector<RaidCalcStripeGroup> groups;
  bool statisticsMode = true;
  bool resultsChanged = false;
  int32_t published = 0;
  RaidCalc();
  ~RaidCalc();
};

// |cumulative count after value i - length x (i + 1) / 255| at its largest.
int64_t RaidCalcUniformity(const RaidCalcSample& s, uint32_t length);
// The largest difference of the two cumulative counts.
uint32_t RaidCalcHistogramDistance(const RaidCalcSample& a, const RaidCalcSample& b);
// Fills a sample from a unit's bytes; with a reader, the first run of
// numbered records in it too.
void RaidCalcFillSample(RaidCalcSample& s, const uint8_t* bytes, uint32_t unit,
                        FsFacts::NumberedRecordReader records);

// The block of the calculation view at sector of valid bytes (the buffer
// holds capacity bytes); false when it was not used. Sets resultsChanged
// when a test changed a record.
bool RaidCalcProcessBlock(RaidCalc& calc, const RaidCalcView& view, const uint8_t* buffer, uint32_t valid,
                          uint32_t capacity, int64_t sector);

}  // namespace zova
