#pragma once
// File categories: the state bit set that chooses which files take part in
// an operation (normal, removed, found, found removed, the five kinds of
// files found by signatures, and whether the signature search confirmed a
// file-system object), the model of the compact three-row file-state filter
// that dialogs embed, and the rows of the detailed "Choose File Categories"
// list. The controls that show them live in volume/ui.
#include <cstdint>
#include <vector>

#include "base/msgtext.h"

namespace zova {

// State bits (the state mask's view of them).
constexpr uint32_t kCategoryNormal = 0x1;
constexpr uint32_t kCategoryRemoved = 0x2;
constexpr uint32_t kCategoryFound = 0x4;
constexpr uint32_t kCategoryFoundRemoved = 0x8;
constexpr uint32_t kCategoryStates = 0xF;
constexpr uint32_t kCategorySignatures = 0xF80;
constexpr uint32_t kCategoryVerification = 0x1000000;
constexpr int kCategoryNotVerifiedShift = 12;
constexpr int kCategoryAlsoFoundShift = 16;
constexpr int kCategoryNotFoundShift = 20;

// A glyph cell of the row glyph table, or -1; partial when only some of the
// column's sub-states are chosen.
struct CategoryGlyph {
  int32_t cell = -1;
  bool partial = false;
};
CategoryGlyph StateGlyph(uint32_t bits, uint32_t states);

// Row states.
constexpr int32_t kRowUnchecked = 0;
constexpr int32_t kRowChecked = 1;
constexpr int32_t kRowPartly = 2;
int32_t RowState(uint32_t column0, uint32_t column1, uint32_t states, uint32_t activeMask);

// The three rows of the compact filter, two glyph columns each.
constexpr int32_t kFilterRows = 3;
constexpr int32_t kFilterColumns = 2;
extern const uint32_t kFilterRowBits[kFilterRows][kFilterColumns];
extern const TextArg kFilterRowTexts[kFilterRows];

struct FileStateModel {
  uint32_t defaultStates = 0;
  uint32_t states = 0;
  uint32_t activeMask = 0;
  bool enabled = true;

  int32_t Row(int32_t row) const;
  // Whole row: column -1. False when nothing changed.
  bool Toggle(int32_t row, int32_t column);
  // False when the controls need no refresh (no mask yet, or disabled).
  bool SetStates(uint32_t value, bool asDefault);
  // True when the states are to be applied again.
  bool SetMask(uint32_t mask);
};

// A row of the detailed category list.
constexpr uint8_t kCategoryHeading = 0x1;
constexpr uint8_t kCategoryCheckableHeading = 0x4;
constexpr uint8_t kCategoryByFs = 0x8;
struct CategoryRow {
  uint8_t kind = 0;
  TextArg text = 0;
  int32_t glyph = -1;
  uint32_t bits = 0;  // the states the row stands for
};
// The detailed view: sub-states chosen apart.
bool CategoriesDetailed(uint32_t states);
// The rows and which of them are checked (bit i: row i).
std::vector<CategoryRow> CategoryRows(uint32_t states, uint32_t activeMask, bool detailed, uint32_t& selection);
uint32_t CategoryStates(const std::vector<CategoryRow>& rows, uint32_t selection, uint32_t activeMask);
// A heading's rows run to the next heading.
int32_t CategoryGroupState(const std::vector<CategoryRow>& rows, uint32_t selection, int32_t heading);
uint32_t CategoryToggle(const std::vector<CategoryRow>& rows, uint32_t selection, int32_t row);

}  // namespace zova
