#include "scan/raw/ui/signature_editor.h"

#include <algorithm>
#include <array>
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

constexpr size_t kNameBytes = kRawNameMax + 1;
constexpr size_t kExtBytes = kRawEditExtMax + 1;
constexpr size_t kTextBytes = kRawEditTextMax + 1;
constexpr char kConditions[] = "[OR]\0[AND]\0[AND NOT]\0";
constexpr int32_t kConditionCount = 3;
// Option boxes, in their order.
constexpr uint32_t kBoxReliable = 1u << 0;
constexpr uint32_t kBoxTextFile = 1u << 1;
constexpr uint32_t kBoxDense = 1u << 2;
constexpr uint32_t kBoxContainer = 1u << 3;
constexpr uint32_t kBoxFsCalc = 1u << 4;
constexpr uint32_t kBoxLimits = 1u << 0;
constexpr uint32_t kBoxEof = 1u << 1;

// A text field's buffer; the record holds its address.
struct TextField {
  explicit TextField(const std::string& text, size_t bytes) : buffer(bytes, '\0') {
    std::copy_n(text.begin(), std::min(text.size(), bytes - 1), buffer.begin());
  }
  std::string Text() const { return std::string(buffer.data()); }
  std::vector<char> buffer;
};

// The list of category names the combo offers.
std::string CategoryList(const RawTypeList& list, int32_t self) {
  std::string names;
  bool other = false;
  for (uint16_t n : list.order) {
    const RawFileType& t = list.table->types[n];
    if (!t.isGroup || n == kRawGroupRemoved || n == kRawGroupSpec || n == self) continue;
    other |= n == kRawGroupOther;
    names += t.name;
    names.push_back('\0');
  }
  if (!other) names += list.table->types[kRawGroupOther].name + std::string(1, '\0');
  return names;
}

class EditorForm {
 public:
  EditorForm(RawTypeEdit& edit, const std::string& categories) : e_(edit), categories_(categories) {}

  // Shows the form; on OK the edit takes its values. The ending command.
  int32_t Run(View* owner) {
    Build();
    const int32_t result = ItemDialogRun(owner, items_.data(), int32_t(items_.size()), record_.data(), record_.size());
    if (result == kCmdOk || (detect_ && result == detect_)) Collect();
    return result;
  }
  // The ending command of the "..." button (auto-detection); 0 none.
  int32_t detect() const { return detect_; }

 private:
  ItemRecord& Add(TextArg text, intptr_t type) {
    items_.emplace_back();
    items_.back().text = text;
    items_.back().type = type;
    return items_.back();
  }
  void Text(TextArg label, const std::string& value, size_t bytes, bool readOnly) {
    fields_.push_back(std::make_unique<TextField>(value, bytes));
    ItemRecord& item = Add(label, kItemTextNarrow);
    item.dataSize = sizeof(char*);
    item.maxLength = int32_t(bytes - 1);
    if (readOnly) item.flags = kItemFlagReadOnly;
    record_.Put(fields_.back()->buffer.data());
  }
  void Number(TextArg label, int64_t value, int32_t bytes) {
    Add(label, kItemNumber).dataSize = bytes;
    if (bytes == 8)
      record_.Put(value);
    else
      record_.Put(int32_t(value));
  }
  void Rows(const std::vector<RawEditRow>& rows, TextArg first, TextArg offsets, bool readOnly) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) {
        ItemRecord& cond = Add(kItemNoLabel, kItemComboSimple);
        cond.texts = TextPtr(kConditions);
        cond.entryCount = kConditionCount;
        cond.dataSize = 4;
        record_.Put(int32_t(rows[i].cond));
      }
      Text(i == 0 ? first : kItemNoLabel, rows[i].text, kTextBytes, readOnly);
      Number(offsets, rows[i].offMin, 4);
      Number(kItemContinuesRow, rows[i].offMax, 4);
    }
  }
  // Rows shown: the entry's, and one empty to add another while room is
  // left; a text emptied removes its row.
  std::vector<RawEditRow> WithSpare(const std::vector<RawEditRow>& rows, size_t others) const {
    std::vector<RawEditRow> shown = rows;
    if (!e_.builtin && shown.size() + others < size_t(kRawEditRowsMax)) shown.push_back({});
    return shown;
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
    category.entryCount = int32_t(std::count(categories_.begin(), categories_.end(), '\0'));
    category.maxLength = int32_t(kNameBytes - 1);
    category.dataSize = sizeof(char*);
    record_.Put(fields_.back()->buffer.data());
    if (e_.header) return;
    Text(kMsgExtensions, e_.extensions, kExtBytes, e_.builtin);
    shownRows_ = WithSpare(e_.rows, e_.eofRows.size());
    Rows(shownRows_, kMsgSignature, kMsgOffsetRange, e_.builtin);
    if (!e_.builtin) {
      detect_ = ItemCommand(int32_t(items_.size()));
      ItemRecord& button = Add(kItemNoLabel, kItemButton);
      button.texts = TextPtr("...");
      button.command = uint16_t(detect_);
    }
    if (shownRows_.size() == 1) Add(kMsgSignatureHint, kItemLabel);
    Add(kMsgAdditional, kItemPage);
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
    boxes.entryCount = e_.builtin ? 1 : 2;
    boxes.flags = kItemFlagCheckBoxes;
    boxes.dataSize = 4;
    record_.Put(uint32_t((e_.sizeLimits ? kBoxLimits : 0) | (!e_.eofRows.empty() ? kBoxEof : 0)));
    Number(kMsgSizeLimits, e_.minSize, 8);
    Number(kItemContinuesRow, e_.maxSize, 8);
    shownEof_ = e_.builtin ? std::vector<RawEditRow>() : WithSpare(e_.eofRows, e_.rows.size());
    Rows(shownEof_, kMsgEofSignature, kMsgEofOffsetRange, false);
  }

  std::vector<RawEditRow> TakeRows(const std::vector<RawEditRow>& shown) {
    std::vector<RawEditRow> rows;
    for (size_t i = 0; i < shown.size(); ++i) {
      RawEditRow row;
      if (i > 0) {
        int32_t cond = 0;
        record_.Get(cond);
        row.cond = RawSigCond(std::clamp(cond, 0, kConditionCount - 1));
      }
      char* text = nullptr;
      record_.Get(text);
      row.text = text ? text : "";
      record_.Get(row.offMin);
      record_.Get(row.offMax);
      if (!row.text.empty()) rows.push_back(row);
    }
    return rows;
  }

  void Collect() {
    char* text = nullptr;
    record_.Get(text);
    if (!e_.builtin) e_.title = text ? text : "";
    record_.Get(text);
    e_.category = text ? text : "";
    if (e_.header) return;
    record_.Get(text);
    if (!e_.builtin) e_.extensions = text ? text : "";
    std::vector<RawEditRow> rows = TakeRows(shownRows_);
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
    if (e_.sizeLimits && e_.minSize == 0 && e_.maxSize == 0) e_.sizeLimits = false;
    std::vector<RawEditRow> eof = TakeRows(shownEof_);
    if (!e_.builtin) e_.eofRows = (boxes & kBoxEof) ? eof : std::vector<RawEditRow>();
  }

  RawTypeEdit& e_;
  const std::string& categories_;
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
  if (row < 0) {
    type = RawTypeEditNew(list);
    if (type == 0) return false;
  } else {
    type = rows.TypeAt(row);
    if (type == 0 || type == kRawGroupRemoved || type == kRawGroupSpec || rows.IsSpecial(row) ||
        list.table->types[size_t(type)].name.empty())
      return false;
  }
  RawTypeEdit edit = RawTypeEditLoad(list, type);
  if (row < 0) {
    edit.title.clear();
    const int32_t header = rows.HeaderAbove(after);
    edit.category =
        header >= 0 ? list.table->types[size_t(rows.TypeAt(header))].name : list.table->types[kRawGroupOther].name;
  }
  const std::string categories = CategoryList(list, type);
  // The same refused values twice (an unattended run) end the editor.
  std::string refusedBefore;
  const auto snapshot = [&edit] {
    std::string s = edit.title + '\n' + edit.category + '\n' + edit.extensions;
    for (const RawEditRow& r : edit.rows)
      s += '\n' + r.text + std::to_string(r.offMin) + ',' + std::to_string(r.offMax);
    for (const RawEditRow& r : edit.eofRows) s += '\n' + r.text;
    return s;
  };
  // A new entry that was never stored is given back.
  const auto abandon = [&] {
    if (row < 0 && list.table->typeCount == type + 1) list.table->typeCount = type;
    return false;
  };
  for (;;) {
    EditorForm form(edit, categories);
    const int32_t result = form.Run(&dialog);
    if (form.detect() && result == form.detect()) {
      if (AutoDetectSignature(&dialog, edit.extensions, edit.rows) && edit.title.empty())
        edit.title = edit.extensions.substr(0, edit.extensions.find_first_of(",;"));
      continue;
    }
    if (result != kCmdOk) return abandon();
    const RawEditResult stored = RawTypeEditStore(list, edit);
    if (stored.refused == RawEditRefusal::kLimits) {
      edit.maxSize = 0;
      continue;
    }
    if (stored.refused == RawEditRefusal::kTableFull) return abandon();
    if (stored.refused != RawEditRefusal::kNone) {
      const std::string now = snapshot();
      if (now == refusedBefore) return abandon();
      refusedBefore = now;
      continue;
    }
    dialog.RowsChanged(stored.row);
    return true;
  }
}

}  // namespace zova
