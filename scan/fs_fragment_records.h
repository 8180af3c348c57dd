#pragma once
// The records through which the file-system scanners drive the FS-fragment
// analysis and read what it found: a seed (one found structure or a group of
// them, with the items that vote for a volume start) and the alternatives
// (volume starts) found for it.
//
// Votes come in pairs (total, primary) and are ordered by primary votes
// first, total votes second.
#include <cstdint>
#include <functional>
#include <vector>

namespace zova {

struct KeyRec;

// One volume start found for a seed or a group.
struct FsFragmentAlternative {
  int64_t start = 0;  // byte position of the volume
  uint32_t clusterValue = 0;
  uint32_t referenceValue = 0;
  int32_t checkCount = 0;         // records in confirmed
  KeyRec* confirmed = nullptr;    // the confirmed key records, in key-record order; owned
  int32_t totalVotes = 0;
  int32_t primaryVotes = 0;
  int32_t unrefutedPrimary = 0;   // "referenced votes" in a log
  uint8_t flags = 0;
};
constexpr uint8_t kAlternativeKept = 0x01;      // kept in the current assignment
constexpr uint8_t kAlternativeCounted = 0x02;   // counted as the best member of a candidate volume
constexpr uint8_t kAlternativeOutside = 0x40;   // added from outside the search
constexpr uint8_t kAlternativeRepeated = 0x80;  // the seed's search found it again

// The sorted alternative list of a seed: items never move (their numbers are
// stable); the index orders them by votes, descending, a newer entry before
// older ones of equal votes.
struct ScanSortedAlternatives {
  FsFragmentAlternative* items = nullptr;
  int32_t* index = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// True when (primary a, total a) is above (primary b, total b).
constexpr bool FsVotesAbove(int32_t primaryA, int32_t totalA, int32_t primaryB, int32_t totalB) {
  return primaryA != primaryB ? primaryA > primaryB : totalA > totalB;
}

// Maxima and one sum over the members of a candidate volume. "Best"
// fields cover the best members (counted in the candidate's sums), the
// "member" fields every member.
struct FsCandidateSummary {
  int32_t bestTotal = 0;         // ties go to the larger item total
  int32_t bestTotalItems = 0;    // the item total of that member's group
  int32_t bestPrimary = 0;       // ties go to the larger primary total
  int32_t bestPrimaryItems = 0;
  uint16_t bestTotalQuality = 0;  // per mille
  uint16_t bestPrimaryQuality = 0;
  uint16_t memberTotalQuality = 0;
  uint16_t memberPrimaryQuality = 0;
  int32_t numbersSum = 0;        // scaled numbers of the best members
  int32_t largestNumber = 0;
  int64_t largestCluster = 0;
  int64_t memberLargestCluster = 0;
  int32_t topNumbers = 0;        // largest scaled numbers of any member
  int32_t topLargestNumber = 0;  // that member's group's largest number
  int32_t topMember = 0;         // its member index
  int32_t spare = 0;
  bool operator==(const FsCandidateSummary&) const = default;
};

// One sub-item of a record that votes through the scanner's check.
struct FsFragmentItemPair {
  int32_t record = 0;
  int32_t subItem = 0;
};

// The scanner's view of a seed's records: how many sub-items a record has,
// and sub-item j as a value word and a key record (false: no such item).
struct FsFragmentSeedItems {
  std::function<int32_t(int32_t record)> subItemCount;
  std::function<bool(int32_t record, int32_t j, uint32_t& value, KeyRec& key)> fetch;
};

struct FsFragmentSeed {
  int32_t recordIndex = -1;  // -1: the first record of the group
  int32_t groupIndex = -1;   // -1: none
  int32_t minimumItems = 0;  // set by the analysis
  uint32_t clusterValue = 0; // bytes per unit of the key items' positions
  uint32_t parameterValue = 0;
  // Key items: 32-bit position in clusters, value = length (bit 31 R,
  // bit 30 no length), type index = raw extension entry. Not owned.
  const KeyRec* keyItems = nullptr;
  int32_t keyItemCount = 0;
  int32_t primaryKeyItems = 0;   // all but the trailing ones with bit 31
  std::vector<FsFragmentItemPair> pairs;  // primary pairs first
  int32_t pairTotal = 0;         // pairs.size(), or more when outside starts raised it
  int32_t primaryPairs = 0;
  FsFragmentSeedItems items;
  // The summary the scanner fills; it goes into the seed's group.
  int32_t firstNumber = -1;      // -1: none
  int32_t numberCount = 0;
  int32_t largestNumber = 0;
  int64_t largestCluster = 0;
  ScanSortedAlternatives alternatives;  // collected by the search; owned by the analysis

  int32_t AllItems() const { return keyItemCount + int32_t(pairs.size()); }
  int32_t PrimaryItems() const { return primaryKeyItems + primaryPairs; }
};

}  // namespace zova
