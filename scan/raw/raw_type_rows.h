#pragma once
// The rows of the "File Types & Signatures" list over a working type list:
// the types in their display order under their category headers, their
// check marks, the texts of the two columns, and the moves and deletions
// the dialog makes. No user interface: the dialog asks its questions
// through the callbacks given here.
#include <cstdint>
#include <functional>
#include <string>

#include "scan/raw/raw_types.h"

namespace zova {

enum class RowMark : uint8_t { kOff, kOn, kPartly };

// The modes of FileTypesRows::SetMark.
enum class MarkChange : uint8_t { kEnable = 0, kDisable = 1, kToggle = 2 };

enum class DeleteOutcome : uint8_t {
  kNothing,         // a special row, "Spec.", a built-in type under "Removed"
  kHeaderRemoved,   // an empty category left the display
  kMovedToRemoved,  // a type went under "Removed", disabled
  kDeleted,         // a user type and its signatures are gone
  kCancelled,       // the user kept the found results
};

class FileTypesRows {
 public:
  explicit FileTypesRows(RawTypeList& list) : list_(list) {}

  int32_t Count() const { return int32_t(list_.order.size()); }
  int32_t TypeAt(int32_t row) const;
  bool IsHeader(int32_t row) const;
  // The header at or above the row; -1 none.
  int32_t HeaderAbove(int32_t row) const;
  // Rows that cannot be edited or deleted: auxiliary types, and end-marker
  // types without an extension of their own.
  bool IsSpecial(int32_t row) const;
  RowMark Mark(int32_t row) const;
  // -1, or the row whose editor is to open instead (a type under "Removed"
  // or "Spec." that is being enabled).
  int32_t SetMark(int32_t row, MarkChange change);
  // The "Type" column: the name and, when more than 5 cells remain, the
  // extension label in parentheses.
  std::u16string TypeText(int32_t row, int32_t room) const;
  // The "Flags" column.
  std::u16string FlagsText(int32_t row) const;

  // Delete: foundResultsGo asks whether a user type's found files may go.
  DeleteOutcome Delete(int32_t row, const std::function<bool(int32_t type)>& foundResultsGo);
  // FileTypesMoveRow: the row (or, for row -1, the type) under the group;
  // a header moves its block among the main groups (a negative group: to the
  // top). The new row index.
  int32_t MoveRow(int32_t row, int32_t group, int32_t type);

 private:
  RawFileType& Entry(int32_t type) const { return list_.table->types[size_t(type)]; }
  // The end of the header's block: the next header or the main count.
  int32_t BlockEnd(int32_t header) const;
  void RemoveRow(int32_t row);

  RawTypeList& list_;
};

}  // namespace zova
