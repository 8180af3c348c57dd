/*
 * Turns one partitions-list line into text and rates its indicator marks. PartFormatRow drives the
 * work: it takes most columns from PartRowCellText, but in the fixed layout it builds the marks
 * column itself by pairing the letters of PartIndicatorMarks with the states of
 * PartIndicatorStates. With a display row, the record comes from the working copy and the line
 * flags and verification results from the row; without one, the line counts as a main line and the
 * model's own lists are used.
 */
#include "partition/row_cell.h"
#include "partition/row_text.h"

namespace zova {
namespace {

constexpr int kCellUnits = 255;

bool Valid(CopyState s) { return CopyStateValid(s); }

}  // namespace

int PartIndicatorMarks(const PartitionModel& m, const PartitionDisplayRow* row, const PartitionRecord& r,
                       char16_t* out) {
  const uint8_t l = row ? row->lineFlags : kLineMain;
  for (int i = 0; i < kIndicatorMarks; ++i) out[i] = u' ';
  out[kIndicatorMarks] = 0;
  // The main line shows both marks, a boot line the first and a copy line the second.
  const bool mainOrBoot = l == kLineMain || (l & kLineBoot);
  const bool mainOrCopy = l == kLineMain || (l & kLineCopy);
  if (r.entry.isTableEntry && r.entry.parent >= 0 && l <= kLineEntry) out[0] = u'E';
  // An invalid state writes its x even on a line where the letter would be hidden, so the second
  // test must come last and ignore shown.
  auto mark = [&](int pos, CopyState s, bool shown, char16_t letter) {
    if (Valid(s) && shown) out[pos] = letter;
    if (s == kCopyInvalid) out[pos] = u'x';
  };
  if (r.rowClass == kRowTable) {
    mark(1, r.table.tableState, mainOrBoot, u'T');
    if (PartIsExtendedContainer(r)) {
      // For an extended container the C means a nonzero table position; copyState is not looked
      // at.
      if (r.table.tablePosition != 0 && mainOrCopy) out[2] = u'C';
    } else {
      mark(2, r.table.copyState, mainOrCopy, u'C');
    }
    return kIndicatorMarks;
  }
  mark(1, r.volume.match.primary, mainOrBoot, u'B');
  mark(2, r.volume.match.backup, mainOrCopy, u'C');
  const int32_t v = r.volume.volumeIndex;
  // The index may be -1 or past the list, so it is checked before the volume entry is touched.
  // Entry lines leave the last two marks blank.
  if (v < 0 || v >= int32_t(m.volumes.size()) || l == kLineEntry) return kIndicatorMarks;
  const VolumeEntry& e = m.volumes[v];
  const CopyState m1 = row ? row->matchPrimary : e.match.primary;
  const CopyState m2 = row ? row->matchBackup : e.match.backup;
  const CopyState v1 = row ? row->verified1 : e.verified1;
  const CopyState v2 = row ? row->verified2 : e.verified2;
  const bool shown = l == kLineMain || ((l & kLineBoot) && Valid(m1)) || ((l & kLineCopy) && Valid(m2));
  mark(3, v1, shown, u'F');
  mark(4, v2, shown, u'f');
  return kIndicatorMarks;
}

void PartIndicatorStates(const PartitionModel& m, const PartitionDisplayRow* row, int32_t index,
                         const PartitionRecord& r, uint8_t* out) {
  const bool listed = PartIsListed(r);
  // With highlighting of past errors on, unlisted records are judged like listed ones.
  const bool current = listed || HighlightPastErrors;
  // Each state starts from this base, and the branches below overwrite it only when they have
  // something to say. The root is never faded. The loop writes six states, so out needs room for
  // kIndicatorMarks + 1.
  const uint8_t base = index != 0 && !listed ? kIndicatorFaded : kIndicatorPlain;
  for (int i = 0; i <= kIndicatorMarks; ++i) out[i] = base;
  const bool table = r.rowClass == kRowTable;
  const bool volume = PartHasVolume(r);
  const VolumeMatch& vm = r.volume.match;
  if (current) {
    if (r.entry.isTableEntry && r.entry.entryError) {
      // An entry error outranks a match. The mark is good for an entry without a volume, or for a
      // volume exactly as large as its record.
      out[0] = kIndicatorError;
    } else if ((r.entry.isTableEntry && !volume) || (volume && vm.size == r.size)) {
      out[0] = kIndicatorGood;
    }
  }
  const CopyState first = table ? r.table.tableState : vm.primary;
  const bool firstBad = (PartIsExtendedContainer(r) && r.table.tableErrors) || (table && !CopyStateStrict(first)) ||
                        (volume && (first == kCopyInvalid || first == kCopyCorrected));
  if (firstBad) {
    // Unlisted records keep the faded base for an invalid first copy, unless highlighting is on;
    // the root reports its error either way.
    if (current || index == 0) {
      out[1] = kIndicatorError;
    } else if (first == kCopyCorrected) {
      out[1] = kIndicatorCorrected;
    }
  } else if (first == kCopyValid && ((table && listed) || volume)) {
    out[1] = kIndicatorGood;
  }
  const CopyState second = table ? r.table.copyState : vm.backup;
  // The second copy is judged more mildly than the first: a table may lack one, and a volume's
  // invalid backup is faded further down instead of being an error.
  const bool secondBad =
      (table && !(second == kCopyAbsent || CopyStateStrict(second))) || (volume && second == kCopyCorrected);
  if (secondBad) {
    if (current) {
      out[2] = kIndicatorError;
    } else if (second == kCopyCorrected) {
      out[2] = kIndicatorCorrected;
    }
  } else if (second == kCopyValid && (table || volume)) {
    out[2] = kIndicatorGood;
  } else if (volume && second == kCopyInvalid) {
    out[2] = kIndicatorFaded;
  }
  const int32_t v = r.volume.volumeIndex;
  if (!volume || v < 0 || v >= int32_t(m.volumes.size())) return;
  const VolumeEntry& e = m.volumes[v];
  const CopyState verified[2] = {row ? row->verified1 : e.verified1, row ? row->verified2 : e.verified2};
  for (int i = 0; i < 2; ++i) {
    const CopyState s = verified[i];
    uint8_t& state = out[3 + i];
    if (s == kCopyValid) {
      state = kIndicatorGood;
    } else if (current) {
      // An absent result or kCopyValidSecond leaves the base state, so neither looks like an
      // error.
      if (s != kCopyAbsent && s != kCopyValidSecond) state = kIndicatorError;
    } else if (s == kCopyCorrected) {
      state = kIndicatorCorrected;
    }
  }
}

int PartFormatRow(const PartitionModel& m, const PartitionDisplayRow* row, int32_t index, bool fixed, int maxUnits,
                  char16_t* out) {
  // A column starts only while at least 32 units are left; a maximum of 31 therefore gives an
  // empty row. The free layout also keeps these units out of the cell width, which leaves room for
  // the longest separator, 7 units.
  constexpr int kReserve = 32;
  static constexpr const char16_t* kSeparators[kRowColumns] = {u" ", u" ", u" ", u" [", u"] LBA: ", u" - ", u" "};
  int32_t recordIndex = index;
  const PartitionRecord& r = PartRowRecord(m, row, recordIndex);
  RowCell c(out, maxUnits);
  for (int column = 0; column < kRowColumns; ++column) {
    if (c.max() - c.length() < kReserve) break;
    // One extra unit before each sector column flags an entry field error, so these columns take
    // 16 units, not 15.
    if (fixed && column >= 5) c.Wide(PartEntryFieldError(r, column == 5) ? u"!" : u" ", 1);
    const int width = fixed ? kRowColumnWidths[column] : c.max() - c.length() - kReserve;
    if (fixed && column == 4) {
      char16_t marks[kIndicatorMarks + 1];
      uint8_t states[kIndicatorMarks + 1];
      PartIndicatorMarks(m, row, r, marks);
      PartIndicatorStates(m, row, recordIndex, r, states);
      // Five pairs of prefix and letter take 10 units; the 9 in kRowColumnWidths is not used for
      // this column.
      for (int i = 0; i < kIndicatorMarks; ++i) {
        const bool shown = marks[i] != u' ';
        const char16_t prefix = shown && states[i] == kIndicatorError                                         ? u'!'
                                : shown && (states[i] == kIndicatorFaded || states[i] == kIndicatorCorrected) ? u'~'
                                                                                                              : u' ';
        const char16_t pair[2] = {prefix, marks[i]};
        c.Wide(pair, 2);
      }
    } else {
      char16_t cell[kCellUnits + 1];
      // The original index is passed, since PartRowCellText looks up the row's record itself.
      const int n = PartRowCellText(m, row, index, false, width < kCellUnits ? width : kCellUnits, cell, column);
      c.Wide(cell, n);
      if (fixed)
        for (int i = n; i < width; ++i) c.Blank();
    }
    c.Wide(kSeparators[column], kCellUnits);
  }
  return c.length();
}

}  // namespace zova
