#include "volume/coarse_date.h"

namespace zova {

namespace {

constexpr int kUnixEpochYear = 1970;
constexpr int kHfsEpochYear = 1904;

}  // namespace

CoarseDate HfsTimeToCoarseDate(uint32_t hfsSeconds) {
  if (hfsSeconds < kCoarseHfsOrigin) return 0;
  return CoarseDate((hfsSeconds - kCoarseHfsOrigin) >> kCoarseSecondsShift);
}

void CoarseDateToHfsDate(CoarseDate date, DateTimeRec* rec) {
  const uint32_t seconds = (uint32_t(date) << kCoarseSecondsShift) + kCoarseHfsOrigin;
  SecondsToDateTime(kHfsEpochYear, rec, seconds);
}

CoarseDate UnixTimeToCoarseDate(uint32_t unixTime) {
  if (unixTime < kCoarseUnixOrigin) return 0;
  return CoarseDate((unixTime - kCoarseUnixOrigin) >> kCoarseSecondsShift);
}

void CoarseDateToUnixDate(CoarseDate date, DateTimeRec* rec) {
  if (date == 0) {
    *rec = DateTimeRec();
    return;
  }
  // In 64 bits: dates above the Unix range (2106) come out right instead of
  // wrapping to 1970.
  const int64_t seconds = (int64_t(date) << kCoarseSecondsShift) + kCoarseUnixOrigin;
  SecondsToDateTime(kUnixEpochYear, rec, seconds);
}

CoarseDate FileTimeToCoarseDate(uint64_t fileTime) {
  if (fileTime < kCoarseFileTimeOrigin) return 0;
  const uint64_t q = (fileTime - kCoarseFileTimeOrigin) >> kCoarseFileTimeShift;
  return q > 0xFFFF ? 0 : CoarseDate(q);
}

void CoarseDateToFileTime(CoarseDate date, DateTimeRec* rec) {
  FileTimeToDateTime(rec, (uint64_t(date) << kCoarseFileTimeShift) + kCoarseFileTimeOrigin);
}

}  // namespace zova
