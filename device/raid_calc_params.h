#pragma once
// The parameters of a RAID calculation: the bounds of the search for the
// level, rotation, stripe, parity delay, disk order and data start of a RAID
// whose members are known. One record belongs to a calculation view's set;
// the calculation dialog edits it and the scan log stores it.
#include <array>
#include <cstdint>

namespace zova {

constexpr int32_t kRaidCalcMaxDisks = 32;

// Level mask bits.
constexpr uint32_t kRaidCalcLevel0 = 0x001;
constexpr uint32_t kRaidCalcLevel4 = 0x002;
constexpr uint32_t kRaidCalcLevel5All = 0x004;  // every RAID-5 rotation unless one of 0xF0 is set
constexpr uint32_t kRaidCalcLevel6All = 0x008;  // every RAID-6 rotation unless one of 0xF00 is set
constexpr uint32_t kRaidCalcRaid5Rotations = 0x0F0;
constexpr uint32_t kRaidCalcRaid6Rotations = 0xF00;

struct RaidCalcParams {
  int32_t disks = 0;  // n, the disks of the RAID sought
  uint32_t levelMask = 0;
  uint32_t minStripe = 0;  // bytes
  uint32_t maxStripe = 0;
  uint32_t minDelay = 0;  // stripes
  uint32_t maxDelay = 0;
  uint32_t offsetStep = 0;  // sectors; 0: no offset search
  int64_t lbaOffset = 0;    // sectors, where the data starts on every member
  bool fixedOrder = false;
  bool separate = false;  // rank every stripe size apart
  bool ntfsMft = false;
  uint32_t sampleSize = 0;  // bytes
  // RAID position -> member index, -1 a missing disk.
  std::array<int8_t, kRaidCalcMaxDisks> order = {};
  bool operator==(const RaidCalcParams&) const = default;
};

}  // namespace zova
