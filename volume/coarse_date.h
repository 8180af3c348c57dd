#pragma once
// The 16-bit dates every tree node keeps (the earliest and the latest date of
// what it holds). A unit is a fixed slice of time from an origin that depends
// on the time base the date came from; 0 means no date. Dates of one volume
// all come from its own file system, so only dates of one origin are ever
// compared.
#include <cstdint>

#include "base/datetime.h"

namespace zova {

using CoarseDate = uint16_t;

// Unix: from 1980-01-01 in units of 65,536 seconds.
constexpr uint32_t kCoarseUnixOrigin = 315532800;
// FILETIME: from 1980-01-01 in units of 2^39 x 100 ns.
constexpr uint64_t kCoarseFileTimeOrigin = 0x01A8E79FE1D58000ull;
constexpr int kCoarseFileTimeShift = 39;
// HFS: from 1989-12-10 (seconds after 1904-01-01), not 1980; it stays so.
constexpr uint32_t kCoarseHfsOrigin = 0xA1A74D00u;
constexpr int kCoarseSecondsShift = 16;

// hfsSeconds: the on-disk big-endian field, already loaded (LoadBe32).
CoarseDate HfsTimeToCoarseDate(uint32_t hfsSeconds);
// The seconds wrap in 32 bits as the file system's own do; 0 is 1989-12-10.
void CoarseDateToHfsDate(CoarseDate date, DateTimeRec* rec);

CoarseDate UnixTimeToCoarseDate(uint32_t unixTime);
// 0 gives an all-zero record.
void CoarseDateToUnixDate(CoarseDate date, DateTimeRec* rec);

// 0 before 1980 and after 2094 (the quotient must fit 16 bits: never clipped).
CoarseDate FileTimeToCoarseDate(uint64_t fileTime);
// 0 is 1980-01-01 00:00:00.
void CoarseDateToFileTime(CoarseDate date, DateTimeRec* rec);

}  // namespace zova
