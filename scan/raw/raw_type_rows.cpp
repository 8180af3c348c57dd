/*
 * Treats the display order of a working type list as blocks: a header row, then the types under it
 * up to the next header. Rows below mainCount belong to the main categories, and the tail after
 * them holds "Removed" and "Spec.". A row index is only a position, so it can go stale once Delete
 * or MoveRow changes the order. Deleting a user type takes two calls, the first into the tail and
 * the second for good.
 */
#include "scan/raw/raw_type_rows.h"

#include <algorithm>
#include <vector>

#include "scan/raw_ext_index.h"

namespace zova {
namespace {

constexpr int32_t kLabelMinRoom = 5;
constexpr int32_t kLabelUnits = 128;

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// Type 0 stands for no row, so callers test for 0 instead of checking the range themselves.
int32_t FileTypesRows::TypeAt(int32_t row) const { return row >= 0 && row < Count() ? list_.order[size_t(row)] : 0; }

bool FileTypesRows::IsHeader(int32_t row) const {
  const int32_t t = TypeAt(row);
  return t != 0 && Entry(t).isGroup;
}

int32_t FileTypesRows::HeaderAbove(int32_t row) const {
  for (int32_t r = std::min(row, Count() - 1); r >= 0; --r)
    if (IsHeader(r)) return r;
  return -1;
}

bool FileTypesRows::IsSpecial(int32_t row) const {
  const int32_t t = TypeAt(row);
  return t != 0 && RawTypeIsSpecial(Entry(t));
}

int32_t FileTypesRows::BlockEnd(int32_t header) const {
  // A header in the tail is given an empty block, so marking it changes no types, and Delete needs
  // its own test to keep "Removed".
  if (header >= list_.mainCount) return header + 1;
  int32_t r = header + 1;
  while (r < list_.mainCount && !IsHeader(r)) ++r;
  return r;
}

RowMark FileTypesRows::Mark(int32_t row) const {
  if (!IsHeader(row)) return TypeAt(row) != 0 && !Entry(TypeAt(row)).disabled ? RowMark::kOn : RowMark::kOff;
  int32_t on = 0, off = 0;
  for (int32_t r = row + 1; r < BlockEnd(row); ++r) (Entry(TypeAt(r)).disabled ? off : on)++;
  if (on == 0) return RowMark::kOff;
  return off == 0 ? RowMark::kOn : RowMark::kPartly;
}

int32_t FileTypesRows::SetMark(int32_t row, MarkChange change) {
  const int32_t t = TypeAt(row);
  if (t == 0) return -1;
  if (IsHeader(row)) {
    bool anyOn = false;
    for (int32_t r = row + 1; r < BlockEnd(row); ++r) anyOn |= !Entry(TypeAt(r)).disabled;
    for (int32_t r = row + 1; r < BlockEnd(row); ++r) Entry(TypeAt(r)).disabled = anyOn;
    return -1;
  }
  RawFileType& e = Entry(t);
  if ((change == MarkChange::kEnable && !e.disabled) || (change == MarkChange::kDisable && e.disabled)) return -1;
  // A disabled type in the tail is not switched on here; its row is returned and the flag stays as
  // it was.
  if (!IsSpecial(row) && e.disabled && row >= list_.mainCount) return row;
  e.disabled = !e.disabled;
  return -1;
}

std::u16string FileTypesRows::TypeText(int32_t row, int32_t room) const {
  const int32_t t = TypeAt(row);
  if (t == 0) return {};
  const RawFileType& e = Entry(t);
  std::u16string text = Widen(e.name);
  char16_t label[kLabelUnits] = {};
  // With a room of 8, "png" leaves 5 cells, which is not more than 5, so no label is added; with 9
  // it is. A label that runs over the room is cut by the resize below.
  if (room - int32_t(text.size()) > kLabelMinRoom) {
    const int32_t n = RawTypeExtLabel(e, label, kLabelUnits);
    if (n > 0) text += u" (" + std::u16string(label, size_t(n)) + u")";
  }
  if (int32_t(text.size()) > room) text.resize(size_t(std::max(room, 0)));
  return text;
}

std::u16string FileTypesRows::FlagsText(int32_t row) const {
  const int32_t t = TypeAt(row);
  if (t == 0 || IsHeader(row)) return {};
  const RawFileType& e = Entry(t);
  if (e.endMarkerType) return u"EOF";
  std::u16string text;
  if (!e.disabled) text = e.noFsCalc ? u"- " : u"F ";
  if (t >= kRawFirstUserType) text += u"custom";
  return text;
}

void FileTypesRows::RemoveRow(int32_t row) {
  list_.order.erase(list_.order.begin() + row);
  // mainCount must follow the erased row, or the first row of the tail would count as a main one.
  if (row < list_.mainCount) --list_.mainCount;
}

DeleteOutcome FileTypesRows::Delete(int32_t row, const std::function<bool(int32_t type)>& foundResultsGo) {
  const int32_t t = TypeAt(row);
  if (t == 0 || t == kRawGroupSpec || IsSpecial(row)) return DeleteOutcome::kNothing;
  if (IsHeader(row)) {
    if (BlockEnd(row) != row + 1 || t == kRawGroupRemoved) return DeleteOutcome::kNothing;
    RemoveRow(row);
    return DeleteOutcome::kHeaderRemoved;
  }
  const int32_t header = HeaderAbove(row);
  RawFileType& e = Entry(t);
  if (header < 0 || TypeAt(header) != kRawGroupRemoved) {
    e.disabled = true;
    MoveRow(row, kRawGroupRemoved, t);
    return DeleteOutcome::kMovedToRemoved;
  }
  if (t < kRawFirstUserType || row < list_.mainCount) return DeleteOutcome::kNothing;
  // The end-marker type loses its signatures together with its owner, so its found files count for
  // the question too.
  const int32_t end = e.endType > 0 && e.endType < kRawTypeSlots ? e.endType : 0;
  const bool found = !e.found.empty() || (end && !Entry(end).found.empty());
  // Without a callback, existing found files cancel the deletion.
  if (found && (!foundResultsGo || !foundResultsGo(t))) return DeleteOutcome::kCancelled;
  RemoveRow(row);
  RawSigDeleteType(list_, t);
  if (end) RawSigDeleteType(list_, end);
  return DeleteOutcome::kDeleted;
}

int32_t FileTypesRows::MoveRow(int32_t row, int32_t group, int32_t type) {
  if (row >= 0) type = TypeAt(row);
  if (type == 0 || type == group) return row;
  if (row < 0) return RawSortInsert(list_, group, type);
  if (IsHeader(row)) {
    // Categories move with their types, only among the main groups.
    if (row >= list_.mainCount || group == kRawGroupRemoved || group == kRawGroupSpec) return row;
    const int32_t end = BlockEnd(row);
    std::vector<uint16_t> block(list_.order.begin() + row, list_.order.begin() + end);
    // The block is taken out before the target is looked up, so BlockEnd works on the shortened
    // list. Moving A under B in the rows A a a B b leaves B b, at becomes 2, and the result is B b
    // A a a. If the group is not among the main ones, the block returns to its old place.
    list_.order.erase(list_.order.begin() + row, list_.order.begin() + end);
    list_.mainCount -= end - row;
    int32_t at = row;
    if (group < 0) {
      at = 0;
    } else {
      for (int32_t r = 0; r < list_.mainCount; ++r)
        if (TypeAt(r) == group && IsHeader(r)) {
          at = BlockEnd(r);
          break;
        }
    }
    list_.order.insert(list_.order.begin() + at, block.begin(), block.end());
    list_.mainCount += end - row;
    return at;
  }
  // RawSortInsert returns the present position of a type that is already displayed, so the old row
  // must go first.
  RemoveRow(row);
  const int32_t placed = RawSortInsert(list_, group, type);
  return placed;
}

}  // namespace zova
