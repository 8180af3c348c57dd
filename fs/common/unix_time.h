#pragma once
// Unix times of the ext and Btrfs inodes as FILETIMEs (100 ns from 1601).
#include <cstdint>
#include <limits>

namespace zova {

constexpr int64_t kFileTimeEpochSeconds = 11644473600;  // 1601 to 1970
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr uint32_t kNanosecondsPerFileTimeUnit = 100;

// The seconds a FILETIME can count, with room left for the largest
// nanosecond field; damaged times past them saturate.
constexpr int64_t kFileTimeMaxUnixSeconds =
    (std::numeric_limits<int64_t>::max() - int64_t(UINT32_MAX / kNanosecondsPerFileTimeUnit)) /
        kFileTimeUnitsPerSecond -
    kFileTimeEpochSeconds;
constexpr int64_t kFileTimeMinUnixSeconds =
    std::numeric_limits<int64_t>::min() / kFileTimeUnitsPerSecond - kFileTimeEpochSeconds;

// Signed seconds from 1970 and nanoseconds.
constexpr int64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
  if (seconds > kFileTimeMaxUnixSeconds) return std::numeric_limits<int64_t>::max();
  if (seconds < kFileTimeMinUnixSeconds) return std::numeric_limits<int64_t>::min();
  return (seconds + kFileTimeEpochSeconds) * kFileTimeUnitsPerSecond + nanoseconds / kNanosecondsPerFileTimeUnit;
}

}  // namespace zova
