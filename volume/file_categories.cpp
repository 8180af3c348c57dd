#include "volume/file_categories.h"

#include "base/message_ids.h"
#include "volume/display_flags.h"

namespace zova {

namespace {

constexpr int32_t kSignatureKinds = 5;

struct StateRow {
  uint32_t bit;
  TextArg text;
};
// The row order: normal, found, removed, found removed.
constexpr StateRow kStateRows[] = {
    {kCategoryNormal, 3400}, {kCategoryFound, 3402}, {kCategoryRemoved, 3401}, {kCategoryFoundRemoved, 3403}};

constexpr int kVerificationShifts[] = {kCategoryNotVerifiedShift, kCategoryAlsoFoundShift, kCategoryNotFoundShift};

int32_t PlainGlyph(uint32_t bits) {
  switch (bits) {
    case kCategoryNormal: return kGlyphFileNormal;
    case kCategoryFound: return kGlyphFileFound;
    case kCategoryRemoved: return kGlyphFileRemoved;
    case kCategoryFoundRemoved: return kGlyphFileFoundRemoved;
    case kCategorySignatures: return kGlyphRawFirst;
    default: return -1;
  }
}

bool SomeNibbleDiffers(uint32_t states) {
  const uint32_t base = states & kCategoryStates;
  for (int shift : kVerificationShifts)
    if (((states >> shift) & kCategoryStates) != base) return true;
  return false;
}

bool SomeSignatures(uint32_t states) {
  const uint32_t s = states & kCategorySignatures;
  return s != 0 && s != kCategorySignatures;
}

bool IsHeading(const CategoryRow& row) { return row.kind & kCategoryHeading; }

// State bits with their three verification sub-states.
uint32_t WithVerification(uint32_t bits) {
  uint32_t out = bits;
  for (int shift : kVerificationShifts) out |= bits << shift;
  return out;
}

}  // namespace

const uint32_t kFilterRowBits[kFilterRows][kFilterColumns] = {
    {kCategoryNormal, kCategoryFound}, {kCategoryRemoved, kCategoryFoundRemoved}, {kCategorySignatures, 0}};
const TextArg kFilterRowTexts[kFilterRows] = {kMsgNonRemoved, 3401, kMsgBySignaturesRaw};

CategoryGlyph StateGlyph(uint32_t bits, uint32_t states) {
  if (!(bits & states)) return CategoryGlyph();
  if (bits & kCategorySignatures) {
    if (SomeSignatures(states)) return CategoryGlyph{kGlyphRawPartial, true};
    return CategoryGlyph{PlainGlyph(bits), false};
  }
  const int32_t plain = PlainGlyph(bits);
  if (states & kCategoryVerification) {
    const uint32_t d = bits & (states >> kCategoryNotVerifiedShift);
    const uint32_t e = bits & (states >> kCategoryAlsoFoundShift);
    const uint32_t f = bits & (states >> kCategoryNotFoundShift);
    const uint32_t c = bits & states;
    if (d != c || e != c || f != c) {
      if (e && !d && !f) return CategoryGlyph{plain + kGlyphConfirmedOffset, true};
      if (f && !d && !e) return CategoryGlyph{plain + kGlyphRejectedOffset, true};
      return CategoryGlyph{plain + kGlyphUncertainOffset, true};
    }
  }
  return CategoryGlyph{plain, false};
}

int32_t RowState(uint32_t a, uint32_t b, uint32_t states, uint32_t activeMask) {
  // A column the mask leaves out makes no row partly chosen.
  a &= activeMask;
  b &= activeMask;
  if (b == 0) b = a;
  if (a == 0) a = b;
  const CategoryGlyph ga = StateGlyph(a, states);
  const CategoryGlyph gb = StateGlyph(b, states);
  if (ga.cell < 0 && gb.cell < 0) return kRowUnchecked;
  if (ga.cell < 0 || gb.cell < 0 || ga.partial || gb.partial) return kRowPartly;
  return kRowChecked;
}

int32_t FileStateModel::Row(int32_t row) const {
  return RowState(kFilterRowBits[row][0], kFilterRowBits[row][1], states, activeMask);
}

bool FileStateModel::Toggle(int32_t row, int32_t column) {
  if (row < 0 || row >= kFilterRows || column > 1) return false;
  bool on = false;
  uint32_t bits = 0;
  if (column < 0) {
    on = Row(row) != kRowChecked;
    bits = kFilterRowBits[row][0] | kFilterRowBits[row][1];
  } else {
    bits = kFilterRowBits[row][column];
    on = !(bits & states);
  }
  bits &= activeMask;
  if (!bits) return false;
  if (!(bits & kCategorySignatures) && (states & kCategoryVerification)) bits = WithVerification(bits);
  SetStates(on ? (states | bits) : (states & ~bits), false);
  return true;
}

bool FileStateModel::SetStates(uint32_t value, bool asDefault) {
  states = value;
  if (asDefault) {
    defaultStates = value;
    return activeMask != 0;
  }
  return enabled;
}

bool FileStateModel::SetMask(uint32_t mask) {
  const bool wasZero = activeMask == 0;
  activeMask = mask;
  return wasZero && SetStates(states, false);
}

bool CategoriesDetailed(uint32_t states) {
  return ((states & kCategoryVerification) && SomeNibbleDiffers(states)) || SomeSignatures(states);
}

std::vector<CategoryRow> CategoryRows(uint32_t states, uint32_t mask, bool detailed, uint32_t& selection) {
  std::vector<CategoryRow> rows;
  selection = 0;
  const auto add = [&](uint8_t kind, TextArg text, int32_t glyph, uint32_t bits, bool checked) {
    if (checked) selection |= 1u << rows.size();
    rows.push_back(CategoryRow{kind, text, glyph, bits});
  };
  if (mask & kCategoryStates) {
    if (!detailed) add(kCategoryHeading, kMsgByFs, kGlyphFileNormal, 0, false);
    for (const StateRow& s : kStateRows) {
      if (!(mask & s.bit)) continue;
      const int32_t glyph = PlainGlyph(s.bit);
      if (!detailed) {
        add(0, s.text, glyph, s.bit, states & s.bit);
        continue;
      }
      add(kCategoryHeading | kCategoryByFs, s.text, glyph, 0, false);
      const TextArg texts[] = {kMsgNotVerified, kMsgAlsoFound, kMsgFileCategoriesNotFound};
      const int32_t offsets[] = {0, kGlyphConfirmedOffset, kGlyphRejectedOffset};
      for (int k = 0; k < 3; ++k) {
        const uint32_t bit = s.bit << kVerificationShifts[k];
        const bool checked = (states & kCategoryVerification) ? (states & bit) : (states & s.bit);
        add(0, texts[k], glyph + offsets[k], bit, checked);
      }
    }
  }
  if (mask & kCategorySignatures) {
    if (!detailed) {
      add(kCategoryHeading | kCategoryCheckableHeading, kMsgBySignaturesRaw, kGlyphRawFirst, kCategorySignatures,
          states & kCategorySignatures);
    } else {
      add(kCategoryHeading, kMsgBySignaturesRaw, kGlyphRawFirst, 0, false);
      for (int32_t k = 0; k < kSignatureKinds; ++k) {
        const uint32_t bit = 0x80u << k;
        add(0, kMsgSignatureKindFirst + TextArg(k), kGlyphRawFirst + k, bit, states & bit);
      }
    }
  }
  return rows;
}

uint32_t CategoryStates(const std::vector<CategoryRow>& rows, uint32_t selection, uint32_t mask) {
  uint32_t states = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!(selection & (1u << i))) continue;
    uint32_t bits = rows[i].bits;
    if ((bits & kCategoryStates) == bits && (mask & kCategoryVerification)) bits = WithVerification(bits);
    states |= bits;
  }
  if (!(mask & kCategoryVerification)) return states;
  for (int shift : kVerificationShifts) states |= (states >> shift) & kCategoryStates;
  if (SomeNibbleDiffers(states)) states |= kCategoryVerification;
  return states;
}

int32_t CategoryGroupState(const std::vector<CategoryRow>& rows, uint32_t selection, int32_t heading) {
  int32_t members = 0;
  int32_t checked = 0;
  for (size_t i = size_t(heading) + 1; i < rows.size() && !IsHeading(rows[i]); ++i) {
    ++members;
    if (selection & (1u << i)) ++checked;
  }
  if (checked == 0) return kRowUnchecked;
  return checked == members ? kRowChecked : kRowPartly;
}

uint32_t CategoryToggle(const std::vector<CategoryRow>& rows, uint32_t selection, int32_t row) {
  if (row < 0 || size_t(row) >= rows.size()) return selection;
  const CategoryRow& r = rows[size_t(row)];
  if (!IsHeading(r) || (r.kind & kCategoryCheckableHeading)) return selection ^ (1u << row);
  const bool clear = CategoryGroupState(rows, selection, row) != kRowUnchecked;
  for (size_t i = size_t(row) + 1; i < rows.size() && !IsHeading(rows[i]); ++i)
    selection = clear ? (selection & ~(1u << i)) : (selection | (1u << i));
  return selection;
}

}  // namespace zova
