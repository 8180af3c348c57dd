// The two dates a tree node keeps of an NTFS file: the earliest of its
// created, record-changed and accessed times, and the latest of its created,
// modified and record-changed times, a time before 1980 counting as none.
#include "fs/ntfs/ntfs_item_info.h"

#include <gtest/gtest.h>

#include "volume/coarse_date.h"

namespace zova {
namespace {

// The FILETIME of coarse date `units`, halfway into it.
constexpr int64_t At(uint16_t units) {
  return int64_t(kCoarseFileTimeOrigin + (uint64_t(units) << kCoarseFileTimeShift) + (1ull << 38));
}
constexpr int64_t kBefore1980 = int64_t(kCoarseFileTimeOrigin - 1);

TEST(NtfsDateRange, TakesTheEarliestAndTheLatestOfTheTimesThatCount) {
  struct Case {
    const char* what;
    int64_t created, modified, changed, accessed;
    CoarseDate first, last;
  } cases[] = {
      {"no times", 0, 0, 0, 0, 0, 0},
      {"all before 1980", kBefore1980, kBefore1980, kBefore1980, kBefore1980, 0, 0},
      {"one time for all", At(900), At(900), At(900), At(900), 900, 900},
      {"modified counts for the latest only", At(500), At(100), At(600), At(700), 500, 600},
      {"accessed counts for the earliest only", At(500), At(800), At(600), At(100), 100, 800},
      {"a missing created time", 0, At(300), At(400), At(350), 350, 400},
      {"only accessed", 0, 0, 0, At(42), 42, 0},
      {"only modified", kBefore1980, At(77), 0, 0, 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t times[4] = {c.created, c.modified, c.changed, c.accessed};
    const VfsDatePair d = NtfsDateRange(times);
    EXPECT_EQ(d.first, c.first);
    EXPECT_EQ(d.last, c.last);
  }
}

}  // namespace
}  // namespace zova
