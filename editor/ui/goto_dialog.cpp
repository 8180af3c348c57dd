// "Goto object offset": the cursor's place as record and offset, sector and
// offset, and byte offset; typing any of them moves the others.
#include <cstring>

#include "base/format.h"
#include "base/utf.h"
#include "device/device.h"
#include "editor/goto_offset.h"
#include "editor/ui/editor_window.h"
#include "ui/cluster.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr char kTitle[] = "Goto object offset";
constexpr char kInvalidInput[] = "Invalid input.";
constexpr char kDecimal[] = "%I";
constexpr char kHex[] = "%Ix";
constexpr uint32_t kErrorBox = kDlgOk | 0x2;
constexpr int kLabelBytes = 160;

// The order is relied on: each unit field is directly followed by its offset field, and the values
// in GotoRecord and the dialog items use the same sequence.
enum Field : int { kRecord, kRecordOffset, kSector, kSectorOffset, kOffset, kFieldCount };

// The values the dialog's controls are bound to, in their order.
struct GotoRecord {
  int64_t values[kFieldCount] = {};
  int32_t fromCurrent = 0;
  int32_t hex = 0;
};

// Lives on the stack of GotoOffsetRun for as long as the dialog runs. The items point straight
// into labels, so these buffers must not move or go away before the dialog ends.
struct GotoDialogState {
  GotoParams params;
  bool recordMode = false;
  int item[kFieldCount] = {};  // the item of each field, -1 when not shown
  int fromItem = 0;
  int hexItem = 0;
  char labels[kFieldCount][kLabelBytes] = {};
  // Set while the hook writes to the controls, so that commands caused by its own changes are
  // ignored.
  bool syncing = false;
};

const char* const kLabelTexts[kFieldCount] = {"Record", "Record offset", "Sector", "Sector Offset", "Offset"};

const char* Format() { return GotoDecimal() ? kDecimal : kHex; }

// Both fields of a pair share one unit; the plain offset counts in single bytes.
int64_t UnitOf(const GotoDialogState& s, int field) {
  if (field == kRecord || field == kRecordOffset) return s.params.recordSize;
  if (field == kSector || field == kSectorOffset) return s.params.sectorSize;
  return 1;
}

void BuildLabel(GotoDialogState& s, int field) {
  const bool dec = GotoDecimal();
  ArgRecord args;
  args.ptr(kLabelTexts[field]);
  const char* format = nullptr;
  if (field == kRecordOffset || field == kSectorOffset) {
    // The largest offset within a unit: for 512-byte sectors the label reads [0..511], or [0..1ff]
    // in hex.
    args.u64(uint64_t(UnitOf(s, field) - 1));
    format = dec ? "%s [0..%~I]:" : "%s [0..%~Ix]:";
  } else {
    const GotoRange r = GotoUnitRange(s.params, UnitOf(s, field));
    args.u64(uint64_t(r.first)).u64(uint64_t(r.last));
    format = dec ? "%s [%~I .. %~I]:" : "%s [%~Ix .. %~Ix]:";
  }
  FormatNarrow(s.labels[field], format, args, kLabelBytes - 1);
}

// Null stands for a field that isn't shown, which lets the functions below loop over all fields in
// both dialog forms.
InputLine* Line(ItemRecord* items, const GotoDialogState& s, int field) {
  return s.item[field] < 0 ? nullptr : static_cast<InputLine*>(items[s.item[field]].control);
}

bool Value(ItemRecord* items, const GotoDialogState& s, int field, int64_t& v) {
  InputLine* line = Line(items, s, field);
  if (!line) return false;
  // Taking the value parses the text; only then does the line know whether it is valid.
  v = int64_t(line->GetValue64());
  return line->Valid(kCmdOk);
}

void Show(ItemRecord* items, GotoDialogState& s, int field, int64_t v) {
  if (InputLine* line = Line(items, s, field)) line->SetValue64(uint64_t(v));
}

// Every field from the offset field's value.
void FollowOffset(ItemRecord* items, GotoDialogState& s, int64_t value, int except) {
  // Updates s.params first, then the fields. The one named by except isn't rewritten, as the user
  // is typing in it; for a record or sector that covers both halves of the pair. With -1 all shown
  // fields are set.
  GotoFollowOffset(s.params, value);
  const int64_t shown[kFieldCount] = {s.params.record, s.params.recordOffset, s.params.sector, s.params.sectorOffset,
                                      s.params.offset};
  for (int f = 0; f < kFieldCount; ++f)
    if (f != except && !(except == kRecord && f == kRecordOffset) && !(except == kSector && f == kSectorOffset))
      Show(items, s, f, shown[f]);
}

void Relabel(ItemRecord* items, GotoDialogState& s) {
  for (int f = 0; f < kFieldCount; ++f) {
    if (s.item[f] < 0) continue;
    // The label text is rebuilt in the same buffer the control was given, and SetText then makes
    // the control take it up.
    BuildLabel(s, f);
    if (View* label = items[s.item[f]].label) label->SetText(TextPtr(s.labels[f]), false);
  }
}

// Takes the current number base from Format(), so GotoDecimal() must have been changed before the
// call.
void Reformat(ItemRecord* items, GotoDialogState& s) {
  for (int f = 0; f < kFieldCount; ++f) {
    InputLine* line = Line(items, s, f);
    if (!line) continue;
    uint8_t scratch[kInputDataMax];
    InputLineSetFormat(line, reinterpret_cast<intptr_t>(Format()), scratch);
  }
}

// Needs both halves of the pair. If one is invalid or they can't be combined, the other fields
// keep their last values until the input makes sense again.
void PairTaken(ItemRecord* items, GotoDialogState& s, int first) {
  int64_t unitValue = 0;
  int64_t within = 0;
  int64_t value = 0;
  if (!Value(items, s, first, unitValue) || !Value(items, s, first + 1, within) ||
      !GotoCombine(unitValue, UnitOf(s, first), within, value))
    return;
  FollowOffset(items, s, value, first);
}

// Finds the field by comparing the command's info with the control pointers. Typing in either half
// of a pair evaluates the pair as a whole.
void TextTaken(ItemRecord* items, GotoDialogState& s, uintptr_t control) {
  for (int f = 0; f < kFieldCount; ++f) {
    if (s.item[f] < 0 || uintptr_t(items[s.item[f]].control) != control) continue;
    int64_t v = 0;
    if (f == kOffset) {
      if (Value(items, s, kOffset, v)) FollowOffset(items, s, v, kOffset);
    } else {
      PairTaken(items, s, f == kRecord || f == kRecordOffset ? kRecord : kSector);
    }
  }
}

// Each shown field must parse, also those the target isn't computed from. The offset field is
// shown in both forms and alone decides whether the place is acceptable.
bool CanClose(ItemRecord* items, GotoDialogState& s) {
  int64_t v = 0;
  for (int f = 0; f < kFieldCount; ++f)
    if (s.item[f] >= 0 && !Value(items, s, f, v)) return false;
  Value(items, s, kOffset, v);
  return GotoOffsetAcceptable(s.params, v);
}

void GotoHook(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  auto& s = *reinterpret_cast<GotoDialogState*>(static_cast<ItemDialog*>(dialog)->hookData);
  // Without the syncing test, each field set by FollowOffset could report a text change and start
  // another round of updates.
  if (event.kind != kEventCommand || s.syncing) return;
  s.syncing = true;
  const uint16_t command = event.code();
  const uintptr_t info = event.info();
  if (command == kCmdValueChanged && info == uintptr_t(items[s.hexItem].control)) {
    GotoDecimal() = ClusterGetValue(static_cast<Cluster*>(items[s.hexItem].control)) == 0;
    Reformat(items, s);
    Relabel(items, s);
  } else if (command == kCmdValueChanged && info == uintptr_t(items[s.fromItem].control)) {
    s.params.fromCurrent = int32_t(ClusterGetValue(static_cast<Cluster*>(items[s.fromItem].control)));
    // Changing the origin changes the meaning of the offset field, while the place stays. So its
    // value is computed anew and no field is spared.
    FollowOffset(items, s, GotoOffsetFieldOf(s.params), -1);
    Relabel(items, s);
  } else if (command == kCmdTextChanged) {
    TextTaken(items, s, info);
  } else if (command == kCmdEnding && info == kCmdOk && !CanClose(items, s)) {
    MsgBoxId(dialog, TextPtr(kInvalidInput), kErrorBox);
    UiEventClear(event, dialog);
  }
  s.syncing = false;
}

// Each number takes 8 bytes of the bound record, which must match the int64_t slots of GotoRecord.
ItemRecord NumberItem(const char* label, int32_t width) {
  ItemRecord r;
  r.text = TextPtr(label);
  r.type = reinterpret_cast<intptr_t>(Format());
  r.maxLength = width;
  r.dataSize = sizeof(int64_t);
  return r;
}

}  // namespace

// Returns false on cancel or if the target isn't in a block of the object. block and cursorOffset
// are the start position on entry and are written only on success.
bool GotoOffsetRun(View* owner, FileRef& ref, int32_t recordSize, int64_t& block, int32_t& cursorOffset) {
  GotoDialogState s;
  const int32_t sectorSize = ref.device && ref.device->blockSize ? int32_t(ref.device->blockSize) : 512;
  const int64_t p = FileRefBlockOffset(ref, cursorOffset, block);
  s.params = GotoParamsAt(p, sectorSize, FileRefGetSize(ref, true), recordSize);
  s.recordMode = GotoRecordMode(recordSize, sectorSize);
  ItemRecord items[9];
  int n = 0;
  items[n].type = kItemHeader;
  items[n].text = TextPtr(kTitle);
  items[n].flags = kDlgDefaultFlags;
  items[n].hook = GotoHook;
  items[n].hookData = reinterpret_cast<uintptr_t>(&s);
  ++n;
  const int32_t widths[kFieldCount] = {16, 10, 16, 10, 20};
  for (int f = 0; f < kFieldCount; ++f) {
    s.item[f] = -1;
    // Records are left out when they would tell nothing beyond sectors. The skipped fields keep -1
    // as their item.
    if (!s.recordMode && (f == kRecord || f == kRecordOffset)) continue;
    BuildLabel(s, f);
    s.item[f] = n;
    items[n++] = NumberItem(s.labels[f], widths[f]);
  }
  s.fromItem = n;
  items[n].type = kItemCluster;
  // A list of strings, each closed by its own zero; the literal's final zero ends the list.
  items[n].texts = TextPtr("From &Start/End\0From Cu&rrent\0");
  items[n].dataSize = sizeof(int32_t);
  items[n++].text = kItemNoLabel;
  s.hexItem = n;
  items[n].type = kItemCluster;
  items[n].texts = TextPtr("He&x\0");
  items[n].flags = kItemFlagCheckBoxes;
  items[n].dataSize = sizeof(int32_t);
  items[n++].text = kItemNoLabel;
  GotoRecord record;
  const int64_t values[kFieldCount] = {s.params.record, s.params.recordOffset, s.params.sector, s.params.sectorOffset,
                                       s.params.offset};
  std::memcpy(record.values, values, sizeof values);
  record.hex = s.params.hex;
  const int first = s.recordMode ? kRecord : kSector;
  // The bound data begins at the first shown field, because hidden fields have no item to take up
  // their bytes. With records the size is 48 bytes (five values of 8 and two of 4); without them
  // the first 16 are skipped and 32 remain.
  auto* bound = reinterpret_cast<uint8_t*>(&record.values[first]);
  const uint32_t size = uint32_t(reinterpret_cast<uint8_t*>(&record + 1) - bound);
  if (ItemDialogRun(owner, items, n, bound, size) != kCmdOk) return false;
  // The origin is taken from the dialog's result before the target is computed, as it decides how
  // the offset is to be read.
  s.params.fromCurrent = record.fromCurrent;
  const int64_t target = GotoTargetOf(s.params, record.values[kOffset]);
  const BlockPosition at = FileRefSplitOffset(ref, target);
  if (at.block < 0) return false;
  block = at.block;
  cursorOffset = at.remainder;
  return true;
}

// Moves to the chosen place as a new history entry, so that going back returns to the old one. The
// view must first agree to leave its block.
void ObjectEditorWindowGoto(ObjectEditorWindow* window, View* owner) {
  EditorView* view = window->view;
  if (!view || !window->history || !EditorViewMayChange(view, owner, kCmdLeaveBlock)) return;
  if (!NavHistoryCurrent(*window->history)) return;
  int64_t block = view->currentBlock.number;
  int32_t offset = view->cursorOffset;
  const int32_t recordSize = FileRefBytesInBlock(*view->dataRef, 0);
  if (!GotoOffsetRun(owner, *view->dataRef, recordSize, block, offset)) return;
  const FileRef* current = NavHistoryCurrent(*window->history);
  // Accepting the unchanged position adds no history entry.
  if (current->editorPosition == block && current->editorField == offset) return;
  // The order matters: the old position is saved into the current entry, then the entry is
  // duplicated, and only the new copy receives the target. The pointer is fetched again since the
  // push makes another entry current.
  EditorWindowSaveCurrent(window);
  NavHistoryPushCurrent(*window->history);
  FileRef* entry = NavHistoryCurrent(*window->history);
  entry->editorPosition = block;
  entry->editorField = offset;
  ObjectEditorWindowReplaceView(window, owner, entry, -1);
}

}  // namespace zova
