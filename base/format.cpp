/*
 * Expands a printf-like format into a caller's buffer, walking the format and a packed argument
 * record side by side. The main loop hands plain text, escapes and conversions to methods that
 * return the format position where the next step goes on. They share the write position, the read
 * position in the record, the slot minimum and a flag that stops the loop once something does not
 * fit or an argument is missing. FormatCore picks the unit type, and without a record it writes
 * the argument signature instead.
 */
#include "base/format.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/endian.h"
#include "base/format_engine.h"
#include "base/format_settings.h"
#include "base/numbers.h"
#include "base/utf.h"

namespace zova {
namespace {

constexpr char16_t kNoBreakSpace = 0xA0;
constexpr int kSizeMinRoom = 5;
constexpr int kSizeDefaultWidth = 9;

}  // namespace

template <class Unit>
Unit FormatWriter<Unit>::Nbsp() const {
  if constexpr (kWide) return kNoBreakSpace;
  return Unit(NbspByte());
}

template <class Unit>
const uint8_t* FormatWriter<Unit>::Take(size_t n) {
  // Comparing n with what is left, instead of adding it to argPos_, cannot wrap even when
  // argsSize_ is SIZE_MAX, because argPos_ never passes argsSize_.
  if (argsSize_ - argPos_ < n) return nullptr;
  const uint8_t* p = args_ + argPos_;
  argPos_ += n;
  return p;
}

// "*" values come after the letter, width first: the low 16 bits, signed.
template <class Unit>
bool FormatWriter<Unit>::TakeStars(ConvSpec* spec) {
  auto takeOne = [&](bool* has, int* value, bool* negative) {
    const uint8_t* p = Take(SmallSlot(slotMin_));
    if (!p) return false;
    // For 0x10006 the low half gives a width of 6; 0xFFFB reads as -5, which leaves the width
    // absent and 0.
    const int16_t v = int16_t(LoadLe16(p));
    *has = v >= 0;
    *negative = v < 0;
    *value = std::max<int>(v, 0);
    return true;
  };
  if (spec->widthStar && !takeOne(&spec->hasWidth, &spec->width, &spec->negWidth)) return false;
  if (spec->precStar && !takeOne(&spec->hasPrec, &spec->prec, &spec->negPrec)) return false;
  return true;
}

template <class Unit>
int FormatWriter<Unit>::Run(const char* fmt) {
  const char* f = fmt;
  // Each step starts with at least one free unit, which Escape and the single Puts here rely on.
  // The closing NUL may land at dst_[maxlen_], so the buffer must hold maxlen_ + 1 units.
  while (*f && !ended_ && room() > 0) {
    switch (*f) {
      case '%':
        if (f[1] == '%') {
          Put(Unit('%'));
          f += 2;
        } else {
          f = Conversion(f + 1);
        }
        break;
      case '\\': f = Escape(f + 1); break;
      case '~':
        Put(Nbsp());
        ++f;
        break;
      default: f = Literal(f); break;
    }
  }
  dst_[pos_] = 0;
  return pos_;
}

namespace {

// Bytes that end a run of plain text.
struct RunStops {
  bool stop[256] = {};
  constexpr RunStops() {
    for (const char c : {'\0', '%', '\\', '~'}) stop[uint8_t(c)] = true;
  }
};
constexpr RunStops kRunStops;

}  // namespace

// Copies one run of plain text; a run cut by the room ends output.
template <class Unit>
const char* FormatWriter<Unit>::Literal(const char* f) {
  const int n = room();
  if constexpr (!kWide) {
    // Narrow output: scan and copy in one pass.
    Unit* out = dst_ + pos_;
    int i = 0;
    while (i < n && !kRunStops.stop[uint8_t(f[i])]) {
      out[i] = f[i];
      ++i;
    }
    pos_ += i;
    if (i == n && !kRunStops.stop[uint8_t(f[i])]) ended_ = true;
    return f + i;
  } else {
    const char* end = f;
    while (!kRunStops.stop[uint8_t(*end)]) ++end;
    const int len = int(std::min<ptrdiff_t>(end - f, INT_MAX));
    // A UTF-8 run never gives more units than bytes, so only a long run
    // needs to be measured; the measure keeps surrogate pairs whole.
    const int bytes = len > n ? Utf8ToWideCore(f, nullptr, len, false, -n) : len;
    pos_ += Utf8ToWideCore(f, dst_ + pos_, bytes, false, n);
    // A pair that did not fit can leave a unit free, so room alone would not stop the loop and a
    // later conversion could still write.
    if (bytes < len) ended_ = true;
    return f + len;
  }
}

template <class Unit>
const char* FormatWriter<Unit>::Escape(const char* f) {
  switch (*f) {
    case 'n':
      if (room() < 2) {
        ended_ = true;
      } else {
        Put(Unit('\r'));
        Put(Unit('\n'));
      }
      return f + 1;
    case '\\':
    case '~': Put(Unit(*f)); return f + 1;
    case '^':
    case '$': return f + 1;
    default: Put(Unit('\\')); return f;  // the next character is ordinary text
  }
}

template <class Unit>
const char* FormatWriter<Unit>::Conversion(const char* f) {
  ConvSpec spec;
  f = ParseConvSpec(f, &spec);
  // The stars must be taken before the switch: they precede the value in the record, and the
  // methods below read width and precision from the spec.
  if (spec.letter == 0 || ((spec.widthStar || spec.precStar) && !TakeStars(&spec))) {
    ended_ = true;
    return f;
  }
  switch (spec.letter) {
    // Writes nothing and takes no argument: "%8$" raises the minimum to 8 for the conversions
    // after it, and "%$" puts it back to 0.
    case '$': slotMin_ = spec.hasWidth ? size_t(spec.width) : 0; break;
    case '#': break;
    case 's': Text(spec); break;
    case 'c': InlineBytes(spec); break;
    case 'V': Size(spec); break;
    default: Integer(spec); break;
  }
  return f;
}

namespace {

uint64_t LoadValue(const uint8_t* p, int size) {
  if (size == 2) return LoadLe16(p);
  if (size == 4) return LoadLe32(p);
  return LoadLe64(p);
}

}  // namespace

template <class Unit>
void FormatWriter<Unit>::Integer(const ConvSpec& spec) {
  const uint8_t* p = Take(IntegerSlot(spec, slotMin_));
  if (!p) {
    ended_ = true;
    return;
  }
  uint64_t value = LoadValue(p, spec.valueSize);
  // Among the 2-byte forms only "%hi" is signed: 0xFFFF is widened to 0xFFFFFFFF and prints as -1.
  if (spec.valueSize == 2 && spec.letter == 'i') value = uint32_t(int32_t(int16_t(value)));
  IntegerStyle style;
  style.width = spec.hasWidth ? spec.width : 0;
  style.zero = spec.zero;
  style.left = spec.left;
  style.plus = spec.plus;
  style.separator = spec.flag == '~' ? uint16_t(Nbsp()) : uint16_t(uint8_t(spec.flag));
  const int n = FormatInteger(spec.letter, dst_ + pos_, room(), style, value, spec.valueSize == 8, kWide);
  if (n == 0) ended_ = true;
  pos_ += n;
}

// A size with unit: an 8-byte value with its top bit set is shown as "-" and
// its magnitude; the text is padded with spaces to the effective width.
template <class Unit>
void FormatWriter<Unit>::Size(const ConvSpec& spec) {
  const uint8_t* p = Take(IntegerSlot(spec, slotMin_));
  if (!p) {
    ended_ = true;
    return;
  }
  const uint64_t value = LoadValue(p, spec.valueSize);
  const bool negative = spec.valueSize == 8 && (value >> 63) != 0;
  // Unsigned subtraction also holds for the lowest value: 0x8000000000000000 gives itself, which
  // is the right magnitude, 2^63.
  const uint64_t magnitude = negative ? 0 - value : value;
  const int sign = negative || spec.plus ? 1 : 0;
  if (room() < kSizeMinRoom + sign) {
    ended_ = true;
    return;
  }
  // -1 stands for no width: the default length is then asked for below, and pad comes out as 0.
  int width = -1;
  if (spec.hasWidth) {
    width = spec.width;
    // A positive precision caps the width: "%10.7IV" works with 7, so a text of 6 units gets one
    // space.
    if (spec.hasPrec && spec.prec > 0) width = std::min(width, spec.prec);
    width = std::min(width, room());
  }
  // The text is built aside because its length must be known before the padding and the sign are
  // written in front of it.
  char text[kSizeTextBytes];
  const int len = FormatSizeWithUnit(text, std::min(width >= 0 ? width : kSizeDefaultWidth, room() - sign), magnitude);
  if (sign + len > room()) {
    ended_ = true;
    return;
  }
  const int pad = std::max(0, width - sign - len);
  if (!spec.left) PutRepeat(Unit(' '), pad);
  if (sign) Put(Unit(negative ? '-' : '+'));
  for (int i = 0; i < len; ++i) {
    const uint8_t b = uint8_t(text[i]);
    Put(kWide && b == NbspByte() ? Unit(kNoBreakSpace) : Unit(b));
  }
  if (spec.left) PutRepeat(Unit(' '), pad);
}

// The explicit instantiations emit the members defined above for both unit types, so that other
// source files can link to them.
template class FormatWriter<char>;
template class FormatWriter<char16_t>;

int FormatCore(void* dst, const char* fmt, const uint8_t* args, size_t argsSize, int maxlen, bool wide) {
  if (!dst) return 0;
  maxlen = std::max(maxlen, 0);
  if (!fmt) fmt = "";
  if (wide) {
    auto* out = static_cast<char16_t*>(dst);
    // Null args select signature mode, an empty record does not: ArgRecord::data() falls back to
    // the inline buffer and is never null.
    if (!args) return FormatSignature(out, fmt, maxlen);
    return FormatWriter<char16_t>(out, maxlen, args, argsSize).Run(fmt);
  }
  auto* out = static_cast<char*>(dst);
  if (!args) return FormatSignature(out, fmt, maxlen);
  return FormatWriter<char>(out, maxlen, args, argsSize).Run(fmt);
}

int FormatCore(void* dst, const char* fmt, const uint8_t* args, int maxlen, bool wide) {
  return FormatCore(dst, fmt, args, kArgsUnbounded, maxlen, wide);
}

int FormatNarrow(char* dst, const char* fmt, const uint8_t* args, int maxlen) {
  return FormatCore(dst, fmt, args, kArgsUnbounded, maxlen, false);
}

int FormatWide(char16_t* dst, const char* fmt, const uint8_t* args, int maxlen) {
  return FormatCore(dst, fmt, args, kArgsUnbounded, maxlen, true);
}

int FormatNarrow(char* dst, const char* fmt, const ArgRecord& args, int maxlen) {
  return FormatCore(dst, fmt, args.data(), args.size(), maxlen, false);
}

int FormatWide(char16_t* dst, const char* fmt, const ArgRecord& args, int maxlen) {
  return FormatCore(dst, fmt, args.data(), args.size(), maxlen, true);
}

int FormatSignatureWide(char16_t* dst, const char* fmt, int maxlen) {
  return FormatCore(dst, fmt, nullptr, 0, maxlen, true);
}

}  // namespace zova
