#include "base/translit.h"

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/codepage_tables.h"
#include "base/strings.h"
#include "base/utf.h"

namespace zova {
namespace {

constexpr int kAsciiEnd = 0x80;
constexpr char kDisplayDot = '.';
constexpr uint8_t kFieldMark = 0x10;  // shows ">"
constexpr uint8_t kFieldMarkBack = 0x11;  // shows "<"
constexpr uint8_t kFirstPrintable = 0x20;

int TextLength(const char* s, int len) {
  if (len >= 0) return len;
  int n = 0;
  while (s[n]) ++n;
  return n;
}

int WideLength(const char16_t* s, int len) {
  int n = 0;
  while ((len < 0 || n < len) && s[n]) ++n;
  return n;
}

}  // namespace

int CodepageBytesTranslit(const char* src, char* dst, int len, char replacement, int row, int maxlen) {
  const CodepageEntry* e = CodepageRow(row);
  const uint8_t* table = e ? e->translitTable : nullptr;
  int n = 0;
  for (;; ++n) {
    if ((len >= 0 && n >= len) || (maxlen >= 0 && n >= maxlen)) break;
    const auto b = uint8_t(src[n]);
    const uint8_t t = b < kAsciiEnd ? b : table ? table[b - kAsciiEnd] : 0;
    dst[n] = t || b == 0 ? char(t) : replacement;
    if (len < 0 && b == 0) return n + 1;
  }
  return n;
}

void TranslitWide(char16_t* text, int count, char16_t replacement) {
  const uint8_t* table = CodepageTranslitTable();
  for (int i = 0; (count < 0 || i < count) && !(count < 0 && text[i] == 0); ++i) {
    const char16_t u = text[i];
    if (u < kAsciiEnd) continue;
    const uint8_t t = table ? table[u] : 0;
    text[i] = t ? char16_t(t) : replacement;
  }
}

void TranslitBytes(char* text, int len, char replacement) {
  const CodepageEntry* e = CodepageRow(CurrentCodepage);
  if (!e || !e->byteTable || !e->translitTable) return;
  const int n = TextLength(text, len);
  for (int i = 0; i < n; ++i) {
    const auto b = uint8_t(text[i]);
    if (b < kAsciiEnd) continue;
    const uint8_t t = e->translitTable[b - kAsciiEnd];
    text[i] = t ? char(t) : replacement;
  }
}

int Utf8ToWide(char16_t* dst, const char* src, int maxlen) { return Utf8ToWideN(src, dst, -1, maxlen); }

int Utf8ToWideTranslit(char16_t* dst, const char* src, int maxlen) {
  const int n = Utf8ToWide(dst, src, maxlen);
  if (ViewTranslit) TranslitWide(dst, n, kDisplayDot);
  return n;
}

int Utf8CopyAs(const char* src, void* dst, bool toWide, int maxlen) {
  if (toWide) return Utf8ToWideTranslit(static_cast<char16_t*>(dst), src, maxlen);
  auto* bytes = static_cast<char*>(dst);
  const int n = StrLCopyCount(bytes, src, maxlen < 0 ? 0 : maxlen);
  if (ViewTranslit) TranslitBytes(bytes, n, kDisplayDot);
  return n;
}

int WideCopyAs(const char16_t* src, int len, void* dst, int maxlen, bool toWide) {
  if (maxlen < 0) maxlen = 0;
  int n = WideLength(src, len);
  if (n > maxlen) n = maxlen;
  if (toWide) {
    auto* units = static_cast<char16_t*>(dst);
    for (int i = 0; i < n; ++i) units[i] = src[i];
    units[n] = 0;
    if (ViewTranslit) TranslitWide(units, n, kDisplayDot);
    return n;
  }
  auto* bytes = static_cast<char*>(dst);
  n = WideToScreenBytes(src, bytes, n, kDisplayDot, maxlen);
  bytes[n] = 0;
  if (ViewTranslit) TranslitBytes(bytes, n, kDisplayDot);
  return n;
}

char ControlCharDisplay(uint8_t byte) {
  if (byte == kFieldMark) return '>';
  if (byte == kFieldMarkBack) return '<';
  if (byte < kFirstPrintable) return kDisplayDot;
  if (byte < kAsciiEnd) return char(byte);
  const CodepageEntry* e = CodepageRow(CurrentCodepage);
  const uint8_t t = e && e->translitTable ? e->translitTable[byte - kAsciiEnd] : 0;
  return t ? char(t) : kDisplayDot;
}

}  // namespace zova
