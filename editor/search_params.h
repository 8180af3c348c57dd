#pragma once
// The state of "Search for String" that lives for the whole run: the
// current pattern, the last 32 patterns, and the word that tells what
// "Search Again" repeats. Also the conversions between the dialog's text
// and hex fields.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "editor/string_search.h"

namespace zova {

constexpr size_t kSearchHistoryMax = 32;
constexpr int32_t kSearchTextMax = 512;
constexpr uint32_t kLastSearchString = 0x80000;  // below it: the special-sector kinds

struct SearchHistoryEntry {
  int32_t repetitions = 0;
  bool caseSensitive = false;
  bool unicode = false;
  bool hexFocus = false;
  std::vector<uint8_t> bytes;
  std::u16string text;
};

struct SearchParams {
  std::deque<SearchHistoryEntry> history;  // most recent first
  SearchPattern pattern;
};

// Made on first use, from the cursor and forward.
SearchParams& SearchParamsGet();
bool SearchParamsMade();
// 0 before any search; bit 19 a string search, bits 0-18 special-sector kinds.
uint32_t& LastSearchFlags();

// The pattern goes first; an entry with the same bytes and Unicode flag is
// taken out, else the oldest of 32 is dropped.
void SearchHistoryAdd(SearchParams& params, const SearchPattern& pattern);
// A block copied in the editor since the last look becomes the pattern
// when it fits; true when it did.
bool SearchTakeClipboard(SearchPattern& pattern);
// An empty pattern, a Unicode one shorter than 2 bytes and one whose
// repetitions exceed 65,536 bytes bring the dialog back.
bool SearchPatternUsable(const SearchPattern& pattern);

// The text field's bytes: UTF-16 units, or the current code page with "."
// for characters it lacks; the count written.
int32_t SearchTextToBytes(const char16_t* text, int32_t units, bool unicode, uint8_t* out, int32_t capacity);
// The hex field's bytes as text; units below 0x20 become ".".
int32_t SearchBytesToText(const uint8_t* bytes, int32_t count, bool unicode, char16_t* out, int32_t capacity);
// Bytes as hex pairs parted by blanks, and back; -1 for text that is no hex.
std::u16string SearchBytesToHex(const uint8_t* bytes, int32_t count);
int32_t SearchHexToBytes(const char16_t* text, uint8_t* out, int32_t capacity);

}  // namespace zova
