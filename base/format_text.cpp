// Text and inline-byte conversions of the formatter.
#include <algorithm>
#include <climits>
#include <cstring>

#include "base/endian.h"
#include "base/format_engine.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/utf.h"

namespace zova {
namespace {

constexpr int kWideTextMax = 32767;
constexpr int kMaxDots = 3;
constexpr int kQuoteUnits = 2;
constexpr int kMinRoomForQuotes = 3;

static_assert(sizeof(void*) <= 8, "pointer slots hold a 64-bit value");

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One character of a source text: its source units and its output units.
struct CharSize {
  int src;
  int out;
};

template <class Unit>
CharSize NextChar(const char* s, int left) {
  // Bytes that decode to one unit; 0 means a four-byte form (a pair).
  const int oneUnit = Utf8ToWideCore(s, nullptr, left, false, -1);
  if (oneUnit > 0) return {oneUnit, sizeof(Unit) == 1 ? oneUnit : 1};
  return {4, sizeof(Unit) == 1 ? 4 : 2};
}

template <class Unit>
CharSize NextChar(const char16_t* s, int left) {
  const bool pair = left >= 2 && IsHighSurrogate(s[0]) && IsLowSurrogate(s[1]);
  if (sizeof(Unit) == 2) return {pair ? 2 : 1, pair ? 2 : 1};
  if (pair) return {2, 4};
  return {1, s[0] < 0x80 ? 1 : s[0] < 0x800 ? 2 : 3};
}

template <class Unit>
int OutputUnits(const char* s, int len) {
  if (sizeof(Unit) == 1) return len;
  return Utf8ToWideCore(s, nullptr, len, false, INT_MAX);
}

template <class Unit>
int OutputUnits(const char16_t* s, int len) {
  if (sizeof(Unit) == 2) return len;
  return WideToUtf8Core(s, nullptr, len, 0);
}

bool HasSpace(const char* s, int len) { return std::memchr(s, ' ', size_t(len)) != nullptr; }
bool HasSpace(const char16_t* s, int len) { return std::find(s, s + len, u' ') != s + len; }

// The longest run of whole characters from the start within `budget` units;
// returns its end in source units and sets *units.
template <class Unit, class Src>
int PrefixWithin(const Src* s, int len, int budget, int* units) {
  int at = 0;
  int out = 0;
  while (at < len) {
    const CharSize c = NextChar<Unit>(s + at, len - at);
    if (out + c.out > budget) break;
    at += c.src;
    out += c.out;
  }
  *units = out;
  return at;
}

// The longest run of whole characters ending at the end within `budget`
// units (total is the output length of the whole text); returns its start.
template <class Unit, class Src>
int SuffixWithin(const Src* s, int len, int total, int budget, int* units) {
  int at = 0;
  while (at < len && total > budget) {
    const CharSize c = NextChar<Unit>(s + at, len - at);
    at += c.src;
    total -= c.out;
  }
  *units = total;
  return at;
}

}  // namespace

template <class Unit>
template <class Src>
void FormatWriter<Unit>::EmitText(const Src* s, int from, int to) {
  const int n = to - from;
  if constexpr (sizeof(Src) == sizeof(Unit)) {
    std::memcpy(dst_ + pos_, s + from, size_t(n) * sizeof(Unit));
    pos_ += n;
  } else if constexpr (kWide) {
    if (n > 0) pos_ += Utf8ToWideCore(s + from, dst_ + pos_, n, false, room());
  } else {
    pos_ += WideToUtf8Core(s + from, dst_ + pos_, n, room());
  }
}

// Quotes, truncation with dots, padding and the room, in that order.
template <class Unit>
template <class Src>
void FormatWriter<Unit>::LayOutText(const ConvSpec& spec, const Src* s, int srcLen) {
  const int total = OutputUnits<Unit>(s, srcLen);
  int quotes = 0;
  const bool quotable = !spec.hasPrec || spec.prec == 0 || spec.prec >= kQuoteUnits;
  if (spec.flag == '"' && quotable && room() >= kMinRoomForQuotes && (total == 0 || HasSpace(s, srcLen)))
    quotes = kQuoteUnits;
  int from = 0;
  int to = srcLen;
  int kept = total;
  int dots = 0;
  const int prec = spec.hasPrec ? spec.prec : 0;
  if (prec > 0 && total + quotes > prec) {
    if (prec <= quotes) quotes = 0;
    if (total > prec - quotes) {
      dots = std::min(kMaxDots, prec - quotes);
      if (quotes + dots > room()) dots = 0;
      const int budget = prec - quotes - dots;
      if (spec.left)
        to = PrefixWithin<Unit>(s, srcLen, budget, &kept);
      else
        from = SuffixWithin<Unit>(s, srcLen, total, budget, &kept);
    }
  }
  const int width = spec.hasWidth ? std::min(spec.width, room()) : 0;
  const int pad = std::max(0, width - quotes - dots - kept);
  const int textRoom = room() - pad - quotes - dots;
  const bool cut = kept > textRoom;
  if (cut) to = from + PrefixWithin<Unit>(s + from, to - from, textRoom, &kept);

  if (!spec.left) PutRepeat(Unit(' '), pad);
  if (quotes) Put(Unit('"'));
  if (!spec.left) PutRepeat(Unit('.'), dots);
  EmitText(s, from, to);
  if (spec.left) PutRepeat(Unit('.'), dots);
  if (quotes) Put(Unit('"'));
  if (spec.left) PutRepeat(Unit(' '), pad);
  if (cut) ended_ = true;
}

template <class Unit>
void FormatWriter<Unit>::Text(const ConvSpec& spec) {
  const uint8_t* p = Take(PointerSlot(slotMin_));
  const void* text = p ? reinterpret_cast<const void*>(uintptr_t(LoadLe64(p))) : nullptr;
  if (!text) {
    ended_ = true;
    return;
  }
  const bool utf16 = spec.text == TextKind::kUtf16 || (spec.text == TextKind::kNative && kWide);
  const bool plain = !spec.hasWidth && !spec.hasPrec && spec.flag != '"';
  if (utf16) {
    const auto* s = static_cast<const char16_t*>(text);
    if (!(plain && CopyWhole(s, kWideTextMax))) LayOutText(spec, s, WStrLenMax(s, kWideTextMax));
  } else {
    const auto* s = static_cast<const char*>(text);
    if (!(plain && CopyWhole(s, INT_MAX))) LayOutText(spec, s, int(std::min<size_t>(std::strlen(s), INT_MAX)));
  }
}

// The common case of a text in the output's own form that fits: one pass
// that copies up to the NUL. False (nothing counted) when it does not fit.
template <class Unit>
template <class Src>
bool FormatWriter<Unit>::CopyWhole(const Src* s, int most) {
  if constexpr (sizeof(Src) != sizeof(Unit)) {
    return false;
  } else {
    const int limit = std::min(room(), most);
    Unit* out = dst_ + pos_;
    int i = 0;
    for (; i < limit && s[i]; ++i) out[i] = Unit(s[i]);
    if (i == limit && i < most && s[i]) return false;
    pos_ += i;
    return true;
  }
}

namespace {

int UnitsPerByte(ByteForm form) {
  switch (form) {
    case ByteForm::kRaw: return 1;
    case ByteForm::kHexLower:
    case ByteForm::kHexUpper: return 2;
    default: return 4;
  }
}

}  // namespace

template <class Unit>
void FormatWriter<Unit>::PutByte(uint8_t b, ByteForm form, bool spaceForZero) {
  if (form == ByteForm::kRaw) {
    Put(spaceForZero && b == 0 ? Unit(' ') : Unit(b));
    return;
  }
  const bool upper = form == ByteForm::kHexUpper || form == ByteForm::kEscUpper;
  const char* digits = upper ? kHexDigitsUpper : kHexDigitsLower;
  if (form == ByteForm::kEscLower || form == ByteForm::kEscUpper) {
    Put(Unit('\\'));
    Put(Unit('x'));
  }
  Put(Unit(digits[b >> 4]));
  Put(Unit(digits[b & 15]));
}

// Inline bytes: the count is the width, else a precision above 0; neither
// means one byte in one slot; a zero width and precision mean the whole room.
template <class Unit>
void FormatWriter<Unit>::InlineBytes(const ConvSpec& spec) {
  if (spec.negWidth || (!spec.hasWidth && spec.negPrec)) return;
  const int per = UnitsPerByte(spec.bytes);
  if (room() < per) {
    ended_ = true;
    return;
  }
  const size_t slot = SmallSlot(slotMin_);
  if (!spec.hasWidth && !spec.hasPrec) {
    const uint8_t* p = Take(slot);
    if (!p) {
      ended_ = true;
      return;
    }
    PutByte(p[0], spec.bytes, false);
    return;
  }
  int count = room();
  if (spec.hasWidth && spec.width > 0)
    count = spec.width;
  else if (spec.hasPrec && spec.prec > 0)
    count = spec.prec;
  const uint8_t* p = Take(RoundUpToSlot(size_t(count), slot));
  if (!p) {
    ended_ = true;
    return;
  }
  const int fit = std::min(count, room() / per);
  for (int i = 0; i < fit; ++i) PutByte(p[i], spec.bytes, true);
  if (fit < count) ended_ = true;
}

template void FormatWriter<char>::Text(const ConvSpec&);
template void FormatWriter<char16_t>::Text(const ConvSpec&);
template void FormatWriter<char>::InlineBytes(const ConvSpec&);
template void FormatWriter<char16_t>::InlineBytes(const ConvSpec&);

}  // namespace zova
