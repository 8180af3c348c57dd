// The template run: materialising nodes as fields, evaluating expressions,
// and walking a section's statement chain.
#include "editor/template_run.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "editor/template_ops.h"
#include "editor/template_variables.h"

namespace zova {
namespace {

constexpr char kHiddenText[] = "?";
// Limits loops made of backward jumps: a 512-byte record allows 2048 of them before the run ends.
constexpr int64_t kBackJumpsPerByte = 4;
constexpr int32_t kColumnMax = 255;
constexpr int32_t kWidthLimit = 256;
constexpr int32_t kColorMax = 14;
constexpr int64_t kXOffsetReadMax = 252;
constexpr int64_t kWordMax = 0xFFFFFFFF;
constexpr int32_t kWindowRowDefault = 16;
constexpr int kEvaluationDepthMax = 4096;

// Each node index is checked here before NodeAt, which indexes unchecked. It confines jumps and
// operands to the section being run.
bool InSection(const TemplateRun& run, uint32_t node) {
  return node >= run.start && node < run.end && node < run.in.tmpl->program.nodes.size();
}

const TemplateNode& NodeAt(const TemplateRun& run, uint32_t node) { return run.in.tmpl->program.nodes[node]; }

int32_t DataLength(const TemplateRun& run) { return std::min(run.recordSize, run.in.length); }

int64_t ReadVariable(TemplateRun& run, int32_t number) {
  switch (number) {
    case kVarRecDevOfs: return run.in.host ? run.in.host->RecordDeviceOffset() : 0;
    case kVarOffset: {
      // Past the end of the record the variable reads as the record size. The template offset
      // takes part in the test but not in the result.
      const int64_t extra = run.in.tmpl->offsetRelative ? run.in.templateOffset : 0;
      return run.offset + extra > run.recordSize ? run.recordSize : run.offset;
    }
    case kVarRecOffset: return run.in.host ? run.in.host->RecordObjectOffset() : 0;
    case kVarRecSize: return run.recSizeValue;
    case kVarVolDataOfs: return run.in.host ? run.in.host->VolumeDataOffset() : 0;
    case kVarXOfs: return std::min(run.xOffset, kXOffsetReadMax);
    case kVarNextOfs: return run.nextOffset;
    default: break;
  }
  const int64_t slot = int64_t(number) - kVarFirstStored;
  if (slot < 0 || slot >= int64_t(run.values.size())) return 0;
  return run.values[size_t(slot)];
}

void WriteVariable(TemplateRun& run, int32_t number, int64_t value) {
  switch (number) {
    case kVarOffset: run.offset = value < 0 ? run.recordSize : std::min(value, kWordMax); return;
    case kVarRecSize:
      // Settable in the size calculation and only to a positive value; elsewhere the assignment
      // has no effect.
      if (run.section == kSectionCalcSize && value > 0) run.recSizeValue = std::min<int64_t>(value, kTemplateRecordMax);
      return;
    case kVarXOfs: run.xOffset = value < 0 ? 0 : std::min(value, kWordMax); return;
    // The cap keeps offset plus nextOffset within 32 bits.
    case kVarNextOfs: run.nextOffset = value < 0 ? run.recordSize : std::min(value, kWordMax - run.offset); return;
    default: break;
  }
  const int64_t slot = int64_t(number) - kVarFirstStored;
  if (slot < 0 || slot >= int64_t(run.values.size())) return;
  run.values[size_t(slot)] = value;
}

int64_t Evaluate(TemplateRun& run, uint32_t node, int depth);
int64_t MaterialisedValue(TemplateRun& run, const TemplateNode& n, const EditorField& f);

// A value in the operand encoding.
int64_t OperandValue(TemplateRun& run, int32_t operand, int depth) {
  // -5 reads variable 5 and 0x40000007 evaluates node 7. INT32_MIN has no positive counterpart, so
  // it is caught before the negation.
  if (operand < 0) return operand == INT32_MIN ? 0 : ReadVariable(run, -operand);
  if (operand & kOperandExpression) return Evaluate(run, uint32_t(operand & ~kOperandExpression), depth + 1);
  return operand;
}

bool IsConstantOperand(int32_t operand) { return operand >= 0 && !(operand & kOperandExpression); }

// A value limited to 0..room; outside gives fallback. Constants stay as written.
int64_t LimitedOperand(TemplateRun& run, int32_t operand, int64_t room, int64_t fallback, int depth) {
  if (IsConstantOperand(operand)) return operand;
  const int64_t v = OperandValue(run, operand, depth);
  return v < 0 || v > room ? fallback : v;
}

void SetDisplayAttributes(TemplateRun& run, const TemplateNode& n, EditorField& f, int depth) {
  int64_t x = n.x;
  if (!IsConstantOperand(n.x)) {
    x = OperandValue(run, n.x, depth);
    if (x < 0 || x > kColumnMax) x = 0;
  }
  const int64_t xofs = ReadVariable(run, kVarXOfs);
  // With x = 250 an offset of 5 gives 255, while 6 would pass the last column and is dropped
  // whole.
  if (xofs <= kColumnMax - x) x += xofs;
  // A width past the line's cells shows nothing more, constant or not.
  int64_t w = IsConstantOperand(n.w) ? n.w : OperandValue(run, n.w, depth);
  // At column 250 a width of 20 becomes 6. A column beyond 256 makes the limit negative, which the
  // lower bound of the clamp allows for.
  w = std::clamp<int64_t>(w, INT32_MIN, kWidthLimit - x);
  int64_t c = n.c;
  if (!IsConstantOperand(n.c)) {
    c = OperandValue(run, n.c, depth);
    if (c < 0 || c > kColorMax) c = 0;
  }
  f.column = int32_t(std::min<int64_t>(x, INT32_MAX));
  f.textWidth = int32_t(w);
  f.colorIndex = int32_t(c);
}

// Column, width and color stay as they are, so the "?" takes the field's own place in the row.
void Hide(EditorField& f) {
  f.flags = 0;
  f.size = 0;
  f.offset = 0;
  f.typeText = kHiddenText;
}

void StoreValue(EditorField& f, int64_t value) {
  StoreLe64(f.valueArea, uint64_t(value));
  f.size = 8;
}

// Bit slices: variable pieces evaluated; false when one lies outside.
bool PlaceSlices(TemplateRun& run, const TemplateNode& n, EditorField& f, int64_t room, int depth) {
  int64_t bits = 0;
  int64_t low = -1;
  int64_t high = 0;
  int slot = 0;
  for (const TemplateSlicePiece& piece : n.pieces) {
    int64_t v[3] = {piece.byteOffset, piece.bitOffset, piece.length};
    for (int64_t& value : v) {
      if (value >= 0) continue;
      value = OperandValue(run, int32_t(value), depth);
      if (value < 0 || value > room * 8) return false;
    }
    const int64_t length = piece.inBits ? v[2] : v[2] * 8;
    // The first empty piece ends the list, and the pieces after it are ignored.
    if (length <= 0) break;
    const int64_t first = v[0] * 8 + v[1];
    if (bits + length > kEditorValueBits) return false;
    bits += length;
    // low and high span the bytes touched. Byte 2, bit 5 and a length of 6 bits give first = 21,
    // low = 2 and high = (21 + 6 + 7) / 8 = 4, so the field covers 2 bytes.
    low = low < 0 ? first / 8 : std::min(low, first / 8);
    high = std::max(high, (first + length + 7) / 8);
    BitSliceSet(f, slot++, int32_t(first / 8), int32_t(first % 8), int32_t(length / 8), int32_t(length % 8));
  }
  if (bits == 0) return false;
  f.offset = int32_t(low);
  f.size = int32_t(high - low);
  return true;
}

// Places a field of the record. Offsets are worked out relative to base and become record offsets
// at the end; what cannot be placed is turned into the hidden field.
void PlaceInData(TemplateRun& run, const TemplateNode& n, EditorField& f, int depth) {
  const int64_t base = run.offset + (run.in.tmpl->offsetRelative ? run.in.templateOffset : 0);
  if (base >= run.recordSize) {
    Hide(f);
    return;
  }
  const int64_t room = run.recordSize - base;
  int64_t offset = 0;
  int64_t size = 0;
  if (f.flags & kFieldSliced) {
    if (!PlaceSlices(run, n, f, room, depth)) {
      Hide(f);
      return;
    }
    offset = f.offset;
    size = f.size;
  } else {
    offset = LimitedOperand(run, n.a, room, -1, depth);
    size = LimitedOperand(run, n.b, room, 0, depth);
  }
  // Relative to base, not to the record. It comes before the range check, so a field hidden by
  // that check still updates nextOffset.
  if (n.kind & kNodeSequential) run.nextOffset = std::min(offset + size, kWordMax);
  if (offset < 0 || size <= 0 || offset + base >= run.recordSize) {
    Hide(f);
    return;
  }
  f.offset = int32_t(offset + base);
  f.size = int32_t(size);
  // PlaceSlices set the slices relative to base, so they move along with the offset.
  if (f.flags & kFieldSliced) BitSlicesShift(f, int32_t(base));
  if (f.flags & kFieldWindowed) {
    FieldWindowWords words;
    // For a windowed field the width is the number of bytes per row, and the repetition picks the
    // part shown now.
    words.length = f.textWidth > 0 ? f.textWidth : kWindowRowDefault;
    f.textWidth = 0;
    words.start = int32_t(std::min<int64_t>(int64_t(run.repetition) * words.length, f.size));
    const int32_t shownOperand = n.data.size() >= 4 ? int32_t(LoadLe32(n.data.data())) : 0;
    words.shown = int32_t(std::clamp<int64_t>(OperandValue(run, shownOperand, depth), 0, f.size));
    EditorFieldSetWindowWords(f, words);
  }
}

// Builds the field for one node. Evaluate and this method call each other for operands, with depth
// rising on the way; variables and operators are worked out in Evaluate, data and toggles here.
bool Materialise(TemplateRun& run, uint32_t index, bool withAttributes, EditorField& f, int depth) {
  if (!InSection(run, index)) return false;
  const TemplateNode& n = NodeAt(run, index);
  f = EditorField{};
  f.flags = n.kind & ~kNodeCompilerBits & ~0xF0000u;
  f.typeText = TemplateText(*run.in.tmpl, n.format);
  if (withAttributes && (n.kind & kNodeDisplayItem)) SetDisplayAttributes(run, n, f, depth);
  const size_t bytes = std::min(n.data.size(), size_t(kEditorFieldValueBytes));
  if (bytes) std::memcpy(f.valueArea, n.data.data(), bytes);
  if (n.kind & (kNodeOperator | kNodeVariable)) {
    StoreValue(f, Evaluate(run, index, depth + 1));
  } else if ((n.kind & kFieldToggle) == kFieldToggle) {
    // A side effect other code relies on: TemplateRowLink and TemplateRowToggles read the identity
    // from the run right after the item was made.
    run.toggleIdentity = OperandValue(run, n.a, depth);
    const bool open = run.in.host && run.in.host->ToggleOpen(run.toggleIdentity);
    StoreLe32(f.valueArea, open ? 1 : 0);
    f.size = 4;
  } else if (n.kind & kFieldInData) {
    PlaceInData(run, n, f, depth);
  } else if (n.kind & kFieldHeld) {
    f.size = int32_t(bytes);
  }
  return true;
}

int64_t FieldValue(TemplateRun& run, const EditorField& f) {
  uint8_t value[kEditorValueMax] = {};
  if (!EditorFieldReadValue(run.in.data, DataLength(run), f, value)) return 0;
  return int64_t(LoadLe64(value));
}

int64_t Evaluate(TemplateRun& run, uint32_t index, int depth) {
  // The depth limit also ends expressions that refer back to themselves.
  if (!InSection(run, index) || depth > kEvaluationDepthMax) return 0;
  const TemplateNode& n = NodeAt(run, index);
  if (n.kind & kNodeOperator) {
    const int32_t code = int32_t(n.kind & kNodeOperatorMask);
    if (code >= kOpPlus) return TemplateUnary(code, Evaluate(run, uint32_t(n.a), depth + 1));
    const int64_t left = Evaluate(run, uint32_t(n.a), depth + 1);
    // The right side is skipped once the left decides. The result is the deciding operand, not 0
    // or 1: 4 and 6 give 6, 4 or 6 gives 4.
    if (code == kOpLogicalAnd) return left == 0 ? 0 : Evaluate(run, uint32_t(n.b), depth + 1);
    if (code == kOpLogicalOr) return left != 0 ? left : Evaluate(run, uint32_t(n.b), depth + 1);
    return TemplateBinary(code, left, Evaluate(run, uint32_t(n.b), depth + 1));
  }
  if (n.kind & kNodeVariable) return ReadVariable(run, n.a);
  EditorField f;
  if (!Materialise(run, index, false, f, depth + 1)) return 0;
  return MaterialisedValue(run, n, f);
}

// The value of a node already materialised as f.
int64_t MaterialisedValue(TemplateRun& run, const TemplateNode& n, const EditorField& f) {
  if (n.kind & (kNodeOperator | kNodeVariable)) return int64_t(LoadLe64(f.valueArea));
  if ((n.kind & kFieldToggle) == kFieldToggle) return LoadLe32(f.valueArea);
  if (n.kind & kFieldInData) return FieldValue(run, f);
  return TemplateNodeConstant(n);
}

// The field copy of LOAD and FLUSH: the source's bytes into the target,
// as many as the target holds inside the record.
void CopyField(TemplateRun& run, const TemplateNode& n) {
  // Copies are dropped without an error in other sections. The run does not touch the record
  // itself: the host gets the target field and the value bytes.
  if (run.section != kSectionLoad && run.section != kSectionFlush) return;
  EditorField target;
  EditorField source;
  if (!Materialise(run, uint32_t(n.a), false, target, 0) || !Materialise(run, uint32_t(n.b), false, source, 0)) return;
  if (!EditorFieldIsEditableData(target)) return;
  uint8_t value[kEditorValueMax] = {};
  if (!EditorFieldReadValue(run.in.data, DataLength(run), source, value)) return;
  if (run.in.host) run.in.host->SetFieldValue(target, value);
}

bool TakeJump(TemplateRun& run, uint32_t target) {
  // A jump to the node itself counts as backward. A false return ends the run at the callers.
  if (target <= run.node) {
    if (run.backJumps >= kBackJumpsPerByte * run.recordSize) return false;
    ++run.backJumps;
  }
  run.nextNode = target;
  return true;
}

// The stores after a node: its value into each readable target.
uint32_t RunStores(TemplateRun& run, const TemplateNode& n, int64_t value) {
  uint32_t at = n.next;
  while (InSection(run, at) && (NodeAt(run, at).kind & kNodeStore)) {
    const int32_t variable = NodeAt(run, at).a;
    // Targets below kVarFirstReadable are passed over here; TakeStores in the link code collects
    // the link targets from the same chain.
    if (variable >= kVarFirstReadable) WriteVariable(run, variable, value);
    at = NodeAt(run, at).next;
  }
  return at;
}

// With 40 bytes at 16 per row the windows start at 0, 16 and 32; 32 + 16 is not below 40, so the
// third row is the last.
bool WindowRepeats(const EditorField& f) {
  if (!(f.flags & kFieldWindowed)) return false;
  const FieldWindowWords w = EditorFieldWindowWords(f);
  return int64_t(w.start) + w.length < f.size;
}

// Visits the next node; 1 to return, 0 to go on, -1 at the end.
int Visit(TemplateRun& run) {
  if (run.repeat) {
    run.repeat = false;
    ++run.repetition;
  } else {
    run.node = run.nextNode;
    run.repetition = 0;
  }
  if (!InSection(run, run.node)) return -1;
  const TemplateNode& n = NodeAt(run, run.node);
  // Set before the kinds are told apart, so that a jump or a chain of stores can replace it.
  run.nextNode = n.next;
  if (n.kind & kNodeCopy) {
    CopyField(run, n);
    return run.stopAtEveryItem ? 1 : 0;
  }
  if (n.kind & kNodeJump) {
    if (n.x < 0 || !TakeJump(run, uint32_t(n.x))) return -1;
    return run.stopAtEveryItem ? 1 : 0;
  }
  if (n.kind & kNodeEndOfRow) {
    // A row end without items before it makes no row, so empty rows are not counted.
    if (run.rowHasItems) {
      run.rowComplete = true;
      return 1;
    }
    return run.stopAtEveryItem ? 1 : 0;
  }
  if (!Materialise(run, run.node, true, run.item, 0)) return -1;
  const int64_t value = (n.kind & (kNodeJumpIfFalse | kNodeStoresFollow)) ? MaterialisedValue(run, n, run.item) : 0;
  if ((n.kind & kNodeJumpIfFalse) && value == 0 && (n.x < 0 || !TakeJump(run, uint32_t(n.x)))) return -1;
  if (n.kind & kNodeStoresFollow) run.nextNode = RunStores(run, n, value);
  if (n.kind & kNodeDisplayItem) {
    run.rowHasItems = true;
    run.isItem = true;
    if (WindowRepeats(run.item)) run.repeat = true;
    // Each window closes its own row, which the next step reports before another node is visited.
    if (run.item.flags & kFieldWindowed) run.completeAfterItem = true;
    return 1;
  }
  return run.stopAtEveryItem ? 1 : 0;
}

}  // namespace

bool TemplateRunHost::ToggleOpen(int64_t) { return false; }
int64_t TemplateRunHost::RecordDeviceOffset() { return 0; }
int64_t TemplateRunHost::RecordObjectOffset() { return 0; }
int64_t TemplateRunHost::VolumeDataOffset() { return 0; }
bool TemplateRunHost::SetFieldValue(const EditorField&, const uint8_t*) { return false; }

// Offset 0 means no text. The pointer refers into the template, so it lasts no longer than the
// template's text buffer.
const char* TemplateText(const TemplateRecord& tmpl, uint32_t offset) {
  if (offset == 0 || offset >= tmpl.program.texts.size()) return nullptr;
  return tmpl.program.texts.c_str() + offset;
}

bool TemplateRunInit(TemplateRun& run, const TemplateRunInput& in, int section, bool presets) {
  if (!in.tmpl || section < 0 || section >= kTemplateSections) return false;
  const TemplateSectionRange range = in.tmpl->sections[section];
  if (range.end == 0 || range.start >= range.end) return false;
  run = TemplateRun{};
  run.in = in;
  if (!presets) {
    std::memset(run.in.params, 0, sizeof run.in.params);
    std::memset(run.in.blockParams, 0, sizeof run.in.blockParams);
  }
  run.section = section;
  run.start = range.start;
  run.end = range.end;
  run.nextNode = range.start;
  run.recordSize = std::clamp(in.length, 0, kTemplateRecordMax);
  run.recSizeValue = run.recordSize;
  // Slots run from kVarFirstStored to the last built-in variable, followed by the template's own
  // variables; the index is the number minus kVarFirstStored.
  run.values.assign(size_t(kVarLastBuiltin - kVarFirstStored + 1 + std::max(in.tmpl->userVariableCount, 0)), 0);
  for (int i = 0; i < 4; ++i) {
    run.values[size_t(kVarParam1 - kVarFirstStored + i)] = int64_t(LoadLe64(run.in.params + 8 * i));
    run.values[size_t(kVarBlock1 - kVarFirstStored + i)] = int64_t(LoadLe64(run.in.blockParams + 8 * i));
  }
  return true;
}

// Advances to the next point the caller may look at: an item, a completed row or, with
// stopAtEveryItem, any node. False ends the run. rowComplete stays set until the following step,
// which then moves run.row on.
bool TemplateRunStep(TemplateRun& run) {
  run.isItem = false;
  if (run.completeAfterItem) {
    run.completeAfterItem = false;
    run.rowComplete = true;
    return true;
  }
  for (;;) {
    if (run.rowComplete) {
      run.rowComplete = false;
      run.rowHasItems = false;
      ++run.row;
      // A run placed by TemplateSeekRow stops at the end of its row.
      if (run.positioned) return false;
    }
    const int r = Visit(run);
    if (r < 0) return false;
    if (r > 0) return true;
  }
}

bool TemplateFieldAt(TemplateRun& run, uint32_t node, bool withAttributes, EditorField& out) {
  return Materialise(run, node, withAttributes, out, 0);
}

int64_t TemplateNodeValue(TemplateRun& run, uint32_t node) { return Evaluate(run, node, 0); }

bool TemplateRunSection(const TemplateRunInput& in, int section, int32_t* recordSize) {
  TemplateRun run;
  if (!TemplateRunInit(run, in, section, true)) return false;
  // The caller's size is the starting value and comes back, clamped, when the section assigns
  // none.
  if (recordSize) run.recSizeValue = *recordSize;
  while (TemplateRunStep(run)) {
  }
  if (recordSize) *recordSize = int32_t(std::clamp<int64_t>(run.recSizeValue, 0, kTemplateRecordMax));
  return true;
}

// Meant for row starts. A row can begin in the middle of a windowed field, hence the node,
// repetition and repeat flag; the jump count is included so that a resumed run ends where a full
// run would.
TemplateRunResume TemplateRunSave(const TemplateRun& run) {
  return TemplateRunResume{run.row, run.node, run.nextNode, run.repetition, run.repeat, run.backJumps,
                           run.xOffset, run.offset, run.nextOffset, run.values};
}

// Expects a run already set up by TemplateRunInit on the same input and section, as those are not
// part of the state. The row flags are cleared because a saved state stands before the row's first
// item.
void TemplateRunRestore(TemplateRun& run, const TemplateRunResume& r) {
  run.row = r.row;
  run.node = r.node;
  run.nextNode = r.nextNode;
  run.repetition = r.repetition;
  run.repeat = r.repeat;
  run.backJumps = r.backJumps;
  run.xOffset = r.xOffset;
  run.offset = r.offset;
  run.nextOffset = r.nextOffset;
  run.values = r.values;
  run.rowComplete = false;
  run.completeAfterItem = false;
  run.rowHasItems = false;
}

}  // namespace zova
