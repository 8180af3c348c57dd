#pragma once
// The cluster map's dialogs (Build Cluster Map, Cluster Map Report), its
// notice to the windows bound to a map and its error boxes, installed at
// start. What lives above the volume layer (the Sector Ranges dialog, the
// last-used folder, the dump service) the application hands in.
#include <functional>
#include <span>
#include <vector>

#include "volume/cluster_map_hooks.h"

namespace zova {

struct ClusterMapUiServices {
  // The Sector Ranges dialog on the ranges; true on OK.
  std::function<bool(void* owner, std::vector<ByteRange>& ranges, uint32_t sectorSize)> editRanges;
  // The name in the last-used folder.
  std::function<void(const char* name, char16_t* out, int capacity)> defaultPath;
  std::function<bool(DeviceObject& device, void* owner, std::span<const ByteRange> ranges, bool hole,
                     bool& cancelled)>
      dump;
};

void InstallClusterMapUi(ClusterMapUiServices services);
void RemoveClusterMapUi();

}  // namespace zova
