/*
 * Matches names against wildcard masks, in bytes and in UTF-16. MaskMatch splits the name and the
 * mask at their last dots and matches the two halves separately with one shared wildcard loop; the
 * encodings differ in how two units are compared. The list functions cut a string at ';' and ','
 * and try the masks in order until one decides.
 */
#include "base/mask_match.h"

#include <cstring>

#include "base/codepage_tables.h"
#include "base/paths.h"
#include "base/strings.h"

namespace zova {
namespace {

struct ExactUnits {
  bool operator()(char a, char b) const { return a == b; }
};

// Ignores case by way of the code page's upcase table, fetched when the object is made. Without a
// table, units must be identical.
struct FoldedUnits {
  const char16_t* upcase = CodepageWideUpcaseTable();
  char16_t fold(char16_t c) const { return upcase ? upcase[c] : c; }
  bool operator()(char16_t a, char16_t b) const { return a == b || fold(a) == fold(b); }
};

// "*" any run, "?" one unit. Backtracks only to the last "*", which decides
// exactly what trying every tail behind each star would, in linear passes.
template <class Char, class Equal>
bool MatchRun(const Char* name, int nameLength, const Char* mask, int maskLength, const Equal& equal) {
  int n = 0;
  int m = 0;
  int starMask = -1;
  int starName = 0;
  while (n < nameLength) {
    if (m < maskLength && mask[m] == Char('*')) {
      // A star first stands for an empty run; its place in mask and name is kept for a retry.
      starMask = m++;
      starName = n;
    } else if (m < maskLength && (mask[m] == Char('?') || equal(mask[m], name[n]))) {
      ++m;
      ++n;
    } else if (starMask >= 0) {
      // After a mismatch the last star takes one more unit and the mask resumes behind it. With
      // "*ab" and "aab" the first try fails at the second 'a', and the retry from there succeeds.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < maskLength && mask[m] == Char('*')) ++m;
  // Stars left at the end match nothing; a leftover '?' or letter still needs a unit, so the match
  // fails.
  return m == maskLength;
}

template <class Char>
int LastDot(const Char* text, int length) {
  for (int i = length; i > 0; --i) {
    if (text[i - 1] == Char('.')) return i - 1;
  }
  return -1;
}

template <class Char, class Equal>
bool MatchSplit(const Char* name, const Char* mask, int nameLength, int maskLength, const Equal& equal) {
  const int maskDot = LastDot(mask, maskLength);
  // A mask without a dot sees the whole name, so "*" also matches "a.txt".
  if (maskDot < 0) return MatchRun(name, nameLength, mask, maskLength, equal);
  // The name's extension lies in its file-name part; a dot in a directory
  // component does not split it.
  const int nameDot = LastDot(name, nameLength);
  // A name without an extension gets an empty one, which is why "*.*" matches "README".
  int stemLength = nameLength;
  int extStart = nameLength;
  if (nameDot >= 0) {
    bool inFileName = true;
    for (int i = nameDot + 1; i < nameLength; ++i) {
      if (name[i] == Char('\\') || name[i] == Char('/')) inFileName = false;
    }
    if (inFileName) {
      stemLength = nameDot;
      extStart = nameDot + 1;
    }
  }
  return MatchRun(name, stemLength, mask, maskDot, equal) &&
         MatchRun(name + extStart, nameLength - extStart, mask + maskDot + 1, maskLength - maskDot - 1, equal);
}

template <class Char>
bool IsListSeparator(Char c) {
  return c == Char(';') || c == Char(',');
}

// Gives zero for an empty entry, which both list functions skip.
template <class Char>
int MaskLength(const Char* mask) {
  int n = 0;
  while (mask[n] && !IsListSeparator(mask[n])) ++n;
  return n;
}

}  // namespace

bool MaskMatch(const char* name, const char* mask, int nameLength, int maskLength) {
  return MatchSplit(name, mask, nameLength, maskLength, ExactUnits{});
}

bool MaskMatch(const char16_t* name, const char16_t* mask, int nameLength, int maskLength) {
  return MatchSplit(name, mask, nameLength, maskLength, FoldedUnits{});
}

// Returns a pointer into the list, to the start of the first mask that matches, or null when none
// does.
const char* MatchMaskList(const char* maskList, const char* name) {
  const int nameLength = int(std::strlen(name));
  for (const char* p = maskList; *p;) {
    const int length = MaskLength(p);
    if (length > 0 && MaskMatch(name, p, nameLength, length)) return p;
    p += length;
    // Steps over the separator but stays on the terminator, which ends the loop.
    if (*p) ++p;
  }
  return nullptr;
}

// A mask behind a backslash excludes, and the first matching mask decides: with "\*.bak;*" the
// name "a.bak" gives null and "a.txt" gives the second entry.
const char16_t* WMatchMaskList(const char16_t* name, const char16_t* maskList) {
  const int nameLength = WStrLenMax(name, kWidePathMaxUnits);
  bool anyIncluding = false;
  for (const char16_t* p = maskList; *p;) {
    const bool excluding = *p == u'\\';
    // A backslash at the very end has no mask behind it and ends the search.
    if (excluding && p[1] == 0) break;
    const char16_t* mask = excluding ? p + 1 : p;
    const int length = MaskLength(mask);
    if (length > 0) {
      if (MaskMatch(name, mask, nameLength, length)) return excluding ? nullptr : p;
      anyIncluding = anyIncluding || !excluding;
    }
    p = mask + length;
    if (*p) ++p;
  }
  // If the list held no including mask, a name that was not excluded counts as matched, so the
  // result is the list itself; an empty list therefore matches too.
  return anyIncluding ? nullptr : maskList;
}

}  // namespace zova
