#pragma once
// What the cluster map asks of the user interface, which installs its
// answers at start (volume/ui) or, for the dump, the RAID layer (raid/):
// the option dialogs, the notice to windows bound to a map, and the dump of
// byte ranges to a virtual RAID. Without them no dialog is shown (every one
// answers Cancel) and no dump can be made.
#include <cstdint>
#include <span>

#include "base/msgtext.h"

namespace zova {

class FsView;
struct ClusterMapOptions;
struct ClusterReportChoice;
struct DeviceObject;

// One byte range of the device, end exclusive.
struct ByteRange {
  int64_t start = 0;
  int64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class ClusterMapHooks {
 public:
  virtual ~ClusterMapHooks() = default;
  // The Build Cluster Map dialog; true on OK with the options written back.
  virtual bool ClusterMapDialog(FsView& /*view*/, void* /*owner*/, bool /*allowFast*/, ClusterMapOptions& /*options*/,
                                int32_t /*fastMask*/) {
    return false;
  }
  // The Cluster Map Report dialog; true on OK with the choice filled.
  virtual bool ClusterReportDialog(FsView& /*view*/, void* /*owner*/, ClusterReportChoice& /*choice*/) {
    return false;
  }
  // Tells the windows bound to the view's map that it changed or went away.
  virtual void MapChanged(FsView& /*view*/) {}
  virtual void ShowError(void* /*owner*/, TextArg /*text*/, const char16_t* /*name*/) {}
  // Copies the sorted, disjoint ranges of the device into a dump in a folder
  // the user chooses (or, with hole, leaves them out of it); false when it
  // failed after the user chose a folder. cancelled tells the user stopped.
  virtual bool DumpRanges(DeviceObject& /*device*/, void* /*owner*/, std::span<const ByteRange> /*ranges*/,
                          bool /*hole*/, bool& cancelled) {
    cancelled = true;
    return false;
  }
};

// The installed hooks; neutral ones until something installs its own.
ClusterMapHooks& MapHooks();
// Null restores the neutral ones.
void SetClusterMapHooks(ClusterMapHooks* hooks);

}  // namespace zova
