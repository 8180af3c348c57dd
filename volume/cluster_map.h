#pragma once
// Building a volume's cluster map: every item the user's options select is
// opened and each run of its data entered as an interval of clusters, owned
// by the item's number (node n is T[n], its entries T[n] + 1 + e). The map is
// kept by the file-system view; the cluster-map window, the disk editor's
// go-to commands and the cluster list report read it.
#include <cstdint>

#include "base/command_ids.h"
#include "volume/file_categories.h"
#include "volume/fs_view.h"

namespace zova {

constexpr uint32_t kCategoryMarkedOnly = 0x40;
// Broadcast when the map of a view is rebuilt or freed; the subject is the view.

// The options of one build, as the Build Cluster Map dialog shows them.
struct ClusterMapOptions {
  uint8_t useVirtualFs = 0;
  uint8_t fsStructures = 1;
  uint8_t altStreams = 1;
  uint8_t mftFast = 0;
  int32_t categories = 0;
};
ClusterMapOptions FsViewMapOptions(const FsView& view);
void FsViewSetMapOptions(FsView& view, const ClusterMapOptions& options);

struct ClusterMapCounts {
  int32_t directories = 0;
  int64_t files = 0;
  int64_t fragments = 0;
  bool aborted = false;
};

// Frees the old map (with notice) and builds a new one in busy mode inside
// the device's guarded context; the map counts as built also when the build
// was aborted, holding what was entered until then.
ClusterMapCounts FsViewCreateClusterMap(FsView& view);
// The walk itself, into the view's map (which must exist).
ClusterMapCounts FsViewBuildClusterMap(FsView& view);

// The categories the tree can offer, and the dialog's options record
// preset from them: categories sharing none are replaced by the first
// available of normal, found, removed and found removed, else by all.
uint32_t ClusterMapAvailableCategories(const FsView& view);
void ClusterMapPresetCategories(const FsView& view, ClusterMapOptions& options);
// The Build Cluster Map dialog through the installed hook; false when
// cancelled, the record unchanged.
bool FsViewClusterMapDialog(FsView& view, void* owner, bool allowFast, ClusterMapOptions& options, int32_t fastMask);

// The category bit of an item's state: normal, removed, found or found
// removed, from its flags (a removed folder counting above it when the tree
// inherits removal).
uint32_t ClusterMapNodeState(const VfsTree& tree, int32_t node);
uint32_t ClusterMapEntryState(const VfsTree& tree, int32_t node, int32_t entry);

// Enters one device run [position, position + length) into the map in
// clusters; false when nothing of it lies in the cluster area.
bool ClusterMapEnterRun(const FsView& view, IntervalList& map, int64_t position, int64_t length, int64_t owner);

}  // namespace zova
