#pragma once
// What the raw scanner's files share: the sizes it works in and the small
// tests on size codes.
#include <array>
#include <cstdint>
#include <cstring>

#include "scan/raw/raw_byte_search.h"
#include "scan/raw_file_type.h"

namespace zova::raw_scan {

constexpr int64_t kSector = 512;
constexpr int64_t kStaleOpen = 0x40000000;   // an open file this far behind the data is closed
constexpr int64_t kWindow = 0x800000;         // one longest zero run per window
constexpr int64_t kRunLimit = 0x70000000;     // zero runs are cut at this length
constexpr int64_t kDenseRun = 512;            // a dense file ends at a zero run this long
constexpr int32_t kVhdMarker = 75;
constexpr int32_t kEocdBytes = 22;
constexpr int32_t kZip64LocatorBytes = 20;
constexpr int32_t kZip64RecordTail = 98;
constexpr int32_t kLookBack = 64;         // bytes before a sector that the end checks may read
constexpr int64_t kReadOnMax = 64 << 20;  // how far a jumping scan reads on for its open files

// The byte count of a sector up to its last nonzero byte.
inline int32_t RawZeroTail(const uint8_t* s) { return RawNonZeroLength(s, int32_t(kSector)); }

// Where the text of a sector ends: 0 not text, 512 all text.
inline int32_t RawTextEnd(const uint8_t* s) {
  const void* z = std::memchr(s, 0, size_t(kSector));
  const int32_t i = z ? int32_t(static_cast<const uint8_t*>(z) - s) : int32_t(kSector);
  for (int32_t j = i; j < kSector; ++j)
    if (s[j] != 0) return 0;
  for (int32_t j = 0; j < i; ++j)
    if (s[j] < 0x20 && s[j] != '\t' && s[j] != '\r' && s[j] != '\n') return 0;
  return i;
}

// The same for UTF-16 text: the first zero unit ends it.
inline int32_t RawWideTextEnd(const uint8_t* s, int64_t pos, int64_t start) {
  const int32_t phase = int32_t((start - pos) & 1);
  int32_t i = phase;
  while (i + 1 < kSector && (s[i] | s[i + 1]) != 0) i += 2;
  if (i + 1 >= kSector) return int32_t(kSector);
  for (int32_t j = i; j < kSector; ++j)
    if (s[j] != 0) return 0;
  return i;
}

inline bool EndsWith(const uint8_t* data, int64_t length, const void* tail, int64_t n) {
  return length >= n && std::memcmp(data + length - n, tail, size_t(n)) == 0;
}

inline bool KnownCode(const RawFileType& t, uint32_t code) {
  return code != 0 && (!t.exactSizeFlag || (code & kRawSizeUnits));
}

inline uint32_t DistanceCode(const RawFileType& t, int64_t d) {
  uint32_t c = uint32_t(std::clamp<int64_t>(d, 0, kRawSizeMask));
  if (t.exactSizeFlag) c |= kRawSizeUnits;
  return c;
}

constexpr std::array<int32_t, 6> kFixedEndTypes = {3, 4, 5, 6, 7, 9};

}  // namespace zova::raw_scan
