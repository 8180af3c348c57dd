#include "base/codepage_convert.h"

#include <array>

#include "base/codepage.h"
#include "base/codepage_tables.h"

namespace zova {
namespace {

constexpr char16_t kAsciiEnd = 0x80;
constexpr char16_t kUndecodedFirst = 0xDC00;
constexpr char16_t kUndecodedLast = 0xDCFF;
constexpr uint8_t kNoByte = '_';

bool IsUndecoded(char16_t u) { return u >= kUndecodedFirst && u <= kUndecodedLast; }

// Runs f over the source units or bytes with the module's length rules and
// stores its results; returns the number stored.
// f captures by value: stores through a char pointer could alias anything it
// refers to, and a reload per unit costs more than the lookup.
template <class Src, class Dst, class F>
int ConvertEach(const Src* src, Dst* dst, int len, int maxlen, F&& f) {
  if (len >= 0) {
    const int n = maxlen >= 0 && maxlen < len ? maxlen : len;
    for (int i = 0; i < n; ++i) dst[i] = f(src[i]);
    return n;
  }
  int n = 0;
  for (;; ++n) {
    if (maxlen >= 0 && n >= maxlen) break;
    const Src s = src[n];
    dst[n] = f(s);
    if (s == 0) return n + 1;
  }
  return n;
}

// A unit the current code page has no byte for (or any unit without tables).
uint8_t UnmappedByteOf(char16_t u, uint8_t replacement) {
  if (u < kAsciiEnd) return uint8_t(u);
  if (replacement) return replacement;
  return IsUndecoded(u) ? uint8_t(u) : kNoByte;
}

// The high byte of each unit in a row other than the current one (0: none),
// made on first use: a row's byte table never changes once set, and a scan
// converting name after name would otherwise search the row per character.
const uint8_t* RowReverseTable(const CodepageEntry& row) {
  static const char16_t* madeFor = nullptr;
  static std::array<uint8_t, 0x10000> table;
  if (madeFor != row.byteTable) {
    table.fill(0);
    // Downwards, so that the first byte of a unit named twice wins.
    for (int b = kCodepageHighBytes - 1; b >= 0; --b) table[row.byteTable[b]] = uint8_t(kAsciiEnd + b);
    madeFor = row.byteTable;
  }
  return table.data();
}

uint8_t RowByteOf(char16_t u, const CodepageEntry& row, const uint8_t* translit, bool useTranslit,
                  uint8_t replacement) {
  if (u < kAsciiEnd) return uint8_t(u);
  if (const uint8_t b = RowReverseTable(row)[u]) return b;
  if (useTranslit && translit && translit[u]) return translit[u];
  if (replacement) return replacement;
  return uint8_t(u);
}

bool IsCurrentRow(int row) { return row == -1 || row == CurrentCodepage; }

}  // namespace

int WideToCodepageBytesN(const char16_t* src, char* dst, int len, char replacement, int maxlen) {
  const uint8_t* table = CodepageWideToByteTable();
  const auto rep = uint8_t(replacement);
  // One lookup per unit: the table maps ASCII to itself and only NUL to 0.
  const int n = ConvertEach(src, dst, len, maxlen, [=](char16_t u) {
    const uint8_t b = table ? table[u] : 0;
    return char(b ? b : UnmappedByteOf(u, rep));
  });
  if (maxlen < 0 && len >= 0) dst[n] = 0;
  return n;
}

int WideToCodepageBytes(const char16_t* src, char* dst, int len, char replacement, bool translit, int row,
                        int maxlen) {
  if (IsCurrentRow(row)) return WideToCodepageBytesN(src, dst, len, replacement, maxlen);
  const CodepageEntry* e = CodepageRow(row);
  if (!e || !e->byteTable) return 0;
  const uint8_t* table = CodepageTranslitTable();
  const auto rep = uint8_t(replacement);
  return ConvertEach(src, dst, len, maxlen,
                     [=](char16_t u) { return char(RowByteOf(u, *e, table, translit, rep)); });
}

int WideToOem(const char16_t* src, char* dst, int maxlen) {
  if (maxlen < 0) maxlen = 0;
  int n = 0;
  while (n < maxlen && src[n]) ++n;
  n = WideToCodepageBytesN(src, dst, n, kNoReplacement, maxlen);
  dst[n] = 0;
  return n;
}

int WideToScreenBytes(const char16_t* src, char* dst, int len, char replacement, int maxlen) {
  return WideToCodepageBytes(src, dst, len, replacement, true, ScreenCodepage, maxlen);
}

int OemToWide(const char* src, char16_t* dst, int len, int row, int maxlen) {
  const char16_t* current = IsCurrentRow(row) ? CodepageByteToWideTable() : nullptr;
  if (current) return ConvertEach(src, dst, len, maxlen, [=](char c) { return current[uint8_t(c)]; });
  const CodepageEntry* e = row == kCodepageRowNone ? nullptr : CodepageRow(row);
  const char16_t* units = e ? e->byteTable : nullptr;
  return ConvertEach(src, dst, len, maxlen, [=](char c) {
    const auto b = uint8_t(c);
    if (b < kAsciiEnd) return char16_t(b);
    const char16_t u = units ? units[b - kAsciiEnd] : 0;
    return u ? u : char16_t(kUndecodedFirst + b);
  });
}

int OemToWideN(const char* src, char16_t* dst, int len, int maxlen) { return OemToWide(src, dst, len, -1, maxlen); }

int OemToWideStr(const char* src, char16_t* dst, int maxlen) {
  int len = 0;
  while (src[len] && (maxlen < 0 || len < maxlen)) ++len;
  const int n = OemToWide(src, dst, len, -1, maxlen);
  dst[n] = 0;
  return n;
}

int OemToWideUiCodepage(const char* src, char16_t* dst, int len, int maxlen) {
  return OemToWide(src, dst, len, UiCodepage, maxlen);
}

int CodepageRecode(const char* src, char* dst, int row, char replacement, int len) {
  const uint8_t* table = IsCurrentRow(row) ? nullptr : CodepageRecodeTable(row);
  const bool copy = IsCurrentRow(row);
  return ConvertEach(src, dst, len, -1, [=](char c) {
    const auto b = uint8_t(c);
    if (b < kAsciiEnd || copy) return c;
    const uint8_t r = table ? table[b - kAsciiEnd] : 0;
    return r ? char(r) : replacement;
  });
}

int CodepageRecodeFromCurrent(const char* src, char* dst, int row, char replacement, int len) {
  const uint8_t* table = IsCurrentRow(row) ? nullptr : CodepageRecodeTable(row);
  const bool copy = IsCurrentRow(row);
  return ConvertEach(src, dst, len, -1, [=](char c) {
    const auto b = uint8_t(c);
    if (b < kAsciiEnd || copy) return c;
    const uint8_t r = table ? table[b] : 0;
    return r ? char(r) : replacement;
  });
}

void UiBytesToCurrent(char* data, int len, char replacement) {
  CodepageRecode(data, data, UiCodepage, replacement, len);
}

void CurrentBytesToUi(char* data, int len, char replacement) {
  CodepageRecodeFromCurrent(data, data, UiCodepage, replacement, len);
}

}  // namespace zova
