/*
 * Derives the conversion tables from the code-page rows and hands them out as plain arrays.
 * CodepageTablesRebuild runs the builders in a fixed order, because later ones read what earlier
 * ones wrote: the byte upper-case table uses both the wide upper-case and the wide-to-byte table.
 * Recode tables between a row and the current page are made on request and dropped at the next
 * rebuild. A change of CurrentCodepage, TranslitEnable or a row therefore needs a rebuild before
 * these tables reflect it.
 */
#include "base/codepage_tables.h"

#include <array>
#include <cstring>

#include "base/codepage.h"
#include "base/format_settings.h"
#include "base/mem.h"

namespace zova {
namespace {

constexpr int kAsciiEnd = 0x80;
constexpr int kLatin1End = 0x100;
constexpr char16_t kNbsp = 0xA0;
constexpr uint8_t kSpace = ' ';
constexpr int kCaseDistance = 0x20;
constexpr char16_t kUndecodedBase = 0xDC00;

constexpr bool IsLowerAscii(int c) { return c >= 'a' && c <= 'z'; }
// Latin-1 small letters with a capital 20h below them (F7h is the division sign).
constexpr bool IsLowerLatin1(int c) { return c >= 0xE0 && c <= 0xFE && c != 0xF7; }
// Zero means no transliteration, and a high byte would depend on a code page, so neither is taken.
constexpr bool IsAsciiTranslit(uint8_t t) { return t >= 1 && t < kAsciiEnd; }

constexpr std::array<uint8_t, 256> AsciiByteUpcase() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(IsLowerAscii(i) ? i - kCaseDistance : i);
  return t;
}

uint8_t* g_wideToByte = nullptr;
uint8_t* g_translit = nullptr;
char16_t* g_wideUpcase = nullptr;
std::array<uint8_t, 256> g_byteUpcase = AsciiByteUpcase();
std::array<char16_t, 256> g_byteToWide{};
int g_byteToWideRow = -1;  // the row g_byteToWide was built for

template <class T>
void EnsureTable(T*& table) {
  // Kept across rebuilds; after a failed allocation the next rebuild tries again.
  if (!table) table = static_cast<T*>(MemAlloc(kUnitCount * sizeof(T)));
}

// Rows in the order the derived tables take them: the current one first.
template <class F>
void ForEachRowCurrentFirst(F&& f) {
  // The builders keep the first entry a unit receives, so the current row takes precedence.
  if (CodepageRow(CurrentCodepage)) f(CurrentCodepage, *CodepageRow(CurrentCodepage));
  for (int r = 0; r < CodepageCount(); ++r)
    if (r != CurrentCodepage) f(r, *CodepageRow(r));
}

void FreeRecodeTables() {
  for (int r = 0; r < CodepageCount(); ++r) MemFreeAndNil(CodepageRow(r)->recodeTable);
}

void BuildWideToByte(const CodepageEntry* cur) {
  uint8_t* t = g_wideToByte;
  std::memset(t, 0, kUnitCount);
  for (int u = 0; u < kAsciiEnd; ++u) t[u] = uint8_t(u);
  if (cur && cur->byteTable) {
    for (int b = 0; b < kCodepageHighBytes; ++b) {
      const char16_t u = cur->byteTable[b];
      // If two bytes share a unit, the lower byte wins.
      if (CodepageUnitIsChar(u) && !t[u]) t[u] = uint8_t(kAsciiEnd + b);
    }
  }
  if (t[kNbsp]) {
    SetNbspByte(t[kNbsp]);
  } else {
    t[kNbsp] = NbspByte();
  }
  if (!TranslitEnable) return;
  // Units the current page lacks take an ASCII transliteration from another row, so a result below
  // 80h need not be the same character.
  for (int r = 0; r < CodepageCount(); ++r) {
    const CodepageEntry& e = *CodepageRow(r);
    if (r == CurrentCodepage || !e.byteTable || !e.translitTable) continue;
    for (int b = 0; b < kCodepageHighBytes; ++b) {
      const char16_t u = e.byteTable[b];
      if (CodepageUnitIsChar(u) && !t[u] && IsAsciiTranslit(e.translitTable[b])) t[u] = e.translitTable[b];
    }
  }
}

void BuildByteToWide(const CodepageEntry* cur) {
  for (int b = 0; b < 256; ++b) {
    // A missing table gives 0, so byte 90h then becomes DC90h; only byte 0 may stay 0.
    const char16_t u = b < kAsciiEnd ? char16_t(b) : cur && cur->byteTable ? cur->byteTable[b - kAsciiEnd] : 0;
    g_byteToWide[b] = u || b == 0 ? u : char16_t(kUndecodedBase + b);
  }
  g_byteToWideRow = cur ? CurrentCodepage : -1;
}

void BuildTranslit() {
  uint8_t* t = g_translit;
  std::memset(t, 0, kUnitCount);
  for (int u = 0; u < kAsciiEnd; ++u) t[u] = uint8_t(u);
  ForEachRowCurrentFirst([&](int, const CodepageEntry& e) {
    if (!e.byteTable || !e.translitTable) return;
    for (int b = 0; b < kCodepageHighBytes; ++b) {
      const char16_t u = e.byteTable[b];
      if (CodepageUnitIsChar(u) && !t[u] && IsAsciiTranslit(e.translitTable[b])) t[u] = e.translitTable[b];
    }
  });
}

// The current row's own transliteration gains what other rows know.
void CompleteCurrentTranslit(CodepageEntry* cur) {
  if (!cur || !cur->byteTable || !g_translit) return;
  if (!cur->translitTable) cur->translitTable = static_cast<uint8_t*>(MemAllocZero(kCodepageHighBytes));
  if (!cur->translitTable) return;
  for (int b = 0; b < kCodepageHighBytes; ++b) {
    const char16_t u = cur->byteTable[b];
    // Fills only empty entries, so the row's own choices stay. The additions are stored in the row
    // itself and outlast this rebuild.
    if (!cur->translitTable[b] && CodepageUnitIsChar(u) && IsAsciiTranslit(g_translit[u]))
      cur->translitTable[b] = g_translit[u];
  }
}

void BuildWideUpcase() {
  char16_t* t = g_wideUpcase;
  std::memset(t, 0, kUnitCount * sizeof(char16_t));
  // Latin-1 is settled by rule and the rows cannot change it. FFh maps to itself, as its capital
  // lies outside this block.
  for (int u = 0; u < kLatin1End; ++u)
    t[u] = char16_t(IsLowerAscii(u) || IsLowerLatin1(u) ? u - kCaseDistance : u);
  ForEachRowCurrentFirst([&](int r, const CodepageEntry& e) {
    if (!e.byteTable || !e.upcaseTable) return;
    for (int b = 0; b < kCodepageHighBytes; ++b) {
      const char16_t u = e.byteTable[b];
      if (!CodepageUnitIsChar(u) || u < kLatin1End || t[u]) continue;
      const uint8_t up = e.upcaseTable[b];
      // No separate capital is given. Only the current row settles the unit as its own capital;
      // other rows leave it open for the rows after them.
      if (up == 0 || up == kAsciiEnd + b) {
        if (r == CurrentCodepage) t[u] = u;
      } else if (up < kAsciiEnd) {
        t[u] = up;
      } else if (CodepageUnitIsChar(e.byteTable[up - kAsciiEnd])) {
        // With U+03B1 at 90h, U+0391 at 80h and 80h as the capital of 90h, t[3B1h] becomes 391h.
        t[u] = e.byteTable[up - kAsciiEnd];
      }
    }
  });
  for (int u = kLatin1End; u < kUnitCount; ++u)
    if (!t[u]) t[u] = char16_t(u);
}

void BuildByteUpcase(const CodepageEntry* cur) {
  g_byteUpcase = AsciiByteUpcase();
  if (!cur) return;
  for (int b = 0; b < kCodepageHighBytes; ++b) {
    uint8_t& out = g_byteUpcase[kAsciiEnd + b];
    if (cur->upcaseTable) {
      // A page with its own table follows it alone; an entry of 0 leaves the byte unchanged.
      if (cur->upcaseTable[b]) out = cur->upcaseTable[b];
      continue;
    }
    if (!cur->byteTable || !g_wideUpcase) continue;
    const char16_t u = cur->byteTable[b];
    if (!CodepageUnitIsChar(u)) continue;
    const char16_t up = g_wideUpcase[u];
    if (up == u) continue;
    if (up < kAsciiEnd) {
      out = uint8_t(up);
    } else if (g_wideToByte) {
      const uint8_t c = g_wideToByte[up];
      if (c >= kAsciiEnd && cur->byteTable[c - kAsciiEnd] == up) out = c;
    }
  }
}

uint8_t* BuildRecodeTable(const CodepageEntry& row, const CodepageEntry* cur) {
  const bool byUnits = row.byteTable && cur && cur->byteTable && g_wideToByte;
  if (!byUnits && !(TranslitEnable && row.translitTable)) return nullptr;
  auto* t = static_cast<uint8_t*>(MemAllocZero(2 * kCodepageHighBytes));
  if (!t) return nullptr;
  if (byUnits) {
    for (int b = 0; b < kCodepageHighBytes; ++b) {
      const char16_t u = row.byteTable[b];
      const uint8_t c = CodepageUnitIsChar(u) ? g_wideToByte[u] : 0;
      t[b] = c;
      // c is at least 80h, so this fills the second half. Row byte 82h going to current byte E9h
      // sets t[2] = E9h and t[E9h] = 82h; the first row byte to arrive wins.
      if (c >= kAsciiEnd && !t[c]) t[c] = uint8_t(kAsciiEnd + b);
    }
    return t;
  }
  // Without units on both sides, each half is just that page's own transliteration.
  std::memcpy(t, row.translitTable, kCodepageHighBytes);
  if (cur && cur->translitTable) std::memcpy(t + kCodepageHighBytes, cur->translitTable, kCodepageHighBytes);
  return t;
}

}  // namespace

void CodepageTablesRebuild() {
  // These tables lead to the page that was current when they were made.
  FreeRecodeTables();
  // Must come before BuildWideToByte, which falls back on this value when the page has no U+00A0.
  SetNbspByte(kSpace);
  EnsureTable(g_wideToByte);
  EnsureTable(g_translit);
  EnsureTable(g_wideUpcase);
  CodepageEntry* cur = CodepageRow(CurrentCodepage);
  BuildByteToWide(cur);
  if (g_wideToByte) BuildWideToByte(cur);
  if (g_translit) BuildTranslit();
  CompleteCurrentTranslit(cur);
  if (g_wideUpcase) BuildWideUpcase();
  BuildByteUpcase(cur);
}

const uint8_t* CodepageWideToByteTable() { return g_wideToByte; }
const uint8_t* CodepageTranslitTable() { return g_translit; }
const char16_t* CodepageWideUpcaseTable() { return g_wideUpcase; }
const uint8_t* CodepageByteUpcaseTable() { return g_byteUpcase.data(); }

const char16_t* CodepageByteToWideTable() {
  return g_byteToWideRow >= 0 && g_byteToWideRow == CurrentCodepage ? g_byteToWide.data() : nullptr;
}

const uint8_t* CodepageRecodeTable(int row) {
  CodepageEntry* e = CodepageRow(row);
  if (!e || row == CurrentCodepage || row < 0) return nullptr;
  // A null result is not remembered, so the next request tries again.
  if (!e->recodeTable) e->recodeTable = BuildRecodeTable(*e, CodepageRow(CurrentCodepage));
  return e->recodeTable;
}

}  // namespace zova
