/*
 * Translates names between UTF-8 and code page 437 and decides which bytes a long or short name
 * may hold. Host names are decoded one code point at a time, looked up in the table and filtered
 * by the long-name rule, while the way back is a plain table index. Case folding and the
 * short-name test both build on the single-byte upper-casing. Nothing here keeps state between
 * calls.
 */
#include "host/dos_codepage.h"

#include <algorithm>
#include <array>

namespace zova {

namespace {

// Code page 437, bytes 80h-FFh.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// DOS's upper-case table for bytes 80h-A5h (country 001); the rest keep
// their value.
constexpr std::array<uint8_t, 0x26> kUpperHigh = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92,
    0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,
};

constexpr char kReplacement = '_';
constexpr std::string_view kLongNameForbidden = "\"*/:<>?\\|";
constexpr std::string_view kShortNamePunctuation = "!#$%&'()-@^_`{}~";

// The next code point of s at i (advancing i), or -1 for a malformed sequence,
// of which one byte is consumed.
int32_t NextCodePoint(std::string_view s, size_t& i) {
  // The index moves past the lead byte before any check, so each failure consumes one byte and the
  // caller's loop always ends. E2 82 41 thus yields -1 twice, then "A".
  const uint8_t lead = uint8_t(s[i++]);
  if (lead < 0x80) return lead;
  int extra;
  int32_t cp;
  int32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  if (s.size() - i < size_t(extra)) return -1;
  for (int k = 0; k < extra; ++k) {
    const uint8_t c = uint8_t(s[i + k]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode. C1 81 would decode to 41h, below
  // the two-byte minimum of 80h, and so cannot pass as "A".
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += size_t(extra);
  return cp;
}

// The code-page byte of a code point, or 0 when the code page lacks it.
uint8_t OemByteOf(int32_t cp) {
  // Zero and the decoder's -1 fall through to the table, match nothing there and come back as 0.
  if (cp > 0 && cp < 0x80) return uint8_t(cp);
  const auto it = std::find(kCp437High.begin(), kCp437High.end(), char16_t(cp));
  // The search compares only the low 16 bits, so U+100C7 would match U+00C7; the range check turns
  // that hit into 0.
  return it == kCp437High.end() || cp > 0xFFFF ? 0 : uint8_t(0x80 + (it - kCp437High.begin()));
}

// Three bytes are enough, since the only caller passes ASCII or table entries, the highest being
// U+25A0.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

template <class F>
std::string MapBytes(std::string_view s, F f) {
  std::string out(s);
  // Going through uint8_t keeps bytes from 80h up from turning negative where char is signed.
  for (char& c : out) c = char(f(uint8_t(c)));
  return out;
}

}  // namespace

OemName HostNameToOem(std::string_view utf8) {
  OemName name;
  name.bytes.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = OemByteOf(NextCodePoint(utf8, i));
    if (b != 0 && IsLongNameByte(b)) {
      name.bytes += char(b);
    } else {
      name.bytes += kReplacement;
      // A "_" already in the host name leaves the flag true; only a substitution clears it.
      name.lossless = false;
    }
  }
  return name;
}

std::string OemToUtf8(std::string_view oem) {
  std::string out;
  out.reserve(oem.size());
  for (char c : oem) {
    const uint8_t b = uint8_t(c);
    AppendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(kCp437High[b - 0x80]));
  }
  return out;
}

uint8_t OemUpper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
  // For example 82h becomes 90h, still accented, but 83h becomes a plain "A" (41h).
  if (c >= 0x80 && c < 0x80 + kUpperHigh.size()) return kUpperHigh[c - 0x80];
  return c;
}

uint8_t OemFold(uint8_t c) {
  const uint8_t upper = OemUpper(c);
  // Keep the letter when DOS's table would only strip its accent.
  return c >= 0x80 && upper < 0x80 ? c : upper;
}

std::string OemUpper(std::string_view s) {
  return MapBytes(s, [](uint8_t c) { return OemUpper(c); });
}
std::string OemFold(std::string_view s) {
  return MapBytes(s, [](uint8_t c) { return OemFold(c); });
}

bool IsLongNameByte(uint8_t c) {
  return c >= 0x20 && c != 0x7F && kLongNameForbidden.find(char(c)) == std::string_view::npos;
}

bool IsShortNameByte(uint8_t c) {
  // FFh is the no-break space. Bytes that upper-casing would change are refused, so 90h passes and
  // 82h does not.
  if (c >= 0x80) return c != 0xFF && OemUpper(c) == c;
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kShortNamePunctuation.find(char(c)) != std::string_view::npos;
}

}  // namespace zova
