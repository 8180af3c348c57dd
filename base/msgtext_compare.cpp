// Natural order of names and the tests on typed characters.
#include "base/codepage_case.h"
#include "base/msgtext.h"

namespace zova {
namespace {

constexpr char16_t kEnter = 0x0D;
constexpr char16_t kFirstPrintable = 0x20;

bool IsDigit(char16_t u) { return u >= '0' && u <= '9'; }

// A unit after which a run of digits counts as a number: not a letter, and
// nothing from 7Fh on.
bool EndsNumber(char16_t u) { return u < 0x41 || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E); }

struct Span {
  int start;
  int end;
};

// The next number at or after from, or {len, len} when there is none.
Span NextNumber(const char16_t* s, int from, int len) {
  int i = from;
  while (i < len) {
    if (!IsDigit(s[i])) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < len && IsDigit(s[i])) ++i;
    if (i == len || EndsNumber(s[i])) return {start, i};
  }
  return {len, len};
}

int CompareNumbers(const char16_t* a, Span na, const char16_t* b, Span nb) {
  int za = na.start, zb = nb.start;
  while (za < na.end && a[za] == '0') ++za;
  while (zb < nb.end && b[zb] == '0') ++zb;
  const int digitsA = na.end - za, digitsB = nb.end - zb;
  if (digitsA != digitsB) return digitsA < digitsB ? -1 : 1;
  for (int k = 0; k < digitsA; ++k)
    if (a[za + k] != b[zb + k]) return a[za + k] < b[zb + k] ? -1 : 1;
  const int zerosA = za - na.start, zerosB = zb - nb.start;
  if (zerosA != zerosB) return zerosA > zerosB ? -1 : 1;
  return 0;
}

}  // namespace

int WideCompareNatural(const char16_t* a, int lenA, const char16_t* b, int lenB) {
  int pa = 0, pb = 0;
  while (pa < lenA || pb < lenB) {
    const Span na = NextNumber(a, pa, lenA);
    const Span nb = NextNumber(b, pb, lenB);
    const int parts = WideCompareCollate(a + pa, b + pb, na.start - pa, nb.start - pb);
    if (parts != 0) return parts;
    const bool hasA = na.start < lenA, hasB = nb.start < lenB;
    if (hasA != hasB) return hasA ? 1 : -1;
    if (!hasA) return 0;
    const int numbers = CompareNumbers(a, na, b, nb);
    if (numbers != 0) return numbers;
    pa = na.end;
    pb = nb.end;
  }
  return 0;
}

bool KeyEventIsText(const KeyChar& key, bool allowEnter) {
  const char16_t ch = key.wide ? key.ch : char16_t(key.ch & 0xFF);
  return ch >= kFirstPrintable || (ch == kEnter && allowEnter);
}

bool KeyEventCharIs(const KeyChar& key, char16_t ch) {
  return (key.wide ? key.ch : char16_t(key.ch & 0xFF)) == ch;
}

}  // namespace zova
