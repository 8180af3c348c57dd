#include "base/parse.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "base/format_settings.h"
#include "base/parse_number.h"
#include "base/utf.h"

namespace zova {

bool IsHexDigitChar(char c) { return HexDigitValue(c) >= 0; }
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsBinaryDigitChar(char c) { return c == '0' || c == '1'; }
bool IsOctalDigitChar(char c) { return c >= '0' && c <= '7'; }
bool IsScanBlank(char c) { return c == ' ' || c == '\t' || (c != 0 && uint8_t(c) == NbspByte()); }

bool ScanBlankMatch(char textChar, char patternChar) {
  // The terminator never matches, so skipping never leaves the text.
  if (patternChar == 0 || textChar == 0) return false;
  if (patternChar == '?') return true;
  if (patternChar == ' ' || patternChar == '~' || uint8_t(patternChar) == NbspByte()) return IsScanBlank(textChar);
  return textChar == patternChar;
}

bool ScanSkipGroupSeparator(const char** text, char flag) {
  const char* t = *text;
  if (uint8_t(t[0]) == 0xC2 && uint8_t(t[1]) == 0xA0) {
    *text = t + 2;
    return true;
  }
  if (!ScanBlankMatch(t[0], flag)) return false;
  *text = t + 1;
  return true;
}

namespace {

constexpr size_t kDefaultSlot = 4;
constexpr size_t kWideSlot = 8;

struct ScanSpec {
  bool rest = false;  // "." without digits: the width is the rest of the text
  char flag = 0;
  bool left = false;
  bool hasWidth = false;
  int width = 0;
  char letter = 0;  // a number letter, 's', 'W', 'c', '$', '#'; 0 mismatch
  char sizeLetter = 0;
  int valueSize = 4;
  bool bareI = false;
  char hexBytes = 0;  // 'x' or 'X' for "cx" and "cX"
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t RoundUpToSlot(size_t n, size_t slot) { return (n + slot - 1) / slot * slot; }

bool IsFlag(char c) {
  return c == ' ' || c == '"' || c == '\'' || c == ',' || c == '?' || c == '~' || (c != 0 && uint8_t(c) == NbspByte());
}


const char* ReadLetter(const char* f, ScanSpec* spec) {
  const char c = *f;
  if (const int size = SizeOfLetter(c)) {
    spec->sizeLetter = c;
    spec->valueSize = size;
    const char next = f[1];
    if (next != 0 && std::strchr("Xbox", next)) {
      spec->letter = next;
      return f + 2;
    }
    if (c != 'p' && next != 0 && std::strchr("diu", next)) {
      spec->letter = next;
      return f + 2;
    }
    spec->letter = c;
    return f + 1;
  }
  switch (c) {
    case 'i': spec->bareI = true; [[fallthrough]];
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'b':
    case 'o': spec->letter = c; return f + 1;
    case 's':
    case 'S':
      spec->letter = 's';
      return f[1] == '8' && c == 's' ? f + 2 : f + 1;
    case 'W':
    case '$':
    case '#': spec->letter = c; return f + 1;
    case 'c':
      spec->letter = 'c';
      if (f[1] == 'x' || f[1] == 'X') {
        spec->hexBytes = f[1];
        return f + 2;
      }
      return f + 1;
    default: spec->letter = 0; return f;
  }
}

const char* ReadScanSpec(const char* f, ScanSpec* spec) {
  if (*f == '.') {
    spec->rest = true;
    ++f;
  }
  if (IsFlag(*f)) spec->flag = *f++;
  if (*f == '-') {
    spec->left = true;
    ++f;
  }
  if (IsDigit(*f)) {
    spec->hasWidth = true;
    spec->rest = false;
    for (; IsDigit(*f); ++f) spec->width = spec->width > (INT_MAX - 9) / 10 ? INT_MAX : spec->width * 10 + (*f - '0');
  }
  if (*f == '+') ++f;
  return ReadLetter(f, spec);
}

bool IsBlankFlag(char flag) {
  return flag == '"' || flag == ' ' || flag == '~' || (flag != 0 && uint8_t(flag) == NbspByte());
}

const char* SkipChar(const char* t) {
  if (*t == 0) return t;
  ++t;
  while ((uint8_t(*t) & 0xC0) == 0x80) ++t;
  return t;
}

class Scanner {
 public:
  Scanner(const char* text, uint8_t* args, size_t argsSize, bool positionMode)
      : text_(text), t_(text), args_(args), argsSize_(argsSize), positionMode_(positionMode) {}
  int Run(const char* fmt);

 private:
  // A conversion returns the format position after it, or null on mismatch.
  const char* Conversion(const char* f);
  bool Number(const ScanSpec& spec);
  bool String(const ScanSpec& spec, const char* after);
  bool Bytes(const ScanSpec& spec);
  bool HexBytes(const ScanSpec& spec);
  uint8_t* Field(size_t n);  // the record bytes at the position, or null
  void Complete(size_t slot);
  int Mismatch() const { return positionMode_ ? -1 : fields_; }
  int End() const;
  size_t IntegerSlot(const ScanSpec& spec) const;

  const char* text_;
  const char* t_;
  uint8_t* args_;
  size_t argsSize_;
  bool positionMode_;
  size_t recPos_ = 0;
  size_t slotMin_ = 0;
  int fields_ = -1;
  bool lastNumber_ = false;
};

uint8_t* Scanner::Field(size_t n) {
  if (!args_ || recPos_ > argsSize_ || argsSize_ - recPos_ < n) return nullptr;
  return args_ + recPos_;
}

void Scanner::Complete(size_t slot) {
  fields_ = fields_ < 0 ? 1 : fields_ + 1;
  recPos_ += slot;
}

size_t Scanner::IntegerSlot(const ScanSpec& spec) const {
  if (spec.sizeLetter == 'q' || spec.sizeLetter == 'Q') return kWideSlot;
  return std::max(slotMin_, size_t(spec.valueSize));
}

bool Scanner::Number(const ScanSpec& spec) {
  ScanNumberSpec n;
  n.letter = spec.letter;
  n.sizeLetter = spec.sizeLetter;
  n.valueSize = spec.valueSize;
  n.bareI = spec.bareI;
  n.flag = spec.flag;
  n.maxDigits = spec.hasWidth ? spec.width : 0;
  const ScanNumberResult r = ScanNumber(t_, n);
  if (!r.end) return false;
  const size_t slot = IntegerSlot(spec);
  if (args_) {
    // A decimal fills its slot (two's complement); other bases their size.
    const size_t stored = r.decimal ? std::min(slot, kWideSlot) : size_t(spec.valueSize);
    uint8_t* p = Field(slot);
    if (!p) return false;
    for (size_t i = 0; i < stored; ++i) p[i] = uint8_t(r.value >> (8 * i));
  }
  t_ = r.end;
  lastNumber_ = spec.letter != 'b' && spec.letter != 'o';
  Complete(slot);
  return true;
}

// The value of a string conversion runs from *from to *to; *end is where
// the text continues after it.
struct StringValue {
  const char* from;
  const char* to;
  const char* end;
};

StringValue FindValue(const char* t, char flag, char following) {
  if (flag == '"' && *t == '"') {
    const char* q = t + 1;
    while (*q && !(q[0] == '"' && q[1] != '"')) q += q[0] == '"' ? 2 : 1;
    return {t + 1, q, *q ? q + 1 : q};
  }
  const char* stop;
  if (following == 0) {
    stop = t + std::strlen(t);
  } else {
    stop = IsBlankFlag(flag) ? nullptr : std::strchr(t, following);
    if (!stop) stop = std::strchr(t, ' ');
    if (!stop) stop = t + std::strlen(t);
  }
  return {t, stop, stop};
}

bool Scanner::String(const ScanSpec& spec, const char* after) {
  const size_t slot = std::max(slotMin_, kWideSlot);
  void* dest = nullptr;
  if (args_) {
    const uint8_t* p = Field(slot);
    if (!p) return false;
    dest = reinterpret_cast<void*>(uintptr_t(LoadLe64(p)));
    // Without a width the destination's capacity is unknown.
    if (!dest || !spec.hasWidth) return false;
  }
  if (IsBlankFlag(spec.flag))
    while (IsScanBlank(*t_)) ++t_;
  StringValue v = FindValue(t_, spec.flag, *after);
  const int len = int(std::min<ptrdiff_t>(v.to - v.from, INT_MAX));
  const int width = spec.width;
  if (spec.letter == 'W') {
    if (dest) {
      auto* out = static_cast<char16_t*>(dest);
      if (width == 0)
        out[0] = 0;
      else
        Utf8ToWideN(v.from, out, len, width);
    }
  } else if (!spec.hasWidth || len <= width) {
    if (dest) {
      std::memcpy(dest, v.from, size_t(len));
      static_cast<char*>(dest)[len] = 0;
    }
  } else {
    const bool keepStart = spec.left || (*after != 0 && *after != ' ');
    const char* from = keepStart ? v.from : v.to - width;
    if (dest) {
      std::memcpy(dest, from, size_t(width));
      static_cast<char*>(dest)[width] = 0;
    }
    const bool quoted = v.end != v.to;
    if (keepStart && !quoted) v.end = v.from + width;
  }
  t_ = v.end;
  Complete(slot);
  return true;
}

bool Scanner::HexBytes(const ScanSpec& spec) {
  while (IsScanBlank(*t_)) ++t_;
  if (!IsHexDigitChar(*t_)) return false;
  const size_t count = size_t(std::max(spec.width, 1));
  const size_t slot = RoundUpToSlot(count, std::max(slotMin_, kDefaultSlot));
  uint8_t* p = nullptr;
  if (args_ && !(p = Field(slot))) return false;
  // Bytes past the last digit are zero; the count can be near INT_MAX.
  size_t i = 0;
  for (; i < count && IsHexDigitChar(*t_); ++i) {
    int value = 0;
    for (int d = 0; d < 2 && IsHexDigitChar(*t_); ++d, ++t_) value = value * 16 + HexDigitValue(*t_);
    if (p) p[i] = uint8_t(value);
  }
  if (p) std::memset(p + i, 0, count - i);
  Complete(slot);
  return true;
}

bool Scanner::Bytes(const ScanSpec& spec) {
  if (spec.hexBytes) return HexBytes(spec);
  const size_t unit = std::max(slotMin_, kDefaultSlot);
  if (!spec.hasWidth && !spec.rest) {
    if (*t_ == 0) return false;
    if (args_) {
      uint8_t* p = Field(unit);
      if (!p) return false;
      std::memset(p, 0, unit);
      p[0] = uint8_t(*t_);
    }
    ++t_;
    Complete(unit);
    return true;
  }
  // Taking the rest of the text needs a record whose size is known.
  if (spec.rest && args_ && argsSize_ == kArgsUnbounded) return false;
  const size_t count = spec.rest ? std::strlen(t_) : size_t(spec.width);
  const size_t slot = RoundUpToSlot(count, unit);
  const size_t taken = std::min(count, std::strlen(t_));
  if (args_) {
    uint8_t* p = Field(slot);
    if (!p) return false;
    std::memcpy(p, t_, taken);
    std::memset(p + taken, ' ', count - taken);
  }
  t_ += taken;
  Complete(slot);
  return true;
}

const char* Scanner::Conversion(const char* f) {
  ScanSpec spec;
  f = ReadScanSpec(f, &spec);
  lastNumber_ = false;
  bool ok;
  switch (spec.letter) {
    case 0: return nullptr;
    case '$':
      slotMin_ = spec.hasWidth ? size_t(spec.width) : 0;
      return f;
    case '#':
      if (args_ && spec.hasWidth && spec.width > 0) {
        if (size_t(spec.width) > argsSize_) return nullptr;
        recPos_ = size_t(spec.width);
      }
      return f;
    case 's':
    case 'W': ok = String(spec, f); break;
    case 'c': ok = Bytes(spec); break;
    default: ok = Number(spec); break;
  }
  return ok ? f : nullptr;
}

int Scanner::End() const {
  if (positionMode_) {
    const char* t = t_;
    if (lastNumber_)
      while (IsScanBlank(*t)) ++t;
    return int(std::min<ptrdiff_t>(t - text_, INT_MAX));
  }
  const uint8_t next = uint8_t(*t_);
  if (next == 0) return 0;
  const bool punctuation = (next >= 0x20 && next <= 0x2F) || (next >= 0x3A && next <= 0x40);
  if (punctuation || (t_ > text_ && t_[-1] == ';')) return 0;
  return fields_;
}

int Scanner::Run(const char* f) {
  while (*f) {
    const char c = *f;
    if (c == '%') {
      f = Conversion(f + 1);
      if (!f) return Mismatch();
      continue;
    }
    lastNumber_ = false;
    if (c == ' ') {
      while (*f == ' ') ++f;
      while (*t_ == ' ' || *t_ == '\t') ++t_;
    } else if (c == '*') {
      while (*f == '*') ++f;
      t_ = SkipChar(t_);
      while (*t_ && *t_ != *f) ++t_;
    } else if (c == '?') {
      t_ = SkipChar(t_);
      ++f;
    } else {
      if (*t_ != c) return Mismatch();
      ++t_;
      ++f;
    }
  }
  return End();
}

}  // namespace

int ParseFormatted(const char* text, const char* fmt, void* args, size_t argsSize, bool positionMode) {
  if (!text || !fmt) return -1;
  return Scanner(text, static_cast<uint8_t*>(args), argsSize, positionMode).Run(fmt);
}

int ParseFormatted(const char* text, const char* fmt, void* args, bool positionMode) {
  return ParseFormatted(text, fmt, args, kArgsUnbounded, positionMode);
}

int ParseFormatted(const char* text, const char* fmt, ArgRecord& args, bool positionMode) {
  return ParseFormatted(text, fmt, args.data(), args.size(), positionMode);
}

}  // namespace zova
