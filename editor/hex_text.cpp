#include "editor/hex_text.h"

#include <algorithm>

#include "editor/codepage_choice.h"

namespace zova {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
constexpr int32_t kGroupPairs = 8;
constexpr int32_t kPairUnits = 2;
constexpr int32_t kGroupSpaceRoom = 4;
constexpr int32_t kPairSpaceRoom = 3;
constexpr int32_t kColumnGap = 2;

class Writer {
 public:
  Writer(char16_t* out, int32_t capacity) : out_(out), capacity_(capacity) {}
  bool Room(int32_t n) const { return capacity_ - length_ >= n; }
  void Put(char16_t c) {
    if (out_) out_[length_] = c;
    ++length_;
  }
  void Spaces(int32_t n) {
    for (int32_t i = 0; i < n; ++i) Put(u' ');
  }
  int32_t length() const { return length_; }
  void Cut(int32_t length) { length_ = length; }
  void End() {
    if (out_) out_[length_] = 0;
  }

 private:
  char16_t* out_;
  int32_t capacity_;
  int32_t length_ = 0;
};

int32_t SeparatorBefore(int32_t pair) { return pair % kGroupPairs == 0 ? 2 : 1; }

// The separator before pair i; false when it does not fit.
bool PutSeparator(Writer& w, int32_t pair) {
  const int32_t spaces = SeparatorBefore(pair);
  if (!w.Room(spaces == 2 ? kGroupSpaceRoom : kPairSpaceRoom)) return false;
  w.Spaces(spaces);
  return true;
}

void PutPair(Writer& w, const HexTextRequest& r, int32_t i) {
  if (i >= r.available || !r.bytes) {
    w.Spaces(kPairUnits);
    return;
  }
  w.Put(kHexDigits[r.bytes[i] >> 4]);
  w.Put(kHexDigits[r.bytes[i] & 15]);
}

// The characters of the column, through the display code page.
void PutChars(Writer& w, const HexTextRequest& r, int32_t chars) {
  char16_t text[kHexTextCapacity];
  const bool unicode = EditorCodepage().unicode;
  const int32_t shown = std::min(chars, unicode ? r.available / 2 : r.available);
  int32_t n = 0;
  if (r.bytes && shown > 0)
    n = unicode ? EditorUnitsToDisplayText(r.bytes, shown, text)
                : EditorBytesToDisplayText(r.bytes, shown, EditorCodepage().row, text);
  for (int32_t i = 0; i < chars && w.Room(1); ++i) w.Put(i < n ? text[i] : u' ');
}

}  // namespace

HexTextResult HexTextLayout(const HexTextRequest& r, char16_t* out) {
  Writer w(out, std::min(r.capacity, kHexTextCapacity));
  HexTextResult result;
  int32_t pairs = 0;
  for (; pairs < r.count; ++pairs) {
    if (pairs > 0 && !PutSeparator(w, pairs)) break;
    if (!w.Room(kPairUnits)) break;
    PutPair(w, r, pairs);
  }
  const int32_t beforeTrailing = w.length();
  if (r.trailing && pairs == r.count && pairs > 0) PutSeparator(w, pairs);
  result.consumed = pairs;
  const bool unicode = EditorCodepage().unicode;
  int32_t chars = std::min(r.chars, r.count);
  if (unicode) chars /= 2;
  const bool fits = r.trailing ? beforeTrailing + kColumnGap <= r.capacity : beforeTrailing + kColumnGap < r.capacity;
  if (chars > 0 && pairs == r.count && fits) {
    w.Cut(beforeTrailing);
    w.Spaces(kColumnGap);
    const int32_t start = w.length();
    PutChars(w, r, chars);
    const int32_t written = w.length() - start;
    result.consumed = unicode ? 2 * written : written;
  }
  w.End();
  result.length = w.length();
  return result;
}

int32_t HexTextWidth(int32_t count, int32_t chars) {
  HexTextRequest r;
  r.count = count;
  r.available = count;
  r.chars = chars;
  r.trailing = true;
  return HexTextLayout(r, nullptr).length;
}

int32_t HexTextColumnOf(int32_t count, int32_t position, bool inChars) {
  HexTextRequest r;
  r.trailing = true;
  if (!inChars) {
    r.count = r.available = position;
    return HexTextLayout(r, nullptr).length;
  }
  r.count = r.available = count;
  r.chars = std::max(position, 1);
  const int32_t length = HexTextLayout(r, nullptr).length;
  return position > 0 ? length : length - 1;
}

int32_t HexTextBytesFitting(int32_t count, int32_t chars, int32_t width) {
  HexTextRequest r;
  r.count = r.available = count;
  r.chars = chars;
  r.capacity = width;
  return HexTextLayout(r, nullptr).consumed;
}

HexTextCell HexTextSnapColumn(int32_t count, int32_t chars, int32_t column) {
  HexTextCell cell;
  const bool unicode = EditorCodepage().unicode;
  const int32_t shownChars = std::min(chars, count) / (unicode ? 2 : 1);
  const int32_t charsAt = HexTextColumnOf(count, 0, true);
  if (shownChars > 0 && column >= charsAt) {
    cell.position = std::min(column - charsAt, shownChars - 1);
    cell.column = charsAt + cell.position;
    cell.width = 1;
    cell.inChars = true;
    if (unicode) cell.position *= 2;
    return cell;
  }
  for (int32_t p = count - 1; p >= 0; --p) {
    const int32_t at = HexTextColumnOf(count, p, false);
    if (at <= column || p == 0) {
      cell.position = p;
      cell.column = at;
      return cell;
    }
  }
  return cell;
}

int32_t HexTextStepColumn(int32_t count, int32_t chars, int32_t column, bool forward) {
  if (count <= 0) return column;
  const HexTextCell cell = HexTextSnapColumn(count, chars, column);
  const int32_t shownChars = std::min(chars, count) / (EditorCodepage().unicode ? 2 : 1);
  const int32_t charsAt = HexTextColumnOf(count, 0, true);
  const int32_t lastChar = charsAt + shownChars - 1;
  const int32_t lastPair = HexTextColumnOf(count, count - 1, false);
  if (forward) {
    if (cell.inChars) return std::min(column + 1, lastChar);
    if (column == cell.column) return column + 1;
    if (cell.position + 1 < count) return HexTextColumnOf(count, cell.position + 1, false);
    return shownChars > 0 ? charsAt : column;
  }
  if (cell.inChars) return column > charsAt ? column - 1 : lastPair + 1;
  if (column > cell.column) return cell.column;
  return cell.position > 0 ? HexTextColumnOf(count, cell.position - 1, false) + 1 : column;
}

int32_t HexTextParse(const char16_t* text, int32_t length, uint8_t* bytes, int32_t maximum) {
  auto value = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return 0;
  };
  int32_t i = 0;
  int32_t n = 0;
  while (n < maximum) {
    while (i < length && text[i] == u' ') ++i;
    if (i >= length) break;
    const int high = value(text[i++]);
    if (i >= length) {
      bytes[n++] = uint8_t(high);
      break;
    }
    bytes[n++] = uint8_t(high << 4 | value(text[i++]));
  }
  return n;
}

}  // namespace zova
