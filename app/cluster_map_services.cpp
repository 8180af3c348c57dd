/*
 * Connects the cluster map's user interface to the range dialog and the RAID dump, which it
 * reaches through callbacks. Starting hands over one table of callbacks and then sets the glyphs;
 * stopping undoes both in reverse order. The map later calls back with its owner window or device
 * and a list of ranges.
 */
#include "app/cluster_map_services.h"

#include "app/app_paths.h"
#include "app/shell_settings.h"
#include "copy/sector_ranges.h"
#include "copy/ui/sector_ranges_dialog.h"
#include "editor/ui/cluster_map_view.h"
#include "raid/definition.h"
#include "raid/range_dump.h"
#include "volume/ui/cluster_map_dialogs.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr char kDumpTitle[] = "Dump File to a Virtual RAID";
static_assert(kClusterMapCharCount == kClusterMapGlyphCount);

// The dialog edits a copy, so a cancel leaves the caller's ranges untouched; on acceptance the
// whole list is replaced.
bool EditRanges(void* owner, std::vector<ByteRange>& ranges, uint32_t sectorSize) {
  SectorRangeSet set;
  set.unit = int32_t(sectorSize);
  for (const ByteRange& r : ranges) set.entries.push_back({r.start, r.end});
  if (!EditSectorRangesDialog(static_cast<View*>(owner), set)) return false;
  ranges.clear();
  for (const SectorRange& r : set.entries) ranges.push_back({r.start, r.end});
  return true;
}

// The file's ranges copied into a dump (or left as a hole in it), then the
// rest of the device, inside the device's guarded context.
bool DumpRanges(DeviceObject& device, void*, std::span<const ByteRange> ranges, bool hole, bool& cancelled) {
  RangeDumpContext context;
  DumpOptions options;
  options.title = TextPtr(kDumpTitle);
  options.singleFile = true;
  options.twoSets = true;
  options.noDeviceData = hole;
  // Sets the caller's flag on both paths, so that a false result from a cancel can be told from a
  // failed dump.
  cancelled = !DumpDialog(context, device, options);
  if (cancelled) return false;
  bool ok = true;
  Views().RunGuarded(device, [&] {
    // The end is exclusive: start 100 and end 108 give a length of 8. The first failure ends the
    // loop and skips the rest of the device.
    for (const ByteRange& r : ranges)
      if (!(ok = DumpLbaRangeWhole(context, r.start, r.end - r.start))) break;
    if (ok) ok = DumpDeviceWhole(context);
    return int32_t(0);
  }, nullptr);
  const bool defined = RaidMemberListFiles(context, kRaidSection);
  return ok && defined;
}

}  // namespace

void StartClusterMapServices() {
  ClusterMapUiServices services;
  services.editRanges = EditRanges;
  services.defaultPath = [](const char* name, char16_t* out, int capacity) { DefaultDirPath(name, out, capacity); };
  services.dump = DumpRanges;
  InstallClusterMapUi(std::move(services));
  SetClusterMapGlyphs(Shell().clusterMapChars);
}

void StopClusterMapServices() {
  SetClusterMapGlyphs(nullptr);
  RemoveClusterMapUi();
}

}  // namespace zova
