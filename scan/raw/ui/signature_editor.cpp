/*
 * Adds or edits one raw file type through a form that is shown again until its values are stored
 * or given up. SignatureEditor loads the type into a RawTypeEdit, and each round builds a new
 * EditorForm from it, so the edit carries the state from round to round. The form's values pass
 * through a record without names: Build and Rows put them in, Collect and TakeRows read them in
 * the same order, and the two sides have to change together. The form's own buttons end it, change
 * the edit and lead to another round. A built-in type keeps its title, extensions and signatures.
 */
#include "scan/raw/ui/signature_editor.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "scan/raw/raw_type_edit.h"
#include "scan/raw/ui/file_types_dialog.h"
#include "scan/raw/ui/signature_detect_ui.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"

namespace zova {
namespace {

// The three sizes include the terminating zero; the limits the fields enforce are one less.
constexpr size_t kNameBytes = kRawNameMax + 1;
constexpr size_t kExtBytes = kRawEditExtMax + 1;
constexpr size_t kTextBytes = kRawEditTextMax + 1;
// Each entry ends with a zero of its own, and the literal adds one more, which Build leaves off
// when it appends further entries.
constexpr char kConditions[] = "[OR]\0[AND]\0[AND NOT]\0";
constexpr int32_t kConditionCount = 3;
// A row's combo: the first row's label or a condition, then the two row
// commands.
constexpr int32_t kFirstRowPicks = 3;
// Entries 0 to 2 are the conditions, 3 is [REMOVE] and 4 is [INSERT]. The index is cast straight
// to RawRowPick, so the enumeration has to keep this order.
constexpr int32_t kRowPicks = kConditionCount + 2;
// The first row has a single label in place of the three conditions, so its entries 1 and 2 need
// this table to become remove and insert.
constexpr RawRowPick kFirstRowPick[kFirstRowPicks] = {RawRowPick::kOr, RawRowPick::kRemove, RawRowPick::kInsert};
// Option boxes, in their order.
constexpr uint32_t kBoxReliable = 1u << 0;
// The bit numbers follow the order in which Build lists the texts; moving a text means moving its
// bit.
constexpr uint32_t kBoxTextFile = 1u << 1;
constexpr uint32_t kBoxDense = 1u << 2;
constexpr uint32_t kBoxContainer = 1u << 3;
constexpr uint32_t kBoxFsCalc = 1u << 4;
// These two belong to a second group of check boxes, so their bits start at 0 again.
constexpr uint32_t kBoxLimits = 1u << 0;
constexpr uint32_t kBoxEof = 1u << 1;

// A text field's buffer; the record holds its address.
struct TextField {
  // The buffer is filled with zeros and takes at most bytes - 1 characters, so it stays terminated
  // when a longer text is cut.
  explicit TextField(const std::string& text, size_t bytes) : buffer(bytes, '\0') {
    std::copy_n(text.begin(), std::min(text.size(), bytes - 1), buffer.begin());
  }
  std::string Text() const { return std::string(buffer.data()); }
  std::vector<char> buffer;
};

// The texts of a list item, each ended by a zero byte.
std::string TextList(std::initializer_list<TextArg> texts) {
  std::string list;
  for (TextArg t : texts) {
    char text[kItemTextMax + 1] = {};
    TextCopyConvert(text, t, int(sizeof text) - 1, false, false);
    list += text;
    // Appending the character array stops at its end, so the zero that parts the entries has to be
    // added separately.
    list.push_back('\0');
  }
  return list;
}

// AddNextSignature: the "More conditions..." dialog; false when cancelled
// (or OK twice without a signature: an unattended run).
bool AddNextSignature(View* owner, RawEditRow& row) {
  const std::string conditions = TextList({kMsgConditionOr, TextArg(kMsgConditionOr + 1), TextArg(kMsgConditionOr + 2)});
  // Counts only the times OK came without a signature; Cancel returns at once. The second empty OK
  // ends the loop, so a run without a user cannot hang here.
  for (int32_t empty = 0; empty < 2;) {
    std::vector<char> text(kRawEditTextMax + 1, '\0');
    std::vector<ItemRecord> items(7);
    items[0].text = kMsgFileTypeTitle;
    items[0].type = kItemHeader;
    items[0].flags = kDlgDefaultFlags;
    items[1].text = kMsgAddNextSignature;
    items[1].type = kItemLabel;
    items[2].text = kMsgConditionLabel;
    items[2].type = kItemCluster;
    items[2].texts = TextPtr(conditions.c_str());
    items[2].entryCount = kConditionCount;
    items[2].dataSize = 4;
    items[3].text = kMsgSignature;
    items[3].type = kItemTextNarrow;
    items[3].dataSize = sizeof(char*);
    items[3].maxLength = kRawEditTextMax;
    items[4].text = kMsgSignatureHint;
    items[4].type = kItemLabel;
    items[5].text = kMsgOffsetRange;
    items[5].type = kItemNumber;
    items[5].dataSize = 4;
    items[6].text = kItemContinuesRow;
    items[6].type = kItemNumber;
    items[6].dataSize = 4;
    ItemDialogRecord record;
    // Condition, signature and the two offsets, in the order of the items that carry data; the
    // header and the labels put nothing.
    record.Put(int32_t(0));
    record.Put(text.data());
    record.Put(int32_t(0));
    record.Put(int32_t(0));
    if (ItemDialogRun(owner, items.data(), int32_t(items.size()), record.data(), record.size()) != kCmdOk) return false;
    int32_t cond = 0;
    char* typed = nullptr;
    record.Get(cond);
    record.Get(typed);
    record.Get(row.offMin);
    record.Get(row.offMax);
    row.text = typed ? typed : "";
    // Clamped before the cast, so an index outside 0 to 2 cannot become a condition that does not
    // exist.
    row.cond = RawSigCond(std::clamp(cond, 0, kConditionCount - 1));
    if (!row.text.empty()) return true;
    ++empty;
  }
  return false;
}

// The list of category names the combo offers.
std::string CategoryList(const RawTypeList& list, int32_t self) {
  std::string names;
  bool other = false;
  for (uint16_t n : list.order) {
    const RawFileType& t = list.table->types[n];
    // Leaves out plain types and the two special groups, which cannot take a type from here, and
    // the edited header itself, which cannot be placed after itself.
    if (!t.isGroup || n == kRawGroupRemoved || n == kRawGroupSpec || n == self) continue;
    other |= n == kRawGroupOther;
    names += t.name;
    names.push_back('\0');
  }
  // The fallback category is offered even when the current order does not show its header.
  if (!other) names += list.table->types[kRawGroupOther].name + std::string(1, '\0');
  return names;
}

class EditorForm {
 public:
  // The edit, the list and the categories are held by reference and have to outlive the form.
  EditorForm(RawTypeEdit& edit, const RawTypeList& list, const std::string& categories)
      : e_(edit), list_(list), categories_(categories) {}

  // Shows the form; on OK and the form's own buttons the edit takes its
  // values. The ending command.
  int32_t Run(View* owner) {
    Build();
    const int32_t result = ItemDialogRun(owner, items_.data(), int32_t(items_.size()), record_.data(), record_.size());
    // After Cancel the edit keeps its earlier values. The lower bound keeps a small result from
    // matching the 0 that stands for a button the form does not have.
    if (result == kCmdOk || (result >= kItemCommandBase && (result == detect_ || result == more_ || result == moreEof_)))
      Collect();
    return result;
  }
  // The ending commands of the "..." button (auto-detection) and of the two
  // "More conditions..." buttons; 0 none.
  int32_t detect() const { return detect_; }
  int32_t more() const { return more_; }
  int32_t moreEof() const { return moreEof_; }
  // Whether the rows changed as the form was collected: it is shown again.
  bool rowsChanged() const { return rowsChanged_; }

 private:
  // The reference points into a growing vector, so it is good only until the next Add.
  ItemRecord& Add(TextArg text, intptr_t type) {
    items_.emplace_back();
    items_.back().text = text;
    items_.back().type = type;
    return items_.back();
  }
  void Text(TextArg label, const std::string& value, size_t bytes, bool readOnly) {
    // The record stores the buffer's address, so the field is allocated on its own and stays in
    // place while further fields are added.
    fields_.push_back(std::make_unique<TextField>(value, bytes));
    ItemRecord& item = Add(label, kItemTextNarrow);
    item.dataSize = sizeof(char*);
    item.maxLength = int32_t(bytes - 1);
    if (readOnly) item.flags = kItemFlagReadOnly;
    record_.Put(fields_.back()->buffer.data());
  }
  void Number(TextArg label, int64_t value, int32_t bytes) {
    Add(label, kItemNumber).dataSize = bytes;
    // The width put into the record has to equal the item's dataSize, or every value after it
    // would be read from the wrong place.
    if (bytes == 8)
      record_.Put(value);
    else
      record_.Put(int32_t(value));
  }
  // The rows, each with its combo: the first one's label (a built-in
  // type's signature has no combo), or its condition, and [REMOVE] and
  // [INSERT].
  void Rows(const std::vector<RawEditRow>& rows, const std::string& firstPicks, TextArg first, TextArg offsets) {
    for (size_t i = 0; i < rows.size(); ++i) {
      // TakeRows repeats this very condition; a combo put here but not read there would shift all
      // later values.
      if (i > 0 || !e_.builtin) {
        ItemRecord& pick = Add(kItemNoLabel, kItemComboSimple);
        pick.texts = TextPtr(i == 0 ? firstPicks.c_str() : picks_.c_str());
        pick.entryCount = i == 0 ? kFirstRowPicks : kRowPicks;
        pick.dataSize = 4;
        // The first row starts on its label, entry 0. In later rows the condition's number is also
        // its entry number.
        record_.Put(i == 0 ? int32_t(0) : int32_t(rows[i].cond));
      }
      // For a type of the user's own the first row's label already stands in its combo, so the
      // field gets none.
      Text(i == 0 && e_.builtin ? first : kItemNoLabel, rows[i].text, kTextBytes, e_.builtin);
      Number(offsets, rows[i].offMin, 4);
      Number(kItemContinuesRow, rows[i].offMax, 4);
    }
  }
  // The "More conditions..." button while rows can be added; its command.
  int32_t MoreButton() {
    if (!RawEditCanAddRow(list_, e_)) return 0;
    // Taken before Add, while the item count is still the index the button is about to get.
    const int32_t command = ItemCommand(int32_t(items_.size()));
    ItemRecord& button = Add(kItemNoLabel, kItemButton);
    button.texts = kMsgMoreConditions;
    button.command = uint16_t(command);
    return command;
  }

  void Build() {
    items_.clear();
    fields_.clear();
    record_ = ItemDialogRecord();
    ItemRecord& header = Add(kMsgFileTypeTitle, kItemHeader);
    header.flags = kDlgDefaultFlags;
    Add(kMsgMain, kItemPage);
    Text(e_.header ? kMsgTypeTitle : kMsgTitleGroup, e_.title, kNameBytes, e_.builtin);
    fields_.push_back(std::make_unique<TextField>(e_.category, kNameBytes));
    ItemRecord& category = Add(e_.header ? kMsgInsertAfter : kItemNoLabel, kItemComboText);
    category.texts = TextPtr(categories_.c_str());
    // Counts the terminating zeros, one per name, so three categories give 3.
    category.entryCount = int32_t(std::count(categories_.begin(), categories_.end(), '\0'));
    category.maxLength = int32_t(kNameBytes - 1);
    category.dataSize = sizeof(char*);
    record_.Put(fields_.back()->buffer.data());
    // A group header has just a title and a category. Collect stops reading at the same point.
    if (e_.header) return;
    Text(kMsgExtensions, e_.extensions, kExtBytes, e_.builtin);
    // Without the - 1 the literal's closing zero would form an empty entry 3 and push [REMOVE] to
    // 4 and [INSERT] to 5.
    picks_ = std::string(kConditions, sizeof kConditions - 1) + TextList({kMsgRemoveRow, kMsgInsertRow});
    firstPicks_ = TextList({kMsgSignature, kMsgRemoveRow, kMsgInsertRow});
    firstEofPicks_ = TextList({kMsgEofSignature, kMsgRemoveRow, kMsgInsertRow});
    // A copy of what is on screen, so Collect reads exactly as many rows as the record holds.
    shownRows_ = e_.rows;
    Rows(shownRows_, firstPicks_, kMsgSignature, kMsgOffsetRange);
    if (!e_.builtin) {
      detect_ = ItemCommand(int32_t(items_.size()));
      ItemRecord& button = Add(kItemNoLabel, kItemButton);
      button.texts = TextPtr("...");
      button.command = uint16_t(detect_);
    }
    if (shownRows_.size() == 1) Add(kMsgSignatureHint, kItemLabel);
    more_ = MoreButton();
    Add(kMsgAdditional, kItemPage);
    // The list item refers to this text by address, so it is a member and lasts as long as the
    // dialog does.
    options_ = std::make_unique<std::string>();
    for (TextArg t : {kMsgReliableEof, kMsgTextFileEof, kMsgDenseData, kMsgFileContainer, kMsgUseForFsCalc}) {
      char text[96] = {};
      TextCopyConvert(text, t, int(sizeof text) - 1, false, false);
      *options_ += text;
      options_->push_back('\0');
    }
    ItemRecord& options = Add(kMsgTypeOptions, kItemCluster);
    options.texts = TextPtr(options_->c_str());
    options.entryCount = 5;
    options.flags = kItemFlagCheckBoxes;
    options.dataSize = 4;
    // One bit per check box, with bit 0 for the first text in the list above.
    record_.Put(uint32_t((e_.reliable ? kBoxReliable : 0) | (e_.textFile ? kBoxTextFile : 0) |
                         (e_.denseData ? kBoxDense : 0) | (e_.container ? kBoxContainer : 0) |
                         (e_.fsCalc ? kBoxFsCalc : 0)));
    limits_ = std::make_unique<std::string>();
    for (TextArg t : {kMsgFileSizeLimits, kMsgEofSignatureBox}) {
      char text[96] = {};
      TextCopyConvert(text, t, int(sizeof text) - 1, false, false);
      *limits_ += text;
      limits_->push_back('\0');
    }
    ItemRecord& boxes = Add(kItemNoLabel, kItemCluster);
    boxes.texts = TextPtr(limits_->c_str());
    // A built-in type shows no end-of-file rows, so it is not offered the box that switches them
    // on.
    boxes.entryCount = e_.builtin ? 1 : 2;
    boxes.flags = kItemFlagCheckBoxes;
    boxes.dataSize = 4;
    // The end-of-file box has no field of its own in the edit: it is on exactly when there are
    // such rows.
    record_.Put(uint32_t((e_.sizeLimits ? kBoxLimits : 0) | (!e_.eofRows.empty() ? kBoxEof : 0)));
    Number(kMsgSizeLimits, e_.minSize, 8);
    Number(kItemContinuesRow, e_.maxSize, 8);
    shownEof_ = e_.builtin ? std::vector<RawEditRow>() : e_.eofRows;
    Rows(shownEof_, firstEofPicks_, kMsgEofSignature, kMsgEofOffsetRange);
    // Without an end-of-file row there is no button for more; the first row comes from ticking the
    // box.
    moreEof_ = shownEof_.empty() ? 0 : MoreButton();
  }

  // The rows as the form holds them, with what their combos picked.
  std::vector<RawEditRow> TakeRows(const std::vector<RawEditRow>& shown, std::vector<RawRowPick>& picks) {
    std::vector<RawEditRow> rows;
    picks.clear();
    for (size_t i = 0; i < shown.size(); ++i) {
      // Starts from the shown row, so its condition is kept; the combo's choice is returned
      // separately in picks.
      RawEditRow row = shown[i];
      // The first row of a built-in type has no combo, so picks is then one shorter than the rows.
      if (i > 0 || !e_.builtin) {
        int32_t pick = 0;
        record_.Get(pick);
        picks.push_back(i == 0 ? kFirstRowPick[std::clamp(pick, 0, kFirstRowPicks - 1)]
                               : RawRowPick(std::clamp(pick, 0, kRowPicks - 1)));
      }
      char* text = nullptr;
      record_.Get(text);
      row.text = text ? text : "";
      record_.Get(row.offMin);
      record_.Get(row.offMax);
      rows.push_back(row);
    }
    return rows;
  }

  void Collect() {
    char* text = nullptr;
    record_.Get(text);
    // Read in any case, because Get also moves on to the next value; for a built-in type the
    // result is just not kept.
    if (!e_.builtin) e_.title = text ? text : "";
    record_.Get(text);
    // The category is taken for built-in types as well, so they can be moved to another group.
    e_.category = text ? text : "";
    if (e_.header) return;
    record_.Get(text);
    if (!e_.builtin) e_.extensions = text ? text : "";
    std::vector<RawRowPick> picks, eofPicks;
    std::vector<RawEditRow> rows = TakeRows(shownRows_, picks);
    if (!e_.builtin) e_.rows = rows;
    uint32_t options = 0, boxes = 0;
    record_.Get(options);
    record_.Get(boxes);
    record_.Get(e_.minSize);
    record_.Get(e_.maxSize);
    e_.reliable = options & kBoxReliable;
    e_.textFile = options & kBoxTextFile;
    e_.denseData = options & kBoxDense;
    e_.container = options & kBoxContainer;
    e_.fsCalc = options & kBoxFsCalc;
    e_.sizeLimits = boxes & kBoxLimits;
    // Limits of 0 and 0 bound nothing, so the option is switched off again.
    if (e_.sizeLimits && e_.minSize == 0 && e_.maxSize == 0) e_.sizeLimits = false;
    std::vector<RawEditRow> eof = TakeRows(shownEof_, eofPicks);
    // Options and size limits of a built-in type are stored by now; what follows changes signature
    // rows.
    if (e_.builtin) return;
    // Noted before the row commands are carried out, which may remove rows. It tells a box just
    // ticked from one whose rows were shown.
    const bool eofShown = !eof.empty();
    e_.eofRows = eof;
    rowsChanged_ = RawEditCollectRows(e_, picks, eofPicks);
    // Switching the end-of-file signature on gives it a row to fill in, off
    // drops its rows; with no row left it is off.
    if ((boxes & kBoxEof) != 0 && !eofShown && RawEditCanAddRow(list_, e_)) {
      e_.eofRows.push_back({});
      rowsChanged_ = true;
    } else if ((boxes & kBoxEof) == 0 && !e_.eofRows.empty()) {
      e_.eofRows.clear();
      rowsChanged_ = true;
    }
  }

  RawTypeEdit& e_;
  const RawTypeList& list_;
  const std::string& categories_;
  std::string picks_, firstPicks_, firstEofPicks_;
  int32_t more_ = 0, moreEof_ = 0;
  bool rowsChanged_ = false;
  std::vector<ItemRecord> items_;
  std::vector<std::unique_ptr<TextField>> fields_;
  std::unique_ptr<std::string> options_, limits_;
  ItemDialogRecord record_;
  std::vector<RawEditRow> shownRows_, shownEof_;
  int32_t detect_ = 0;
};

}  // namespace

bool SignatureEditor(FileTypesDialog& dialog, int32_t row, int32_t after) {
  RawTypeList& list = dialog.working.list;
  FileTypesRows& rows = dialog.rows;
  int32_t type = 0;
  // A negative row asks for a new type; otherwise the type in that row is edited.
  if (row < 0) {
    type = RawTypeEditNew(list);
    if (type == 0) return false;
  } else {
    type = rows.TypeAt(row);
    // Rows without a type, the two special groups, special rows and nameless entries cannot be
    // edited.
    if (type == 0 || type == kRawGroupRemoved || type == kRawGroupSpec || rows.IsSpecial(row) ||
        list.table->types[size_t(type)].name.empty())
      return false;
  }
  // The form works on this copy; the values reach the list through RawTypeEditStore.
  RawTypeEdit edit = RawTypeEditLoad(list, type);
  if (row < 0) {
    edit.title.clear();
    // A new type is proposed for the category that holds the row given by after, or for the
    // fallback group when no header stands above it.
    const int32_t header = rows.HeaderAbove(after);
    edit.category =
        header >= 0 ? list.table->types[size_t(rows.TypeAt(header))].name : list.table->types[kRawGroupOther].name;
  }
  const std::string categories = CategoryList(list, type);
  // The same refused values twice (an unattended run) end the editor.
  std::string refusedBefore;
  // Holds at least two line breaks, so it differs from the empty refusedBefore and the first
  // refusal always shows the form again.
  const auto snapshot = [&edit] {
    std::string s = edit.title + '\n' + edit.category + '\n' + edit.extensions;
    for (const RawEditRow& r : edit.rows)
      s += '\n' + r.text + std::to_string(r.offMin) + ',' + std::to_string(r.offMax);
    for (const RawEditRow& r : edit.eofRows) s += '\n' + r.text;
    return s;
  };
  // A new entry that was never stored is given back.
  const auto abandon = [&] {
    // The count steps back only if the new entry is still the last one: type 40 with a count of 41
    // gives 40 again. An existing type is left alone.
    if (row < 0 && list.table->typeCount == type + 1) list.table->typeCount = type;
    return false;
  };
  for (;;) {
    EditorForm form(edit, list, categories);
    const int32_t result = form.Run(&dialog);
    if (form.detect() && result == form.detect()) {
      // Detection runs first because it updates the extensions, from which an untitled type then
      // takes its first entry: "jpg,png" gives the title jpg.
      if (AutoDetectSignature(&dialog, edit.extensions, edit.rows) && edit.title.empty())
        edit.title = edit.extensions.substr(0, edit.extensions.find_first_of(",;"));
      continue;
    }
    if ((form.more() && result == form.more()) || (form.moreEof() && result == form.moreEof())) {
      RawEditRow added;
      // The button decides which list gets the row. After Cancel nothing is added, and the form
      // comes back either way.
      if (AddNextSignature(&dialog, added)) (result == form.more() ? edit.rows : edit.eofRows).push_back(added);
      continue;
    }
    if (result != kCmdOk) return abandon();
    // Rows that were inserted, removed or dropped are shown to the user before anything is stored.
    if (form.rowsChanged()) continue;
    const RawEditResult stored = RawTypeEditStore(list, edit);
    if (stored.refused == RawEditRefusal::kLimits) {
      // With the upper limit cleared the form is shown again. This refusal does not count towards
      // the repeated ones below.
      edit.maxSize = 0;
      continue;
    }
    // Nothing the user could change in the form would make room, so it is not shown again.
    if (stored.refused == RawEditRefusal::kTableFull) return abandon();
    if (stored.refused != RawEditRefusal::kNone) {
      const std::string now = snapshot();
      if (now == refusedBefore) return abandon();
      refusedBefore = now;
      continue;
    }
    // The list is redrawn only after a successful store, with the focus on the row where the type
    // now stands.
    dialog.RowsChanged(stored.row);
    return true;
  }
}

}  // namespace zova
