#include "editor/search_params.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/codepage_convert.h"
#include "base/endian.h"
#include "editor/edit_buffer.h"

namespace zova {
namespace {

constexpr int kCurrentCodepage = -1;
constexpr char16_t kControlMark = u'.';
constexpr char16_t kFirstPrintable = 0x20;

std::unique_ptr<SearchParams>& Params() {
  static std::unique_ptr<SearchParams> params;
  return params;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

SearchParams& SearchParamsGet() {
  std::unique_ptr<SearchParams>& p = Params();
  if (!p) {
    p = std::make_unique<SearchParams>();
    p->pattern.fromCursor = true;
    p->pattern.forward = true;
  }
  return *p;
}

bool SearchParamsMade() { return Params() != nullptr; }

uint32_t& LastSearchFlags() {
  static uint32_t flags = 0;
  return flags;
}

void SearchHistoryAdd(SearchParams& params, const SearchPattern& p) {
  const int32_t n = std::clamp(p.length, 0, kSearchPatternMax);
  SearchHistoryEntry e;
  e.repetitions = p.repetitions;
  e.caseSensitive = p.caseSensitive;
  e.unicode = p.unicode;
  e.hexFocus = p.hexFocus;
  e.bytes.assign(p.bytes, p.bytes + n);
  e.text.assign(p.text, std::find(p.text, p.text + kSearchTextUnits - 1, u'\0'));
  auto& h = params.history;
  const auto same = std::find_if(h.begin(), h.end(), [&](const SearchHistoryEntry& o) {
    return o.bytes == e.bytes && o.unicode == e.unicode;
  });
  if (same != h.end())
    h.erase(same);
  else if (h.size() >= kSearchHistoryMax)
    h.pop_back();
  h.push_front(std::move(e));
}

bool SearchTakeClipboard(SearchPattern& p) {
  const EditorClipboard& c = EditorClipboardBlock();
  if (c.generation == p.clipboardSeen || c.data.size() >= size_t(kSearchPatternMax)) return false;
  p.clipboardSeen = c.generation;
  p.length = int32_t(c.data.size());
  std::memcpy(p.bytes, c.data.data(), c.data.size());
  p.repetitions = 0;
  p.caseSensitive = false;
  p.hexFocus = true;
  const int32_t n = SearchBytesToText(p.bytes, p.length, false, p.text, kSearchTextMax);
  p.text[n] = 0;
  return true;
}

bool SearchPatternUsable(const SearchPattern& p) {
  if (p.length <= 0 || (p.unicode && p.length < 2)) return false;
  return SearchPatternSpan(p) != 0;
}

int32_t SearchTextToBytes(const char16_t* text, int32_t units, bool unicode, uint8_t* out, int32_t capacity) {
  if (unicode) {
    const int32_t n = std::min(units, capacity / 2);
    for (int32_t i = 0; i < n; ++i) StoreLe16(out + 2 * i, uint16_t(text[i]));
    return n * 2;
  }
  return WideToCodepageBytes(text, reinterpret_cast<char*>(out), std::min(units, capacity), char(kControlMark), false,
                             kCurrentCodepage, capacity);
}

int32_t SearchBytesToText(const uint8_t* bytes, int32_t count, bool unicode, char16_t* out, int32_t capacity) {
  int32_t n = 0;
  if (unicode) {
    n = std::min(count / 2, capacity);
    for (int32_t i = 0; i < n; ++i) out[i] = char16_t(LoadLe16(bytes + 2 * i));
  } else {
    n = OemToWide(reinterpret_cast<const char*>(bytes), out, std::min(count, capacity), kCurrentCodepage, capacity);
  }
  for (int32_t i = 0; i < n; ++i)
    if (out[i] < kFirstPrintable) out[i] = kControlMark;
  return n;
}

std::u16string SearchBytesToHex(const uint8_t* bytes, int32_t count) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s;
  for (int32_t i = 0; i < count; ++i) {
    if (i) s += u' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 0xF];
  }
  return s;
}

int32_t SearchHexToBytes(const char16_t* text, uint8_t* out, int32_t capacity) {
  int32_t n = 0;
  int high = -1;
  for (const char16_t* c = text; *c; ++c) {
    if (*c == u' ' || *c == u'\t') {
      if (high >= 0) return -1;  // a lone digit
      continue;
    }
    const int d = HexDigit(*c);
    if (d < 0) return -1;
    if (high < 0) {
      high = d;
      continue;
    }
    if (n >= capacity) return -1;
    out[n++] = uint8_t(high << 4 | d);
    high = -1;
  }
  return high >= 0 ? -1 : n;
}

}  // namespace zova
