/*
 * Parses one conversion after its percent sign and, on top of that, turns a whole format into a
 * short text naming the arguments it takes. The parser tries each part once in a fixed order and
 * reports an unknown conversion as letter 0. The signature writer uses the same parser and slot
 * sizes as the formatter and tracks the slot minimum itself, so that both see the same
 * conversions.
 */
#include <algorithm>

#include "base/format.h"
#include "base/format_engine.h"
#include "base/format_settings.h"

namespace zova {
namespace {

constexpr int kWidthCap = 100000;
constexpr int kPrecisionCap = 32767;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits; the value stops growing once it reaches the cap.
const char* ReadCount(const char* f, int cap, int* value) {
  int v = 0;
  // The cap decides whether another digit is added and is not itself the largest result: with
  // 100000, "1234567" gives 123456. That keeps v far from overflow, while the remaining digits are
  // still consumed.
  for (; IsDigit(*f); ++f)
    if (v < cap) v = v * 10 + (*f - '0');
  *value = v;
  return f;
}

bool IsIntegerLetter(char c) {
  return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'b' || c == 'V';
}


// Fills in the letter when none follows the size letter: "%I" prints as d, "%p" as X and "%Q" as
// u.
char LetterAlone(char size) {
  if (size == 'Q') return 'u';
  if (size == 'p') return 'X';
  return 'd';
}

const char* ReadLetter(const char* f, ConvSpec* spec) {
  const char c = *f;
  if (const int size = SizeOfLetter(c)) {
    spec->valueSize = size;
    spec->slotFixed8 = c == 'q' || c == 'Q';
    if (IsIntegerLetter(f[1])) {
      spec->letter = f[1];
      return f + 2;
    }
    spec->letter = LetterAlone(c);
    return f + 1;
  }
  switch (c) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'b':
      spec->valueSize = 4;
      spec->letter = c;
      return f + 1;
    case 's':
    case 'S':
      spec->letter = 's';
      if (f[1] == '8' || f[1] == 'c') {
        spec->text = TextKind::kUtf8;
        return f + 2;
      }
      return f + 1;
    case 'W':
      spec->letter = 's';
      spec->text = TextKind::kUtf16;
      return f + 1;
    case 'c':
      spec->letter = 'c';
      if (f[1] == 'x' || f[1] == 'X') {
        spec->bytes = f[1] == 'x' ? ByteForm::kHexLower : ByteForm::kHexUpper;
        return f + 2;
      }
      if (f[1] == 's' && (f[2] == 'x' || f[2] == 'X')) {
        spec->bytes = f[2] == 'x' ? ByteForm::kEscLower : ByteForm::kEscUpper;
        return f + 3;
      }
      return f + 1;
    case '$':
    case '#':
      spec->letter = c;
      return f + 1;
    default:
      spec->letter = 0;  // unknown, also "i" and "V" without a size letter
      return f;
  }
}

}  // namespace

const char* ParseConvSpec(const char* f, ConvSpec* spec) {
  // Unsigned, so that a byte such as 0xFF can equal NbspByte(). The test for 0 below keeps the end
  // of the format from being stepped over if that byte is set to 0.
  const uint8_t first = uint8_t(*f);
  if (first == ' ' || first == '"' || first == '\'' || first == ',' || first == '~') {
    spec->flag = char(first);
    ++f;
  } else if (first != 0 && first == NbspByte()) {
    spec->flag = '~';
    ++f;
  }
  // No part is tried twice, so "%+-5d" takes the plus, finds "-" where the letter is due and ends
  // as unknown.
  if (*f == '-') {
    spec->left = true;
    ++f;
  }
  // Read before the width, so "%08p" means zero fill with width 8, and "%0d" has no width.
  if (*f == '0') {
    spec->zero = true;
    ++f;
  }
  if (*f == '*') {
    spec->widthStar = true;
    ++f;
  } else if (IsDigit(*f)) {
    spec->hasWidth = true;
    f = ReadCount(f, kWidthCap, &spec->width);
  }
  if (*f == '+') {
    spec->plus = true;
    ++f;
  }
  if (*f == '.') {
    ++f;
    if (*f == '*') {
      spec->precStar = true;
      ++f;
    } else {
      spec->hasPrec = true;
      f = ReadCount(f, kPrecisionCap, &spec->prec);
    }
  }
  return ReadLetter(f, spec);
}

namespace {

const char* SignatureOfValue(const ConvSpec& spec, size_t slotMin) {
  if (spec.valueSize == 2) return "h";
  if (spec.valueSize == 4) return "l";
  // An 8-byte value is "Q" in an 8-byte slot and "I" in a wider one, as under "%16$"; "q" and "Q"
  // keep 8 and stay "Q".
  return IntegerSlot(spec, slotMin) == kWideSlot ? "Q" : "I";
}

// Where the formatter would skip an escape, so that "\%" is seen as text.
const char* SkipEscape(const char* f) {
  const char c = f[1];
  // Must list the same characters as FormatWriter::Escape, or the two would disagree on where a
  // conversion starts.
  if (c == 'n' || c == '\\' || c == '~' || c == '^' || c == '$') return f + 2;
  return f + 1;
}

}  // namespace

// Writes, per conversion, "!l" for each "*" and one letter for the value's
// size or text kind; an unknown conversion empties the whole signature.
template <class Unit>
int FormatSignature(Unit* dst, const char* fmt, int maxlen) {
  if (!dst) return 0;
  maxlen = std::max(maxlen, 0);
  int n = 0;
  auto put = [&](const char* text) {
    // Letters past maxlen are dropped but the walk goes on, so an unknown conversion further along
    // still empties the result.
    for (; *text; ++text)
      if (n < maxlen) dst[n++] = Unit(*text);
  };
  size_t slotMin = 0;
  for (const char* f = fmt; *f;) {
    if (*f == '\\') {
      f = SkipEscape(f);
      continue;
    }
    if (*f != '%') {
      ++f;
      continue;
    }
    if (f[1] == '%') {
      f += 2;
      continue;
    }
    ConvSpec spec;
    f = ParseConvSpec(f + 1, &spec);
    if (spec.letter == 0) {
      dst[0] = 0;
      return 0;
    }
    if (spec.widthStar) put("!l");
    if (spec.precStar) put("!l");
    switch (spec.letter) {
      case '$': slotMin = spec.hasWidth ? size_t(spec.width) : 0; break;
      case '#': put("#"); break;
      case 's': put(spec.text == TextKind::kUtf8 ? "a" : "w"); break;
      case 'c': {
        // A "*" count is in the record and not known here, so "%*c" counts as 0.
        const int count = spec.hasWidth && spec.width > 0 ? spec.width : spec.hasPrec ? spec.prec : 0;
        // A count of 5 rounds up to 8 and gives two letters; a count of 0 still gives one.
        const size_t slots = count > 0 ? RoundUpToSlot(size_t(count), SmallSlot(slotMin)) / SmallSlot(slotMin) : 1;
        for (size_t i = 0; i < slots; ++i) put("l");
        break;
      }
      default: put(SignatureOfValue(spec, slotMin)); break;
    }
  }
  dst[n] = 0;
  return n;
}

template int FormatSignature<char>(char*, const char*, int);
template int FormatSignature<char16_t>(char16_t*, const char*, int);

}  // namespace zova
