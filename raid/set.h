#pragma once
// Building a composite device's set in memory: members (described devices,
// image files, NULL members), the set's sector size, its total size and
// rotation map, and the checks that keep an unusable set from opening.
#include <cstdint>

#include "device/descriptor.h"
#include "device/raid_set.h"

namespace zova {

// A copy that shares the members' handles (each counter counted up) and
// has a map of its own; false when memory ran out (to is then empty).
bool RaidSetCopy(const RaidSet& from, RaidSet& to);

bool RaidSetBpsChange(RaidSet& set, uint32_t bytesPerSector);
// NULL members; the index or -1. A text becomes the member's stored text.
int32_t RaidAddMemberEntry(RaidSet& set, const char* text, int64_t start, int64_t size);
int32_t RaidAddMemberEntryWide(RaidSet& set, const char16_t* text, int64_t start, int64_t size);
int32_t RaidAddNullMember(RaidSet& set, int64_t size);
// A described device (its handles go to the set). tellUser: a sector-size
// conflict is shown. The index or -1.
int32_t RaidInsertMember(RaidSet& set, int32_t index, const DeviceDescriptor& d, int64_t start, int64_t size,
                         bool keepSize, bool tellUser);
int32_t RaidAddMember(RaidSet& set, const DeviceDescriptor& d, int64_t start, int64_t size, bool tellUser);
// An image file by path, not opened here.
int32_t RaidAddImageMember(RaidSet& set, const char16_t* path, bool writable, int64_t start, int64_t size);
// Total sectors, NULL member sizes, the map's counts and the image flags. A
// set that cannot be read correctly (RaidSetCheck) gets total 0.
void RaidSetSize(RaidSet& set, bool buildRotation);

enum class RaidProblem : int32_t {
  None,
  NoMembers,
  SectorSize,   // not a power of two from 128 to 65536
  Stripe,       // 0, negative or over 1 GiB
  Delay,
  MemberRange,  // a negative or oversized start or size
  MapTooLarge,  // one period does not fit the map
  Cell,         // a cell that is neither a block, P, Q nor empty
  Duplicate,    // a data block twice, or a row with two P or two Q cells
  MemberTwice,  // one disk or image in two members whose ranges overlap
};
// What makes the set unusable; the map is checked for the types that use it.
RaidProblem RaidSetCheck(const RaidSet& set);
// The first member before index that stands for the same disk or image
// file as the member at index with an overlapping range; -1 for none.
int32_t RaidMemberListedBefore(const RaidSet& set, int32_t index);
// A short English text of the problem, for the user.
const char* RaidProblemText(RaidProblem problem);

}  // namespace zova
