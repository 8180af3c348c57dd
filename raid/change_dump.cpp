/*
 * Collects a device's pending changes as runs of sectors, asks for the dump folder, copies the
 * runs and then writes the definition that places them. The dump context filled by the dialog
 * carries the state through all later steps, so the dialog must be accepted before anything is
 * dumped.
 */
#include "raid/change_dump.h"

#include <vector>

#include "device/apply_changes.h"
#include "device/dump_questions.h"
#include "raid/definition.h"
#include "raid/range_dump.h"

namespace zova {
namespace {

constexpr char kAborted[] = "Aborted by user.";
constexpr char kDumpFailed[] = "Error dumping data.";
constexpr char kDefinitionFailed[] = "Error writing raidinfo.";
constexpr int32_t kPercent = 100;

enum class Dumped : uint8_t { kDone, kAborted, kFailed };

Dumped DumpRuns(RangeDumpContext& c, const std::vector<ChangeListItem>& list, const ChangeDumpRequest& r) {
  const int64_t b = c.bytesPerSector;
  for (size_t i = 0; i < list.size(); ++i) {
    const ChangeListItem& item = list[i];
    if (!DumpLbaRangeWhole(c, int64_t(item.start) * b, int64_t(item.count) * b)) return Dumped::kFailed;
    // With two runs the callback gets 50 and 100. A stop after the last run still counts as
    // aborted and skips DumpDeviceWhole.
    if (r.progress && !r.progress(int32_t((i + 1) * kPercent / list.size()))) return Dumped::kAborted;
  }
  return DumpDeviceWhole(c) ? Dumped::kDone : Dumped::kFailed;
}

}  // namespace

bool DumpToVirtualRaid(DeviceObject& device, const ChangeDumpRequest& r) {
  const std::vector<ChangeListItem> list =
      ChangeListCollect(device, false, r.maxSet, r.minSet, r.includeUnconfirmed, nullptr);
  if (list.empty()) return false;
  RangeDumpContext c;
  DumpOptions o;
  o.title = r.title;
  o.folder = r.folder;
  o.singleFile = true;
  o.twoSets = true;
  if (!DumpDialog(c, device, o)) return false;
  const Dumped dumped = DumpRuns(c, list, r);
  // Runs after a stop or a failed dump too, but its own failure is told only when the dump
  // succeeded, so at most one of these notices appears.
  const bool defined = RaidMemberListFiles(c, kRaidSection);
  if (dumped == Dumped::kAborted)
    DumpNotice(TextPtr(kAborted), nullptr);
  else if (dumped == Dumped::kFailed)
    DumpNotice(TextPtr(kDumpFailed), nullptr);
  else if (!defined)
    DumpNotice(TextPtr(kDefinitionFailed), nullptr);
  return true;
}

}  // namespace zova
