#include "base/settings_values.h"

#include <cctype>
#include <cstring>

#include "base/parse.h"

namespace zova {
namespace {

constexpr int kMaxRangeDigits = 2;

// A number of one or two digits in the base; -1 when none follows.
int RangeNumber(const char*& p, bool hex) {
  const char* start = p;
  int value = 0;
  for (int n = 0; n < kMaxRangeDigits; ++n) {
    const int d = hex ? HexDigitValue(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + d;
    ++p;
  }
  return p == start ? -1 : value;
}

int DriveLetter(const char*& p) {
  if (!std::isalpha(static_cast<unsigned char>(*p))) return -1;
  const int drive = std::toupper(static_cast<unsigned char>(*p++)) - 'A';
  if (*p == ':') ++p;
  return drive;
}

}  // namespace

uint32_t ParseHexRun(const char*& p, int maxDigits) {
  uint32_t value = 0;
  for (int n = 0; n < maxDigits && HexDigitValue(*p) >= 0; ++n) value = value * 16 + uint32_t(HexDigitValue(*p++));
  return value;
}

int ParseHexList(const char* text, uint32_t* values, int n) {
  int count = 0;
  const char* p = text;
  while (count < n && *p) {
    while (*p == ' ') ++p;
    if (HexDigitValue(*p) < 0) break;
    values[count++] = ParseHexRun(p, 8);
    while (*p == ' ') ++p;
    if (*p != ',') break;
    ++p;
  }
  return count;
}

int ParseByteList(const char* text, uint8_t* bytes, int n) {
  int count = 0;
  const char* p = text;
  while (count < n && *p) {
    const char* end = std::strchr(p, ',');
    const size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length == 0) break;
    if (length == 1 && HexDigitValue(*p) < 0) {
      bytes[count++] = uint8_t(*p);
    } else {
      const char* q = p;
      const uint32_t value = ParseHexRun(q, 8);
      if (q != p + length) break;
      bytes[count++] = uint8_t(value);
    }
    if (!end) break;
    p = end + 1;
  }
  return count;
}

DeviceRange ParseDeviceRange(const char* text) {
  DeviceRange r;
  const char* p = text;
  const char letter = char(std::toupper(static_cast<unsigned char>(*p)));
  if (letter != 'A' && letter != 'B' && letter != 'D') return r;
  ++p;
  if (letter == 'D') {
    r.kind = 2;
    r.first = DriveLetter(p);
    if (r.first >= 0 && *p == '-') r.last = DriveLetter(++p);
    return r;
  }
  const bool bios = letter == 'B';
  r.kind = bios ? 1 : 0;
  if (bios) {
    const char mode = char(std::toupper(static_cast<unsigned char>(*p)));
    if (mode == 'L' || mode == 'X') {
      r.mode = mode == 'L' ? 0 : 1;
      ++p;
    }
  }
  r.first = RangeNumber(p, bios);
  if (r.first >= 0 && *p == '-') r.last = RangeNumber(++p, bios);
  return r;
}

int32_t FloorPowerOfTwo(int32_t value) {
  int32_t power = 1;
  while (power <= value / 2) power *= 2;
  return power;
}

}  // namespace zova
