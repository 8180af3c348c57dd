#pragma once
// What the signature editor edits of one entry of a working type list: its
// title, category, extensions, signature rows (conditions, texts and
// offsets), options, size limits and end-of-file rows; loaded from the list
// and stored back with the rules of the editor. No user interface.
#include <cstdint>
#include <string>
#include <vector>

#include "scan/raw/raw_types.h"

namespace zova {

constexpr int32_t kRawEditRowsMax = 16;
constexpr int32_t kRawEditTextMax = 2048;
constexpr size_t kRawEditExtMax = 128;
constexpr char kRawBuiltinSignatureText[] = "#built-in#";

struct RawEditRow {
  RawSigCond cond = RawSigCond::kOr;
  std::string text;  // the text form of the signature
  int32_t offMin = 0;
  int32_t offMax = 0;
};

struct RawTypeEdit {
  int32_t type = 0;
  bool builtin = false;  // only options, limits and category change
  bool header = false;   // a category header
  std::string title;
  std::string category;
  std::string extensions;
  std::vector<RawEditRow> rows;     // file signatures
  std::vector<RawEditRow> eofRows;  // end-of-file signatures (user types)
  bool reliable = false;            // "reliable (use as EOF)"
  bool textFile = false;
  bool denseData = false;
  bool container = false;
  bool fsCalc = false;  // "use for FS calculation"
  bool sizeLimits = false;
  int64_t minSize = 0;
  int64_t maxSize = 0;
};

// A new entry: the next free type number (0 when the table is full),
// cleared, with noFsCalc, notReliable and noEndSize set.
int32_t RawTypeEditNew(RawTypeList& list);

// What a row's combo holds when the editor ends: a condition, [REMOVE] (the
// row's text goes) or [INSERT] (an empty row goes before it).
enum class RawRowPick : uint8_t { kOr, kAnd, kAndNot, kRemove, kInsert };

// EditorCollectRows: the picks applied to the rows (the first row of each
// kind has no condition of its own), then, from the last row to the first,
// empty rows removed (one file-signature row always stays) and an empty row
// put before each row marked for insertion that holds a signature, while
// the rows of both kinds stay within 16. True when the rows changed: the
// editor shows itself again.
bool RawEditCollectRows(RawTypeEdit& edit, const std::vector<RawRowPick>& picks,
                        const std::vector<RawRowPick>& eofPicks);

// Whether "More conditions..." can add a row to the edit: fewer than 16 rows,
// and the list's signatures and the rows together below the table's limit.
bool RawEditCanAddRow(const RawTypeList& list, const RawTypeEdit& edit);

// The entry as the editor shows it: a built-in type has one row, its user
// signature or "#built-in#"; a user type one row per signature.
RawTypeEdit RawTypeEditLoad(const RawTypeList& list, int32_t type);

// Why a store was refused; the editor shows itself again.
enum class RawEditRefusal : uint8_t {
  kNone,
  kNoTitle,       // a type needs a title (or extensions to take it from)
  kBadSignature,  // a row's text gives no bytes, or its offsets break the limits
  kLimits,        // a maximum size below the minimum was cleared
  kTableFull,
};

struct RawEditResult {
  RawEditRefusal refused = RawEditRefusal::kNone;
  int32_t row = -1;  // the entry's row in the display order
  int32_t badRow = -1;
};

// Stores the edit into the list (the rules of the editor: unique names with
// a number of at most two digits, signatures of at most 512 bytes within
// the first 4096 of the file, a type without signatures becomes a
// category, an end-marker type named "<title>." for end-of-file rows) and
// moves the entry under its category.
RawEditResult RawTypeEditStore(RawTypeList& list, const RawTypeEdit& edit);

}  // namespace zova
