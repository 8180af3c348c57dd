/*
 * Supplies the character bytes for drawing controls, adapted to the current display settings.
 * UiGlyph looks up a kind and index in replaceable tables, mirrors the byte for right-to-left
 * mode, then swaps it for plain ASCII or converts it through Unicode when the screen uses another
 * code page. The tables are shared state, so a change through UiGlyphSetTable affects every later
 * lookup until UiGlyphResetTables. UnicodeToBoxChar goes the other way and ignores these tables.
 */
#include "ui/glyphs.h"

#include <algorithm>
#include <array>

#include "base/codepage.h"
#include "base/text_layout.h"

namespace zova {
namespace {

struct GlyphTable {
  int count;
  std::array<uint8_t, kGlyphTableMax> bytes;
};

// Kinds count from 1, so kind k is row k - 1 and the order of the rows matters. The leading number
// is how many bytes of the row are in use.
constexpr GlyphTable kDefaults[] = {
    {7, {'<', '>', 'x', 0x07, 0x19, ' ', ' '}},
    {3, {0xDC, 0xDF, 0xDB}},
    {8, {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}},
    {8, {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}},
    {4, {0x18, 0x19, 0xB1, 0xFE}},
    {4, {'<', '>', 0xB1, 0xFE}},
    {2, {0xC3, 0xC0}},
    {2, {0xDB, 0xB1}},
};
constexpr int kKinds = int(std::size(kDefaults));

// A row added to kDefaults must be added here too; otherwise its table starts with count 0 and
// UiGlyph returns spaces for it.
std::array<GlyphTable, kKinds> g_tables = {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3],
                                           kDefaults[4], kDefaults[5], kDefaults[6], kDefaults[7]};

struct Pair {
  uint8_t a;
  uint8_t b;
};
constexpr Pair kMirror[] = {{0xB4, 0xC3}, {0xBB, 0xC9}, {0xBC, 0xC8}, {0xBF, 0xDA}, {0xC0, 0xD9}};

struct ToUnicode {
  uint8_t byte;
  char16_t unit;
};
// Searched by byte, so each byte appears once.
constexpr ToUnicode kGraphics[] = {
    {0x10, 0x25B8}, {0x11, 0x25C2}, {0x18, 0x25B2}, {0x19, 0x25BC}, {0xB1, 0x2592}, {0xB3, 0x2502},
    {0xB4, 0x2524}, {0xBA, 0x2551}, {0xBB, 0x2557}, {0xBC, 0x255D}, {0xBF, 0x2510}, {0xC0, 0x2514},
    {0xC3, 0x251C}, {0xC4, 0x2500}, {0xC8, 0x255A}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xD9, 0x2518},
    {0xDA, 0x250C}, {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDF, 0x2580}, {0xFE, 0x25A0},
};

struct Single {
  char16_t doubled;
  char16_t single;
};
constexpr Single kSingleForms[] = {{0x2550, 0x2500}, {0x2551, 0x2502}, {0x2554, 0x250C},
                                   {0x2557, 0x2510}, {0x255A, 0x2514}, {0x255D, 0x2518}};

// Searched by code unit, so several units may share a byte: 0x25B2 and 0x25B4 both give 0x18.
constexpr ToUnicode kBoxChars[] = {
    {0x07, 0x2022}, {0xC4, 0x2500}, {0xB3, 0x2502}, {0xDA, 0x250C}, {0xBF, 0x2510}, {0xC0, 0x2514},
    {0xD9, 0x2518}, {0xC3, 0x251C}, {0xB4, 0x2524}, {0xCD, 0x2550}, {0xBA, 0x2551}, {0xC9, 0x2554},
    {0xBB, 0x2557}, {0xC8, 0x255A}, {0xBC, 0x255D}, {0xDF, 0x2580}, {0xDC, 0x2584}, {0xDB, 0x2588},
    {0xB1, 0x2592}, {0xFE, 0x25A0}, {0xFE, 0x25AE}, {0x18, 0x25B2}, {0x18, 0x25B4}, {0x10, 0x25B6},
    {0x10, 0x25B8}, {0x10, 0x25BA}, {0x19, 0x25BC}, {0x19, 0x25BE}, {0x11, 0x25C0}, {0x11, 0x25C2},
    {0x11, 0x25C4},
};

bool IsGraphic(uint8_t c) { return (c >= 0x08 && c <= 0x19) || c >= 0x80; }

uint8_t Mirrored(uint8_t c) {
  for (const Pair& p : kMirror) {
    if (c == p.a) return p.b;
    if (c == p.b) return p.a;
  }
  return c;
}

char16_t UnicodeOf(uint8_t c) {
  for (const ToUnicode& g : kGraphics)
    if (g.byte == c) return g.unit;
  return 0;
}

// The byte of a character in the screen font's code page, or 0.
uint8_t ScreenByteOf(char16_t unit) {
  // Results start at 0x80, so 0 can safely mean "not found".
  const CodepageEntry* e = CodepageRow(ScreenCodepage);
  if (!e || !e->byteTable) return 0;
  for (int i = 0; i < kCodepageHighBytes; ++i)
    if (e->byteTable[i] == unit) return uint8_t(0x80 + i);
  return 0;
}

char16_t SingleForm(char16_t unit) {
  for (const Single& s : kSingleForms)
    if (s.doubled == unit) return s.single;
  return 0;
}

// The kind matters for two bytes: a progress bar gets '#' for 0xDB and '=' for 0xB1, so its two
// parts stay distinct. Bytes without a case come back unchanged.
uint8_t AsciiFallback(int kind, uint8_t c) {
  switch (c) {
    case 0x07: return '=';
    case 0x10: return '>';
    case 0x11: return '<';
    case 0x18: return '^';
    case 0x19: return 'v';
    case 0xB1: return kind == kGlyphProgress ? '=' : ' ';
    case 0xDB: return kind == kGlyphButtonShadow ? ' ' : '#';
    case 0xDC:
    case 0xDF: return ' ';
    case 0xFE: return '#';
    default: return c;
  }
}

// A graphic shown in another code page than the current one.
uint8_t ConvertForScreen(int kind, uint8_t c) {
  // Tries the exact character, then its single-line form, then ASCII. For 0xC9 that means 0x2554,
  // then 0x250C; 0x18 has no single form, so without 0x25B2 in the screen's table it becomes '^'.
  const char16_t unit = UnicodeOf(c);
  if (!unit) return c;
  if (uint8_t b = ScreenByteOf(unit)) return b;
  if (char16_t single = SingleForm(unit))
    if (uint8_t b = ScreenByteOf(single)) return b;
  return AsciiFallback(kind, c);
}

}  // namespace

uint8_t UiGlyph(int kind, int index) {
  if (kind < 1 || kind > kKinds) return ' ';
  const GlyphTable& table = g_tables[size_t(kind - 1)];
  if (index < 0 || index >= table.count) return ' ';
  uint8_t c = table.bytes[size_t(index)];
  // Mirroring comes first because kMirror holds bytes from before conversion; a converted byte may
  // mean something else.
  if (RtlMode) c = Mirrored(c);
  // Comes before the IsGraphic test, so 0x07, which that test excludes, still becomes '='.
  if (TranslitEnable) return AsciiFallback(kind, c);
  if (!IsGraphic(c)) return c;
  if (ScreenCodepage >= 0 && CurrentCodepage >= 0 && ScreenCodepage != CurrentCodepage)
    return ConvertForScreen(kind, c);
  return c;
}

void UiGlyphSetTable(int kind, const uint8_t* bytes, int count) {
  if (kind < 1 || kind > kKinds) return;
  GlyphTable& table = g_tables[size_t(kind - 1)];
  // Replaces at most as many bytes as the default row uses. A shorter list changes just the
  // leading bytes, and a negative count changes nothing.
  const int n = std::clamp(count, 0, kDefaults[kind - 1].count);
  std::copy(bytes, bytes + n, table.bytes.begin());
}

void UiGlyphResetTables() { std::copy(std::begin(kDefaults), std::end(kDefaults), g_tables.begin()); }

uint8_t UnicodeToBoxChar(char16_t codePoint) {
  for (const ToUnicode& g : kBoxChars)
    if (g.unit == codePoint) return g.byte;
  return 0;
}

}  // namespace zova
