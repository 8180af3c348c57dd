#include "base/codepage_case.h"

#include "base/codepage_tables.h"

namespace zova {
namespace {

constexpr uint32_t kAllUnits = 0x10000;

// Upper case without tables: ASCII and the Latin-1 small letters.
char16_t UpcaseBuiltIn(char16_t u) {
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return char16_t(u - 0x20);
  return u;
}

char16_t Upcase(char16_t u) {
  const char16_t* table = CodepageWideUpcaseTable();
  return table ? table[u] : UpcaseBuiltIn(u);
}

// A text with a count ends at its count, one with -1 at its NUL.
template <class Map>
int CompareMapped(const char16_t* a, const char16_t* b, int lenA, int lenB, Map&& map) {
  for (int i = 0;; ++i) {
    const bool aEnd = lenA >= 0 && i >= lenA;
    const bool bEnd = lenB >= 0 && i >= lenB;
    const bool aNul = !aEnd && lenA < 0 && a[i] == 0;
    const bool bNul = !bEnd && lenB < 0 && b[i] == 0;
    if (aEnd) return lenA == lenB || bNul ? 0 : -1;
    if (bEnd) return aNul ? 0 : 1;
    if (aNul) return bNul ? 0 : -1;
    if (bNul) return 1;
    if (a[i] == b[i]) continue;
    const char16_t ma = map(a[i]);
    const char16_t mb = map(b[i]);
    if (ma != mb) return ma < mb ? -1 : 1;
  }
}

}  // namespace

void WideUpcaseCopy(const char16_t* src, char16_t* dst, int count) {
  for (int i = 0; count < 0 || i < count; ++i) {
    dst[i] = Upcase(src[i]);
    if (count < 0 && src[i] == 0) break;
  }
}

void WideUpcaseInPlace(char16_t* text, int count) { WideUpcaseCopy(text, text, count); }

void BytesUpcase(char* bytes, int n) {
  const uint8_t* table = CodepageByteUpcaseTable();
  for (int i = 0; i < n; ++i) bytes[i] = char(table[uint8_t(bytes[i])]);
}

int WideCompareCollate(const char16_t* a, const char16_t* b, int lenA, int lenB) {
  return CompareMapped(a, b, lenA, lenB, Upcase);
}

int WideCompareTable(const char16_t* a, const char16_t* b, int lenA, uint32_t limit, const char16_t* table,
                     int lenB) {
  if (!table) return WideCompareCollate(a, b, lenA, lenB);
  if (limit > 0xFFFF) limit = kAllUnits;
  return CompareMapped(a, b, lenA, lenB, [&](char16_t u) { return u < limit ? table[u] : u; });
}

}  // namespace zova
