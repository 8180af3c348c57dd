#!/usr/bin/env python3
"""Writes base/unicode_compose_table.cpp: the canonical compositions of the
Basic Multilingual Plane (first, second -> composed, sorted) and the
combining classes of its non-starters, as Python's unicodedata gives them.
Hangul syllables are composed by their formula and are not listed.

  unicode-compose-table.py > base/unicode_compose_table.cpp"""
import sys
import unicodedata

HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3


def compositions():
    pairs = []
    for cp in range(0x10000):
        if HANGUL_FIRST <= cp <= HANGUL_LAST:
            continue
        d = unicodedata.decomposition(chr(cp))
        if not d or d.startswith("<"):
            continue
        parts = [int(x, 16) for x in d.split()]
        if len(parts) != 2 or max(parts) > 0xFFFF:
            continue
        # Excluded compositions do not come back from NFC.
        if unicodedata.normalize("NFC", chr(parts[0]) + chr(parts[1])) != chr(cp):
            continue
        pairs.append((parts[0], parts[1], cp))
    return sorted(pairs)


def classes():
    out = []
    for cp in range(0x10000):
        c = unicodedata.combining(chr(cp))
        if c:
            out.append((cp, c))
    return out


def main():
    w = sys.stdout.write
    w("// Made by tools/unicode-compose-table.py from Unicode %s; do not edit.\n" % unicodedata.unidata_version)
    w('#include "base/unicode_compose_table.h"\n\nnamespace zova {\n\n')
    pairs = compositions()
    w("const UnicodePair kUnicodeCompositions[] = {\n")
    for a, b, c in pairs:
        w("    {0x%04X, 0x%04X, 0x%04X},\n" % (a, b, c))
    w("};\nconst size_t kUnicodeCompositionCount = sizeof kUnicodeCompositions / sizeof kUnicodeCompositions[0];\n\n")
    w("const UnicodeClass kUnicodeCombiningClasses[] = {\n")
    for cp, c in classes():
        w("    {0x%04X, %d},\n" % (cp, c))
    w("};\nconst size_t kUnicodeCombiningClassCount =\n    sizeof kUnicodeCombiningClasses / sizeof kUnicodeCombiningClasses[0];\n\n")
    w("}  // namespace zova\n")


if __name__ == "__main__":
    main()
