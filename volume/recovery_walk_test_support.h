#pragma once
// The recovery engine's walk over a whole volume, driven as the copy drives
// it: folders descended, every file item the walk accepts handed over with
// its entry record, levels freed as the engine frees them.
#include <functional>
#include <memory>
#include <vector>

#include "volume/fs_volume.h"

namespace zova::test {

inline void RecoveryWalkFiles(FsVolume& volume, RecoveryOptions& o,
                              const std::function<void(VfsItemId, ItemFileRecord&)>& onFile) {
  ItemFileRecord record;
  WalkOutcome out;
  std::vector<WalkItemPtr> levels;
  levels.push_back(RecoverWalkEntry(volume, o, &record, out));
  if (!levels.back()) return;
  VfsSetBusyMode(volume, true);
  while (!levels.empty()) {
    RecoverWalkItem& walk = *levels.back();
    VfsItemId item;
    volume.FsItemGetPos(walk, item);
    if (VfsItemIsNode(item)) {
      WalkOutcome next;
      if (WalkItemPtr child = RecoverWalkNext(volume, walk, &record, next, item)) {
        levels.push_back(std::move(child));
        continue;
      }
    } else {
      onFile(item, record);
    }
    while (!levels.empty() && !volume.FsVolumeAcceptItem(*levels.back(), &record)) {
      volume.FsVolumeFreeItem(levels.back());
      levels.pop_back();
    }
  }
  VfsSetBusyMode(volume, false);
}

}  // namespace zova::test
