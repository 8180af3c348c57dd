// Arabic letters to their presentation forms (Unicode block Arabic
// Presentation Forms-B). Letters that join only to the letter before them
// have an isolated and a final form; the others also an initial and a medial.
#include <cstdint>

#include "base/text_layout.h"

namespace zova {
namespace {

constexpr char16_t kArabicFirst = 0x0621;
constexpr char16_t kArabicLast = 0x06EF;

struct ShapeRow {
  char16_t letter;
  char16_t isolated;  // then final, and for dual-joining letters initial and medial
  bool dualJoining;
};

constexpr ShapeRow kShapes[] = {
    {0x0622, 0xFE81, false}, {0x0623, 0xFE83, false}, {0x0627, 0xFE8D, false}, {0x0628, 0xFE8F, true},
    {0x0629, 0xFE93, false}, {0x062A, 0xFE95, true},  {0x062B, 0xFE99, true},  {0x062C, 0xFE9D, true},
    {0x062D, 0xFEA1, true},  {0x062E, 0xFEA5, true},  {0x062F, 0xFEA9, false}, {0x0630, 0xFEAB, false},
    {0x0631, 0xFEAD, false}, {0x0632, 0xFEAF, false}, {0x0633, 0xFEB1, true},  {0x0634, 0xFEB5, true},
    {0x0635, 0xFEB9, true},  {0x0636, 0xFEBD, true},  {0x0637, 0xFEC1, true},  {0x0638, 0xFEC5, true},
    {0x0639, 0xFEC9, true},  {0x063A, 0xFECD, true},  {0x0641, 0xFED1, true},  {0x0642, 0xFED5, true},
    {0x0643, 0xFED9, true},  {0x0644, 0xFEDD, true},  {0x0645, 0xFEE1, true},  {0x0646, 0xFEE5, true},
    {0x0647, 0xFEE9, true},  {0x0648, 0xFEED, false}, {0x0649, 0xFEEF, false}, {0x064A, 0xFEF1, true},
};

const ShapeRow* FindRow(char16_t u) {
  for (const ShapeRow& r : kShapes)
    if (r.letter == u) return &r;
  return nullptr;
}

}  // namespace

char16_t ShapeArabic(char16_t unit, bool last, bool* separate) {
  const ShapeRow* row = unit >= kArabicFirst && unit <= kArabicLast ? FindRow(unit) : nullptr;
  if (!row) {
    *separate = true;
    return unit;
  }
  const char16_t final = char16_t(row->isolated + 1);
  char16_t shaped = unit;
  if (last) {
    if (!*separate) shaped = final;
  } else if (*separate) {
    if (row->dualJoining) shaped = char16_t(row->isolated + 2);
  } else {
    shaped = row->dualJoining ? char16_t(row->isolated + 3) : final;
  }
  *separate = !row->dualJoining;
  return shaped;
}

}  // namespace zova
