#pragma once
// File times of an open handle, as packed DOS date/time values (date in the
// high word, time in the low word; 0 = no value), and their conversion to
// and from FILETIME.
#include <cstdint>

namespace zova {

// Each out pointer may be null. A failed last-write read zeroes all three
// and fails; another failed read gives 0 for that time. True when at least
// one time was read.
bool DosGetFileTimes(uint16_t handle, uint32_t* creation, uint32_t* lastAccess, uint32_t* lastWrite);
// Null or 0 leaves a time as it is. Only a failing last-write set fails.
bool DosSetFileTimes(uint16_t handle, const uint32_t* creation, const uint32_t* lastAccess, const uint32_t* lastWrite);

// 0 stays 0 both ways.
uint64_t DosDateTimeToFileTime(uint32_t packed);
uint32_t FileTimeToDosDateTime(uint64_t fileTime);

}  // namespace zova
