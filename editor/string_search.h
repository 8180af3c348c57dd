#pragma once
// The search for a byte pattern in an open object: forwards or backwards,
// from a position or over the whole object, repeated, without regard to
// case (bytes through the built-in table, UTF-16 units at either byte
// alignment), only at one offset of each sector, or past the end of a run
// of repetitions. The object is read in windows that overlap by the
// pattern's length rounded up to whole sectors, so a match across a window
// boundary is found.
#include <cstdint>
#include <functional>

#include "volume/file_ref.h"

namespace zova {

constexpr int32_t kSearchPatternMax = 1026;
constexpr int32_t kSearchTextUnits = 513;
constexpr int64_t kSearchSpanMax = 65536;  // pattern bytes times repetitions

struct SearchPattern {
  int32_t length = 0;
  int32_t sectorOffset = 0;
  int32_t repetitions = 0;  // 1 or less: once
  bool seekEnd = false;
  bool caseSensitive = false;
  bool sectorOffsetMode = false;
  bool unicode = false;
  bool forward = true;
  bool fromCursor = true;
  bool hexFocus = false;
  uint32_t clipboardSeen = 0;
  uint8_t bytes[kSearchPatternMax] = {};
  char16_t text[kSearchTextUnits] = {};
};

enum class SearchResult : int32_t { kNotFound = 1, kFound = 2, kNothing = 3, kStopped = 4 };

// Told after each read: the sector read and the share of the object done;
// false stops the search.
using SearchProgress = std::function<bool(int64_t sector, int32_t percent)>;

// position: in, the cursor's object offset (from cursor); out, the match.
SearchResult SearchStringEngine(const FileRef& ref, const SearchPattern& pattern, const SearchProgress& progress,
                                int64_t& position);
// The bytes searched for: the pattern repeated, folded unless case matters.
int32_t SearchPatternSpan(const SearchPattern& pattern);

// The first (last) index in [0, count) where the pattern starts, -1 none;
// the buffer holds count + length - 1 bytes.
int64_t BytesFindForward(const uint8_t* pattern, const uint8_t* buffer, int32_t length, int64_t count);
int64_t BytesFindBackward(const uint8_t* pattern, const uint8_t* buffer, int32_t length, int64_t count);

}  // namespace zova
