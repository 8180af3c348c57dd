#include "base/unicode_compose.h"

#include <algorithm>

#include "base/unicode_compose_table.h"

namespace zova {
namespace {

// Hangul syllables: leading consonant, vowel and optional trailing
// consonant, composed by formula.
constexpr char16_t kHangulFirst = 0xAC00;
constexpr char16_t kLeadFirst = 0x1100;
constexpr char16_t kVowelFirst = 0x1161;
constexpr char16_t kTrailFirst = 0x11A7;
constexpr int kLeadCount = 19, kVowelCount = 21, kTrailCount = 28;
constexpr int kSyllableCount = kLeadCount * kVowelCount * kTrailCount;

uint8_t CombiningClass(char16_t c) {
  const UnicodeClass* end = kUnicodeCombiningClasses + kUnicodeCombiningClassCount;
  const UnicodeClass* at =
      std::lower_bound(kUnicodeCombiningClasses, end, c, [](const UnicodeClass& e, char16_t v) { return e.code < v; });
  return at != end && at->code == c ? at->combiningClass : 0;
}

// The composition of the pair, or 0.
char16_t Composed(char16_t first, char16_t second) {
  if (first >= kLeadFirst && first < kLeadFirst + kLeadCount && second >= kVowelFirst &&
      second < kVowelFirst + kVowelCount)
    return char16_t(kHangulFirst + ((first - kLeadFirst) * kVowelCount + (second - kVowelFirst)) * kTrailCount);
  const int syllable = first - kHangulFirst;
  if (syllable >= 0 && syllable < kSyllableCount && syllable % kTrailCount == 0 && second > kTrailFirst &&
      second < kTrailFirst + kTrailCount)
    return char16_t(first + (second - kTrailFirst));
  const UnicodePair* end = kUnicodeCompositions + kUnicodeCompositionCount;
  const UnicodePair* at = std::lower_bound(kUnicodeCompositions, end, UnicodePair{first, second, 0},
                                           [](const UnicodePair& a, const UnicodePair& b) {
                                             return a.first != b.first ? a.first < b.first : a.second < b.second;
                                           });
  return at != end && at->first == first && at->second == second ? at->composed : 0;
}

}  // namespace

std::u16string UnicodeCompose(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t starter = std::u16string::npos;  // where the last starter went
  uint8_t lastClass = 0;
  for (const char16_t c : text) {
    const uint8_t cc = CombiningClass(c);
    // A mark joins the starter unless one of its own class or a starter
    // stands between them.
    const bool reachable = starter != std::u16string::npos && (starter + 1 == out.size() || (lastClass && lastClass < cc));
    if (reachable) {
      if (const char16_t composed = Composed(out[starter], c)) {
        out[starter] = composed;
        continue;
      }
    }
    if (cc == 0) starter = out.size();
    lastClass = cc;
    out += c;
  }
  return out;
}

}  // namespace zova
