#include "editor/value_text.h"

#include <algorithm>
#include <cstring>

#include "base/codepage_convert.h"
#include "base/datetime.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/parse.h"
#include "base/utf.h"
#include "editor/codepage_choice.h"
#include "editor/hex_text.h"

namespace zova {
namespace {

constexpr char kFileTimeFormat[] = "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu";
constexpr char kDateTimeFormat[] = "%04hu-%02hu-%02hu %02hu:%02hu:%02hu";
constexpr char kDateFormat[] = "%04hu-%02hu-%02hu";
constexpr int32_t kFileTimeWidth = 23;
constexpr int32_t kDateTimeWidth = 19;
constexpr int32_t kDateWidth = 10;
constexpr int32_t kDosDateTimeBytes = 4;
constexpr int32_t kToggleMark = 3;  // "[+]"
constexpr char kBitFlagsPrefix[] = "F:";
constexpr int32_t kBitFlagsPrefixLength = 2;
constexpr uint64_t kFileTimeUnitsPerMs = 10000;
constexpr int kFileTimeFields = 7;
constexpr int kDateTimeFields = 6;
// The separators after each field of the date forms.
constexpr char kDateSeparators[] = "-- ::.";

bool Is(const char* type, const char* code) { return type && std::strcmp(type, code) == 0; }

int32_t Utf8Units(const char* text, int32_t bytes, char16_t* out, int32_t capacity) {
  return bytes > 0 ? Utf8ToWideN(text, out, bytes, capacity) : 0;
}

// A narrow text of the format language into UTF-16.
int32_t FormatInto(char16_t* out, int32_t capacity, const char* format, const ArgRecord& args) {
  return FormatWide(out, format, args, capacity);
}

int32_t PairCount(const char* type) {
  const int32_t letters = int32_t(std::strlen(type)) - kBitFlagsPrefixLength;
  return letters > 0 ? (letters + 1) / 2 : 0;
}

// The letter of pair i for a bit that is set or clear.
char16_t FlagLetter(const char* type, int32_t pair, bool set) {
  const char* p = type + kBitFlagsPrefixLength + 2 * pair;
  const char first = p[0];
  if (set) return char16_t(uint8_t(first));
  const char second = p[1];
  if (second && second != first) return char16_t(uint8_t(second));
  return first == '-' ? u' ' : u'-';
}

void DateArgs(ArgRecord& args, const DateTimeRec& d, bool withTime, bool withFraction) {
  args.u16(d.year).u16(d.month).u16(d.day);
  if (withTime) args.u16(d.hour).u16(d.minute).u16(d.second);
  if (withFraction) args.u16(d.fraction);
}

int32_t FormatDate(FieldKind kind, int32_t shown, const uint8_t* value, char16_t* out,
                   int32_t capacity) {
  DateTimeRec d;
  ArgRecord args;
  if (kind == FieldKind::kFileTime) {
    FileTimeToDateTime(&d, LoadLe64(value));
    DateArgs(args, d, true, true);
    return FormatInto(out, capacity, kFileTimeFormat, args);
  }
  if (kind == FieldKind::kUnixDate) {
    UnixTimeToDateTime(LoadLe32(value), &d);
    DateArgs(args, d, true, false);
    return FormatInto(out, capacity, kDateTimeFormat, args);
  }
  if (shown >= kDosDateTimeBytes) {
    DosDateTimeToDateTime(LoadLe32(value), &d);
    DateArgs(args, d, true, false);
    return FormatInto(out, capacity, kDateTimeFormat, args);
  }
  DosDateTimeToDateTime(uint32_t(LoadLe16(value)) << 16, &d);
  DateArgs(args, d, false, false);
  return FormatInto(out, capacity, kDateFormat, args);
}

// Up to maxFields numbers separated as the date forms are; fields not given
// keep their value. False for a text that is not of that form.
bool ParseDateFields(const char16_t* text, int32_t length, uint16_t* fields, int maxFields) {
  int32_t i = 0;
  for (int k = 0; k < maxFields; ++k) {
    if (i >= length || text[i] < u'0' || text[i] > u'9') return false;
    uint32_t v = 0;
    while (i < length && text[i] >= u'0' && text[i] <= u'9') {
      v = v * 10 + uint32_t(text[i++] - u'0');
      if (v > 0xFFFF) return false;
    }
    fields[k] = uint16_t(v);
    if (i == length) return true;
    if (k + 1 == maxFields || text[i] != char16_t(kDateSeparators[k])) return false;
    ++i;
  }
  return i == length;
}

bool TimeOfDayValid(const DateTimeRec& d) { return d.hour < 24 && d.minute < 60 && d.second < 60; }

void ToFields(const DateTimeRec& d, uint16_t* f) {
  f[0] = d.year;
  f[1] = d.month;
  f[2] = d.day;
  f[3] = d.hour;
  f[4] = d.minute;
  f[5] = d.second;
  f[6] = d.fraction;
}

DateTimeRec FromFields(const uint16_t* f) { return DateTimeRec{f[0], f[1], f[2], f[3], f[4], f[5], f[6]}; }

bool ParseFileTime(const char16_t* text, int32_t length, uint8_t* value) {
  DateTimeRec d;
  FileTimeToDateTime(&d, LoadLe64(value));
  uint16_t f[kFileTimeFields];
  ToFields(d, f);
  if (!ParseDateFields(text, length, f, kFileTimeFields)) return false;
  d = FromFields(f);
  const uint16_t ms = d.fraction;
  d.fraction = 0;
  const uint64_t t = DateTimeToFileTime(d);
  if (t == 0 || ms >= 1000 || !TimeOfDayValid(d)) return false;
  StoreLe64(value, t + ms * kFileTimeUnitsPerMs);
  return true;
}

bool ParseUnixDate(const char16_t* text, int32_t length, uint8_t* value) {
  DateTimeRec d;
  UnixTimeToDateTime(LoadLe32(value), &d);
  uint16_t f[kFileTimeFields];
  ToFields(d, f);
  if (!ParseDateFields(text, length, f, kDateTimeFields)) return false;
  d = FromFields(f);
  d.fraction = 0;
  const int64_t s = DateTimeToSeconds(1970, d);
  if (s < 0 || s > int64_t(UINT32_MAX) || !TimeOfDayValid(d)) return false;
  StoreLe32(value, uint32_t(s));
  return true;
}

bool ParseDosDate(const char16_t* text, int32_t length, uint8_t* value, int32_t valueLength) {
  uint16_t f[kFileTimeFields] = {};
  const bool withTime = valueLength >= kDosDateTimeBytes;
  if (!ParseDateFields(text, length, f, withTime ? kDateTimeFields : 3)) return false;
  const uint32_t packed = DateTimeToDosDateTime(FromFields(f));
  if (withTime)
    StoreLe32(value, packed);
  else
    StoreLe16(value, uint16_t(packed >> 16));
  return true;
}

bool ParseBitFlags(const char* type, const char16_t* text, int32_t length, uint8_t* value, int32_t valueLength) {
  const int32_t pairs = PairCount(type);
  for (int32_t i = 0; i < pairs && i / 8 < valueLength; ++i) {
    const bool set = i < length && text[i] == char16_t(uint8_t(type[kBitFlagsPrefixLength + 2 * i]));
    value[i / 8] = set ? uint8_t(value[i / 8] | (1u << (i % 8))) : uint8_t(value[i / 8] & ~(1u << (i % 8)));
  }
  return true;
}

bool ParseFormat(const char16_t* text, int32_t length, const char* parseFormat, uint8_t* value) {
  char narrow[4 * kFieldTextMax + 1];
  const int32_t bytes = WideToUtf8(text, narrow, length, 4 * kFieldTextMax);
  return ParseFormatted(narrow, parseFormat, value, kEditorValueMax, true) == bytes;
}

}  // namespace

bool EditorTypeIsUtf16(const char* type) { return Is(type, "U") || (Is(type, "T") && EditorCodepage().unicode); }
bool EditorTypeIsCodepage(const char* type) { return Is(type, "C") || (Is(type, "T") && !EditorCodepage().unicode); }
bool EditorTypeIsUtf8(const char* type) { return Is(type, "u"); }
bool EditorTypeIsHex(const char* type) { return Is(type, "CX") || Is(type, "Cx"); }
bool EditorTypeIsBitFlags(const char* type) {
  return type && std::strncmp(type, kBitFlagsPrefix, kBitFlagsPrefixLength) == 0;
}
bool EditorTypeIsFileTime(const char* type) { return Is(type, "FILETIME"); }
bool EditorTypeIsUnixDate(const char* type) { return Is(type, "UNIXDATE"); }
bool EditorTypeIsDosDate(const char* type) { return Is(type, "DOSDATE"); }

FieldKind EditorFieldKind(const EditorField& f) {
  if (EditorFieldIsToggle(f)) return FieldKind::kToggle;
  if (EditorFieldIsText(f)) return FieldKind::kText;
  const char* t = f.typeText;
  if (EditorTypeIsUtf16(t)) return FieldKind::kUtf16;
  if (EditorTypeIsCodepage(t)) return FieldKind::kCodepage;
  if (EditorTypeIsUtf8(t)) return FieldKind::kUtf8;
  if (EditorTypeIsHex(t)) return FieldKind::kHex;
  if (EditorTypeIsBitFlags(t)) return FieldKind::kBitFlags;
  if (EditorTypeIsFileTime(t)) return FieldKind::kFileTime;
  if (EditorTypeIsUnixDate(t)) return FieldKind::kUnixDate;
  if (EditorTypeIsDosDate(t)) return FieldKind::kDosDate;
  return FieldKind::kFormat;
}

bool EditorFieldIsSpecialType(const EditorField& f) {
  switch (EditorFieldKind(f)) {
    case FieldKind::kToggle: case FieldKind::kHex: case FieldKind::kBitFlags: case FieldKind::kFileTime:
    case FieldKind::kUnixDate: case FieldKind::kDosDate:
      return true;
    default:
      return false;
  }
}

bool EditorFieldKindUsesFormat(FieldKind kind) {
  return kind == FieldKind::kFormat || kind == FieldKind::kFileTime || kind == FieldKind::kUnixDate ||
         kind == FieldKind::kDosDate;
}

int32_t EditorFieldFormatValue(const EditorField& f, int32_t available, const char* format, bool* wide,
                               int32_t capacity, char16_t* out, const uint8_t* value) {
  capacity = std::clamp(std::min(capacity, f.textWidth), 0, kFieldTextMax);
  const int32_t shown = EditorFieldEffectiveSize(f, available);
  const FieldKind kind = EditorFieldKind(f);
  *wide = kind == FieldKind::kUtf16 || kind == FieldKind::kCodepage || kind == FieldKind::kUtf8 ||
          kind == FieldKind::kHex;
  int32_t n = 0;
  switch (kind) {
    case FieldKind::kToggle: {
      char16_t mark[kToggleMark + 1] = {u'[', LoadLe32(value) == 0 ? u'+' : u'-', u']', 0};
      n = std::min(kToggleMark, capacity);
      std::memcpy(out, mark, size_t(n) * 2);
      if (f.typeText && f.typeText[0] && n + 1 < capacity) {
        out[n++] = u' ';
        n += Utf8Units(f.typeText, int32_t(std::strlen(f.typeText)), out + n, capacity - n);
      }
      break;
    }
    case FieldKind::kUtf16:
      n = std::min(shown / 2, capacity);
      for (int32_t i = 0; i < n; ++i) out[i] = char16_t(LoadLe16(value + 2 * i));
      break;
    case FieldKind::kCodepage:
      n = shown > 0 ? OemToWide(reinterpret_cast<const char*>(value), out, std::min(shown, capacity),
                                EditorCodepage().row, capacity)
                    : 0;
      break;
    case FieldKind::kUtf8: n = Utf8Units(reinterpret_cast<const char*>(value), shown, out, capacity); break;
    case FieldKind::kHex: {
      HexTextRequest r;
      r.bytes = value;
      r.count = EditorFieldDeclaredSize(f);
      r.available = r.chars = shown;
      r.capacity = capacity;
      n = HexTextLayout(r, out).length;
      break;
    }
    case FieldKind::kBitFlags:
      n = std::min(PairCount(f.typeText), capacity);
      for (int32_t i = 0; i < n; ++i) out[i] = FlagLetter(f.typeText, i, (value[i / 8] >> (i % 8)) & 1);
      break;
    case FieldKind::kFileTime: case FieldKind::kUnixDate: case FieldKind::kDosDate:
      n = FormatDate(kind, shown, value, out, capacity);
      break;
    case FieldKind::kText:
      n = f.typeText ? Utf8Units(f.typeText, int32_t(std::strlen(f.typeText)), out, capacity) : 0;
      break;
    case FieldKind::kFormat: {
      const char* text = format ? format : f.typeText;
      n = text ? FormatCore(out, text, value, kEditorValueMax, capacity, true) : 0;
      break;
    }
  }
  out[n] = 0;
  return n;
}

bool EditorFieldParseText(const EditorField& f, const char16_t* text, int32_t length, const char* parseFormat,
                          uint8_t* value, int32_t valueLength) {
  switch (EditorFieldKind(f)) {
    case FieldKind::kToggle: return true;
    case FieldKind::kUtf16:
      for (int32_t i = 0; i < std::min(length, valueLength / 2); ++i) StoreLe16(value + 2 * i, uint16_t(text[i]));
      return true;
    case FieldKind::kCodepage: {
      const int32_t n = WideToCodepageBytes(text, reinterpret_cast<char*>(value), length, '_', false,
                                            EditorCodepage().row, valueLength);
      std::memset(value + n, 0, size_t(valueLength - n));
      return true;
    }
    case FieldKind::kUtf8: {
      char bytes[kEditorValueMax + 1];
      const int32_t n = WideToUtf8(text, bytes, length, valueLength);
      std::memcpy(value, bytes, size_t(n));
      std::memset(value + n, 0, size_t(valueLength - n));
      return true;
    }
    case FieldKind::kHex:
      std::memset(value, 0, size_t(valueLength));
      HexTextParse(text, length, value, valueLength);
      return true;
    case FieldKind::kBitFlags: return ParseBitFlags(f.typeText, text, length, value, valueLength);
    case FieldKind::kFileTime: return ParseFileTime(text, length, value);
    case FieldKind::kUnixDate: return ParseUnixDate(text, length, value);
    case FieldKind::kDosDate: return ParseDosDate(text, length, value, valueLength);
    case FieldKind::kText: return false;
    case FieldKind::kFormat: return parseFormat && ParseFormat(text, length, parseFormat, value);
  }
  return false;
}

int32_t FormatConversionWidth(const char* format, int32_t n) {
  int32_t columns = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      ++columns;
      continue;
    }
    if (p[1] == '%') {
      ++columns;
      ++p;
      continue;
    }
    ++p;
    if (*p == '.' || *p == '-') ++p;
    int32_t w = 0;
    while (*p >= '0' && *p <= '9') w = w * 10 + (*p++ - '0');
    char letter = *p;
    char next = letter ? p[1] : 0;
    const char prefix = letter;
    if ((letter == 'I' || letter == 'h' || letter == 'l') && (next == 'X' || next == 'x' || next == 'u' ||
                                                              next == 'd' || next == 'i')) {
      letter = next;
      ++p;
      next = p[1];
    }
    // "%Iu" takes the width of "%I": all 20 digits of 8 bytes fit.
    if (prefix == 'I' && letter == 'u') letter = 'I';
    switch (letter) {
      case 'X': case 'x': columns += std::max(w, 2 * n); break;
      case 'u': columns += std::max(w, n == 2 ? 5 : (16 * n + 4) / 7 + 1); break;
      case 'I': case 'd': case 'i': case 'h': case 'l':
        columns += std::max(w, n == 2 ? 6 : (16 * n + 4) / 7 + 2);
        break;
      case 'c': columns += (w ? w : 1) * (next == 'x' || next == 'X' ? 2 : 1); break;
      case 0: return columns;
      default: columns += 1; break;
    }
  }
  return columns;
}

int32_t EditorFieldDisplayWidth(const EditorField& f, int32_t available) {
  if (EditorFieldIsToggle(f)) {
    const int32_t caption = f.typeText ? int32_t(std::strlen(f.typeText)) : 0;
    return caption ? caption + kToggleMark + 1 : kToggleMark;
  }
  if (!f.typeText) return 0;
  if (EditorFieldIsText(f)) return int32_t(std::strlen(f.typeText));
  const int32_t shown = EditorFieldEffectiveSize(f, available);
  const char* t = f.typeText;
  if (EditorTypeIsUtf16(t)) return shown ? shown / 2 : kFieldOpenWidth;
  if (EditorTypeIsCodepage(t)) return shown ? shown : kFieldOpenWidth;
  if (shown && EditorTypeIsUtf8(t)) return shown;
  if (shown && EditorTypeIsHex(t)) return HexTextWidth(EditorFieldDeclaredSize(f), shown);
  if (EditorTypeIsBitFlags(t)) return PairCount(t);
  if (EditorTypeIsFileTime(t)) return kFileTimeWidth;
  if (EditorTypeIsUnixDate(t)) return kDateTimeWidth;
  if (EditorTypeIsDosDate(t)) return shown >= kDosDateTimeBytes ? kDateTimeWidth : kDateWidth;
  if (!t[0]) return 0;
  return FormatConversionWidth(t, shown);
}

}  // namespace zova
