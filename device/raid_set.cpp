/*
 * Resets a set to its defaults, giving it a map or releasing descriptors first.
 */
#include "device/raid_set.h"

#include <new>

#include "device/desc_release.h"

namespace zova {

bool RaidSetInit(RaidSet& set) {
  set = RaidSet{};
  set.map.reset(new (std::nothrow) RotationMap);
  return set.map != nullptr;
}

void DevListFree(RaidSet& set) { set = RaidSet{}; }

void DevListRelease(RaidSet& set) {
  // Must precede DevListFree, which destroys the entries holding the descriptors.
  for (DeviceListEntry& e : set.members) DescRelease(e.descriptor);
  DevListFree(set);
}

}  // namespace zova
