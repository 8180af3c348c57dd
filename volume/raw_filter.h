#pragma once
// The filter of a volume's raw results: which signature-found files its $Raw
// folder lists, judged by the clusters of the volume's file system.
#include <cstdint>

namespace zova {

class IntervalList;

enum class RawFilterMode : int32_t {
  kAll = 0,      // "Display all (unfiltered) Raw results"
  kMinimum = 1,  // "Minimum Raw results (exclude FS results)"
  kCustom = 2,   // "Custom parameters"
};

// The "Filter Raw Results" dialog's data record, in its field order.
struct RawFilterRecord {
  int32_t mode = 0;
  int32_t clusterAligned = 0;
  int64_t minCluster = 0;
  int64_t maxCluster = 0;  // 0 or less: no upper bound
  int32_t exclude = 0;
  int32_t truncate = 0;
  friend bool operator==(const RawFilterRecord&, const RawFilterRecord&) = default;
};
static_assert(sizeof(RawFilterRecord) == 32, "the dialog's record has no padding");

struct RawResultFilter {
  RawFilterRecord values;
  bool on = false;
  // The view's map taken when the filter was applied; not owned.
  const IntervalList* clusterMap = nullptr;
};

}  // namespace zova
