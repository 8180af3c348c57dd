#include "base/strings.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"

namespace zova {

int StrLCopyCount(char* dst, const char* src, int maxlen) {
  int n = 0;
  while (n < maxlen && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = 0;
  return n;
}

int WStrLenMax(const char16_t* s, int max) {
  int n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

const char16_t* WStrScanN(const char16_t* s, char16_t unit, int n) {
  for (int i = 0; i < n; ++i) {
    if (s[i] == unit) return s + i;
    if (s[i] == 0) break;
  }
  return nullptr;
}

const char16_t* WStrRScanN(const char16_t* s, char16_t unit, int n) {
  const char16_t* found = nullptr;
  for (int i = 0; i < n; ++i) {
    if (s[i] == unit) found = s + i;
    if (s[i] == 0) break;
  }
  return found;
}

int WStrLCopy(char16_t* dst, const char16_t* src, int maxlen) {
  const int n = WStrLenMax(src, maxlen);
  std::memmove(dst, src, size_t(n) * sizeof(char16_t));
  dst[n] = 0;
  return n;
}

int QuotedTokenCopy(char* dst, const char* src, char quote, char delimiter, int maxlen, int* used) {
  int counted = 0;
  int copied = 0;
  const char* p = src;
  char delim = 0;
  if (quote && *p == quote) {
    ++p;
    ++counted;
    delim = delimiter ? delimiter : quote;
  } else if (!quote) {
    delim = delimiter;
  }
  auto put = [&](const char* s, int n) {
    const int k = std::clamp(maxlen - copied, 0, n);
    if (dst) {
      std::memcpy(dst + copied, s, size_t(k));
      dst[copied + k] = 0;
    }
    copied += k;
  };
  if (dst && maxlen >= 0) dst[0] = 0;
  for (;;) {
    const char* e = p;
    while (*e && !(delim && *e == delim)) ++e;
    const int len = int(e - p);
    if (delim && *e == delim && delim == quote && e[1] == quote) {
      put(p, len + 1);  // the pair stands for one quote
      counted += len + 2;
      p = e + 2;
      continue;
    }
    put(p, len);
    counted += len;
    if (delim && *e == delim) ++counted;
    break;
  }
  if (used) *used = counted;
  return copied;
}

int QuotedStringCopy(char* dst, const char* src, int maxlen) {
  return QuotedTokenCopy(dst, src, '"', '"', maxlen, nullptr);
}

char16_t* WStrDup(const char16_t* s) {
  if (!s) return nullptr;
  const int n = WStrLenMax(s, kWStrDupMaxUnits);
  auto* d = static_cast<char16_t*>(MemAlloc(size_t(n + 1) * sizeof(char16_t)));
  if (d) WStrLCopy(d, s, n);
  return d;
}

char* StrDup(const char* s) { return s ? static_cast<char*>(MemDup(s, std::strlen(s) + 1)) : nullptr; }

void* StrDupKind(const void* s, bool wide) {
  if (wide) return WStrDup(static_cast<const char16_t*>(s));
  return StrDup(static_cast<const char*>(s));
}

}  // namespace zova
