#pragma once
// Unix times of the ext and Btrfs inodes as FILETIMEs (100 ns from 1601).
#include <cstdint>

namespace zova {

constexpr int64_t kFileTimeEpochSeconds = 11644473600;  // 1601 to 1970
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr uint32_t kNanosecondsPerFileTimeUnit = 100;

// Signed seconds from 1970 and nanoseconds.
constexpr int64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
  return (seconds + kFileTimeEpochSeconds) * kFileTimeUnitsPerSecond + nanoseconds / kNanosecondsPerFileTimeUnit;
}

}  // namespace zova
