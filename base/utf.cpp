#include "base/utf.h"

namespace zova {
namespace {

constexpr char16_t kReplacement = u'_';

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// One decoded UTF-8 sequence: how many source bytes it took and the units it gives.
struct Decoded {
  int bytes;
  int units;
  char16_t unit[2];
};

Decoded DecodeOne(const uint8_t* s, int left) {
  auto cont = [&](int n) {
    if (left >= 0 && left < n + 1) return false;
    for (int i = 1; i <= n; ++i)
      if (!IsContinuation(s[i])) return false;
    return true;
  };
  const uint8_t b = s[0];
  if (b < 0x80) return {1, 1, {char16_t(b), 0}};
  if (b >= 0xF0 && b <= 0xF4 && cont(3) && !(b == 0xF4 && s[1] > 0x8F)) {
    const uint32_t cp = (uint32_t(b & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) |
                        (uint32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    if (cp < 0x10000) return {4, 1, {kReplacement, 0}};  // overlong four-byte form
    const uint32_t v = cp - 0x10000;
    return {4, 2, {char16_t(0xD800 | (v >> 10)), char16_t(0xDC00 | (v & 0x3FF))}};
  }
  if (b >= 0xE0 && b <= 0xEF && cont(2))
    return {3, 1, {char16_t(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F)), 0}};
  if (b >= 0xC0 && b <= 0xDF && cont(1))
    return {2, 1, {char16_t(((b & 0x1F) << 6) | (s[1] & 0x3F)), 0}};
  // Undecodable: one "_" for the lead byte and every continuation byte after it.
  int n = 1;
  while ((left < 0 || n < left) && IsContinuation(s[n])) ++n;
  return {n, 1, {kReplacement, 0}};
}

}  // namespace

int WideToUtf8Core(const char16_t* src, char* dst, int count, int dstMax) {
  int out = 0;
  for (int i = 0; count < 0 || i < count;) {
    // ASCII runs are most of every text: copy them without the general path.
    while ((count < 0 || i < count) && src[i] - 1u < 0x7Fu && (!dst || out < dstMax)) {
      if (dst) dst[out] = char(src[i]);
      ++out;
      ++i;
    }
    if (count >= 0 && i >= count) break;
    const uint32_t u = src[i];
    if (u == 0) break;
    uint8_t bytes[4];
    int len;
    int units = 1;
    if (u < 0x80) {
      bytes[0] = uint8_t(u);
      len = 1;
    } else if (u < 0x800) {
      bytes[0] = uint8_t(0xC0 | (u >> 6));
      bytes[1] = uint8_t(0x80 | (u & 0x3F));
      len = 2;
    } else if (IsHighSurrogate(u) && (count < 0 || i + 1 < count) && IsLowSurrogate(src[i + 1])) {
      const uint32_t cp = 0x10000 + (((u & 0x3FF) << 10) | (src[i + 1] & 0x3FF));
      bytes[0] = uint8_t(0xF0 | (cp >> 18));
      bytes[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = uint8_t(0x80 | (cp & 0x3F));
      len = 4;
      units = 2;
    } else {
      bytes[0] = uint8_t(0xE0 | (u >> 12));
      bytes[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
      bytes[2] = uint8_t(0x80 | (u & 0x3F));
      len = 3;
    }
    if (dst) {
      if (out + len > dstMax) break;
      for (int k = 0; k < len; ++k) dst[out + k] = char(bytes[k]);
    }
    out += len;
    i += units;
  }
  return out;
}

int WideToUtf8(const char16_t* src, char* dst, int count, int dstMax) {
  if (dstMax < 0) dstMax = 0;
  const int n = WideToUtf8Core(src, dst, count, dstMax);
  dst[n] = 0;
  return n;
}

int Utf8ToWideCore(const char* src, char16_t* dst, int srcLen, bool nulAsUnderscore, int maxUnits) {
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  int pos = 0;
  int units = 0;
  if (dst && maxUnits < 1) maxUnits = 1;
  const int unitLimit = dst ? maxUnits : (maxUnits < 0 ? -maxUnits : INT32_MAX);
  while (srcLen < 0 || pos < srcLen) {
    // ASCII run first; the general path below handles everything else.
    while ((srcLen < 0 || pos < srcLen) && s[pos] - 1u < 0x7Fu && units < unitLimit) {
      if (dst) dst[units] = s[pos];
      ++units;
      ++pos;
    }
    if (srcLen >= 0 && pos >= srcLen) break;
    Decoded d;
    if (s[pos] == 0) {
      if (srcLen < 0 || !nulAsUnderscore) break;
      d = {1, 1, {kReplacement, 0}};
    } else {
      d = DecodeOne(s + pos, srcLen < 0 ? -1 : srcLen - pos);
    }
    if (dst) {
      if (units + d.units > maxUnits) break;
      for (int k = 0; k < d.units; ++k) dst[units + k] = d.unit[k];
    } else if (maxUnits < 0 && units + d.units > -maxUnits) {
      break;
    }
    units += d.units;
    pos += d.bytes;
  }
  if (dst) dst[units] = 0;
  if (!dst && maxUnits < 0) return pos;
  return units;
}

int Utf8ToWideN(const char* src, char16_t* dst, int srcLen, int maxUnits) {
  return Utf8ToWideCore(src, dst, srcLen, false, maxUnits);
}

}  // namespace zova
