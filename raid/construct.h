#pragma once
// What the Construct RAID dialog does to its working set, apart from the
// screen: adding, removing and moving members, applying the type and
// delay, the rotation as text, and the checks before the set is accepted.
#include <cstdint>
#include <string>

#include "device/descriptor.h"
#include "device/raid_set.h"

namespace zova {

// Adds a described device (its handle passes to the set): the first member
// sets the sector size; a lone NULL member takes the disk's sector size and
// (except for a JBOD) its size. The index, or -1 with the descriptor
// released.
int32_t RaidAddDescribed(RaidSet& set, DeviceDescriptor& descriptor, bool tellUser);
// Releases the member's descriptor and closes the gap.
bool RaidRemoveMember(RaidSet& set, int32_t index);
// Swaps the member with its neighbour (step -1 or +1): start, size, entry
// flags and descriptor travel together. The new index, or -1.
int32_t RaidMoveMember(RaidSet& set, int32_t index, int32_t step);

// A member's sectors as set sectors and back: equal unless the member's
// sectors are smaller than the set's (then whole set sectors).
int64_t RaidMemberToSetSectors(const RaidSet& set, const DeviceListEntry& e, int64_t memberSectors);
int64_t RaidSetToMemberSectors(const RaidSet& set, const DeviceListEntry& e, int64_t setSectors);

// Partition / Offset / Segment: the member at index (or, with allDisks,
// every member) gets start (its own sectors) and size (set sectors). A NULL
// member or one not described takes start 0 and that size as its own; a
// described device keeps to its end: a start past it becomes 0 and a size
// past it is cut to what is left.
void RaidApplyMemberRange(RaidSet& set, int32_t index, int64_t start, int64_t size, bool allDisks);

// The type chosen in the list and the delay: builds the map and takes the
// type the map follows (a RAID-6 choice becomes a custom rotation that holds
// the RAID-6 map). False for a negative delay.
bool RaidApplyTypeAndDelay(RaidSet& set, RaidType chosen, int32_t delay);

// The rotation map, one row a line: "%5l" then " %5l" per cell.
std::string RaidRotationText(const RaidSet& set);
// Numbers separated by blanks, tabs, commas and line ends into the map (at
// most 16384); the period follows from the count, the rest of the last row
// is empty, and the type becomes the layout the map follows.
bool RaidRotationFromText(RaidSet& set, const char* text);

enum class RaidOkCheck {
  Ok,
  MoreDisks,        // "More disks are needed"
  InvalidInput,     // a delay that cannot be applied
  InvalidStripe,    // "Invalid stripe size for this sector size."
  AskManyMirrors,   // RAID-0/1 with more than two disks: ask first
  NoSize,           // a total of 0: stays open, saying so
};
// The checks of OK in order; stripeBytes and delay as the lists hold them.
// On Ok (and AskManyMirrors) the set's stripe is in sectors.
RaidOkCheck RaidCheckForOk(RaidSet& set, int64_t stripeBytes, int32_t delay);

}  // namespace zova
