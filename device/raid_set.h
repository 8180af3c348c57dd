#pragma once
// The definition of a composite device (a virtual RAID or a JBOD): its type,
// stripe, parity delay, rotation map and ordered members. The device object
// holds one; raid/ builds, checks and maps it. The map and the members are owned by the set; a set
// moves, it is never copied implicitly (RaidSetCopy shares the members'
// handles explicitly).
#include <cstdint>
#include <memory>
#include <vector>

#include "device/descriptor.h"
#include "device/raid_calc_params.h"

namespace zova {

enum class RaidType : int32_t {
  Stripe = 0,
  Mirror = 1,
  Raid4 = 2,
  Raid5Forward = 3,
  Raid5Backward = 4,
  Raid5BackwardDynamic = 5,
  Raid5ForwardDynamic = 6,
  Raid6Forward = 7,
  Raid6Backward = 8,
  Raid6BackwardDynamic = 9,
  Raid6ForwardDynamic = 10,
  Custom = 11,
  Jbod = 12,
  DiffChain = 13,
};
constexpr int32_t kRaidTypeCount = 14;

// Set flags.
constexpr uint32_t kRaidOpenForReads = 0x1;    // image members with entry flag 1 open on demand
constexpr uint32_t kRaidOpenForWrites = 0x2;   // ... with entry flag 2 for writes, created when missing
constexpr uint32_t kRaidImageMembers = 0x4;
constexpr uint32_t kRaidImageFlags = 0x7;
constexpr uint32_t kRaidReadAhead = 0x10;      // members read ahead within one read request
constexpr uint32_t kRaidCalculated = 0x100;    // produced by a RAID calculation
constexpr uint32_t kRaidCalcLog = 0x200;       // loader only: the log holds the calculation
constexpr uint32_t kRaidDevScanFollows = 0x400;  // loader only: "[devscan]" follows the section
// The gaps of a range dump's NULL set: empty by definition, so NULL members
// read as zeros even for callers that count good bytes.
constexpr uint32_t kRaidEmptyGaps = 0x800;

// Entry flags.
constexpr uint32_t kMemberOpenForReads = 0x1;
constexpr uint32_t kMemberOpenForWrites = 0x2;
constexpr uint32_t kMemberImage = 0x4;

// Rotation cells besides data block numbers.
constexpr int16_t kCellParityP = -1;
constexpr int16_t kCellEmpty = -2;
constexpr int16_t kCellParityQ = -3;

// rows x members of one period.
constexpr int32_t kRaidMaxCells = 16384;
// The member array is refused at this count.
constexpr int32_t kRaidMemberLimit = 1086750;
constexpr int32_t kRaidOpenListMax = 8;
// Sizes stay below this many bytes, so that a size in bytes never overflows.
constexpr int64_t kRaidByteLimit = 0x7FFF000000000000;
// A stripe of at most 1 GiB keeps every stripe computation in 32 bits.
constexpr int64_t kRaidMaxStripeBytes = int64_t(1) << 30;

struct RotationMap {
  uint32_t dataBlocks = 0;  // per period
  uint32_t rows = 0;        // per period; 0: no map
  int16_t inverse[kRaidMaxCells] = {};  // data block -> cell, -1 none
  int16_t cells[kRaidMaxCells] = {};    // row-major: row x members + member
};

struct DeviceListEntry {
  int64_t start = 0;  // in the member's own sectors
  int64_t size = 0;   // in set sectors
  uint32_t flags = 0;
  DeviceDescriptor descriptor;
};

// Members opened on demand, newest first; limit 0: they stay open.
struct OpenMemberList {
  int32_t members[kRaidOpenListMax] = {};
  int32_t count = 0;
  int32_t limit = 0;
};

struct RaidSet {
  RaidType type = RaidType::Jbod;
  int64_t totalSectors = 0;
  uint32_t bytesPerSector = kDefaultSectorBytes;
  uint32_t flags = 0;
  int32_t configuration = 0;  // of the RAID calculation that defined it, 0 none
  int32_t stripe = 128;       // sectors
  int32_t delay = 1;          // rows that keep one parity position
  std::vector<DeviceListEntry> members;
  std::unique_ptr<RotationMap> map;
  OpenMemberList openMembers;
  // A calculation view's parameters (flag kRaidCalculated); copies of a set
  // do not take them.
  std::unique_ptr<RaidCalcParams> calcParams;
  char16_t path[kDevPathUnits] = {};  // the definition file; cleared when members change

  int32_t MemberCount() const { return int32_t(members.size()); }
};

// 2 to 11
constexpr bool RaidIsParityType(RaidType t) { return t >= RaidType::Raid4 && t <= RaidType::Custom; }
// 7 to 10
constexpr bool RaidIsRaid6Type(RaidType t) {
  return t >= RaidType::Raid6Forward && t <= RaidType::Raid6ForwardDynamic;
}

// Zeroes the set and gives it the defaults and an empty map; false when the
// map could not be had.
bool RaidSetInit(RaidSet& set);
// Drops members and map without releasing the members' handles.
void DevListFree(RaidSet& set);
// Releases every member's descriptor, then DevListFree.
void DevListRelease(RaidSet& set);

}  // namespace zova
