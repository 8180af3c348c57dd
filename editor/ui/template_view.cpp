#include "editor/ui/template_view.h"

#include <algorithm>
#include <cstring>

#include "base/command_ids.h"
#include "base/endian.h"
#include "base/utf.h"
#include "device/device.h"
#include "editor/file_ref_editor.h"
#include "editor/special_sectors.h"
#include "editor/template_files.h"
#include "editor/value_text.h"
#include "editor/view_modes.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

constexpr int32_t kRowCacheBlocks = 8;
constexpr uint32_t kHintOpenVolume = 1847;
constexpr uint32_t kHintGoto = 1860;
constexpr uint32_t kHintDetails = 1861;
constexpr uint32_t kHintBothFlag = 0x40000;
constexpr uint32_t kHintMinBlock = 512;
constexpr int32_t kToggleMarkColumns = 3;
constexpr uint32_t kVolumeHeaderKinds =
    KindBit(kSpecialNtfsBoot) | KindBit(kSpecialFatBoot) | KindBit(kSpecialExfatBoot) | KindBit(kSpecialRefsHeader) |
    KindBit(kSpecialExtSuperblock) | KindBit(kSpecialBtrfsSuperblock) | KindBit(kSpecialHfsHeader) |
    KindBit(kSpecialApfsHeader);

enum LinkKind : int32_t {
  kLinkLba = 1,
  kLinkDevOfs = 2,
  kLinkVolSec = 3,
  kLinkVolPage = 5,
  kLinkFileNumData = 6,
  kLinkFileNum = 7,
  kLinkFileRecOfs = 8,
  kLinkAttrOfs = 9,
  kLinkGotoRecOfs = 10,
  kLinkGotoRec = 11,
  kLinkGotoOfs = 12,
};

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

uint32_t SectorBytesOf(const DeviceObject* device) {
  return device ? device->blockSize : 0;
}

bool IsOpen(const TemplateView* v, int64_t identity) {
  return std::find(v->openToggles.begin(), v->openToggles.end(), identity) != v->openToggles.end();
}

void ClearLink(TemplateView* v) {
  v->link = TemplateLink{};
  v->linkTemplate = -1;
  v->linkSameTemplate = true;
}

// The toggle of the row at the cursor's column, else the first one of the
// row or of a row above.
int64_t ToggleAt(TemplateView* v, int32_t row, int32_t column, int32_t* toggleRow) {
  const TemplateRows& rows = v->RowsFor(v->currentBlock);
  const TemplateRunInput in = v->InputFor(v->currentBlock);
  for (const TemplateToggle& t : TemplateRowToggles(rows, in, row))
    if (column >= t.column && column < t.column + std::max(t.width, kToggleMarkColumns)) {
      *toggleRow = row;
      return t.identity;
    }
  for (int32_t r = row; r >= 0; --r) {
    const std::vector<TemplateToggle> toggles = TemplateRowToggles(rows, in, r);
    if (!toggles.empty()) {
      *toggleRow = r;
      return toggles[0].identity;
    }
  }
  return -1;
}

bool OpenDeviceLink(TemplateView* v) {
  DeviceObject* device = v->dataRef->device;
  FileRef* target = v->targetObject;
  const uint32_t bps = SectorBytesOf(device);
  if (!device || !target || FileRefNamesObject(*target) || bps == 0) return false;
  const int64_t total = device->descriptor.capacity.totalSectors;
  int64_t lba = 0;
  int64_t offset = 0;
  if (v->link.kind == kLinkLba) {
    if (v->link.value < 0 || v->link.value >= total) return false;
    lba = v->link.value;
  } else {
    if (v->link.value < 0 || v->link.value > total * int64_t(bps) - int64_t(bps)) return false;
    lba = FloorDiv(v->link.value, bps);
    offset = v->link.value - lba * bps;
  }
  const int32_t recordSize = v->link.recordSize ? v->link.recordSize : int32_t(bps);
  FileRefClearInitDevice(*target, *device);
  if (recordSize != int32_t(bps) || offset != 0) {
    FileRefInitSectorRange(*target, *device, lba, 0);
    target->editorPosition = 0;
    target->editorField = int32_t(offset);
  } else {
    target->editorPosition = lba;
  }
  if (v->linkTemplate >= 0) {
    target->viewMode = kViewModeTemplate;
    target->templateIndex = v->linkTemplate;
    target->templateParam = std::max(v->link.templateOffset, 0);
  } else {
    target->viewMode = EditorDefaultViewMode();
  }
  std::memcpy(target->editorViewState, v->link.params, kEditorViewStateBytes);
  return EditorPostOpenObject(v, true);
}

bool RecordLink(TemplateView* v, View* window, int32_t templateOffset) {
  const EditorBlock& b = v->currentBlock;
  if (v->link.value < 0 || v->link.value >= int64_t(b.length)) return false;
  EditorViewSavePosition(v);
  TemplateRecordLinkRequest request;
  request.viewMode = v->positionRef->viewMode;
  request.requestedType = v->positionRef->requestedViewType;
  request.file = v->dataRef;
  request.block = b.number;
  request.blockOffset = FileRefBlockOffset(*v->dataRef, 0, b.number);
  request.blockLength = int32_t(b.length);
  request.data = b.data.get();
  request.value = int32_t(v->link.value);
  // The reader's offsets are device byte offsets already.
  const int64_t at = v->EditorView::OffsetToLba(request.blockOffset);
  if (at >= 0) {
    request.blockDeviceOffset = at;
    request.valueDeviceOffset = at + v->link.value;
  }
  const int16_t command = v->link.kind == kLinkFileRecOfs ? kCmdOpenFileRecOfs : kCmdOpenAttrOfs;
  return EditorViewFollowLink(v, window, ReaderCommand::OneOf<kCmdOpenFileRecOfs, kCmdOpenAttrOfs>(command, &request),
                              v->link.params, templateOffset, v->linkTemplate);
}

bool MoveLink(TemplateView* v, int32_t templateOffset) {
  FileRef* target = v->targetObject;
  if (!target) return false;
  int64_t block = v->currentBlock.number;
  int64_t offset = 0;
  const int64_t value = v->link.value;
  if (v->link.kind == kLinkGotoRecOfs) {
    if (value < 0 || value >= v->BlockLength(ReadOptions{}, block)) return false;
    offset = value;
  } else if (v->link.kind == kLinkGotoRec) {
    if (value < 0 || value >= v->BlockCount()) return false;
    block = value;
  } else {
    const BlockPosition p = FileRefSplitOffset(*v->dataRef, value);
    if (p.block < 0) return false;
    block = p.block;
    offset = p.remainder;
  }
  target->editorPosition = block;
  target->editorField = int32_t(offset);
  const bool sameOffset = !v->tmpl->offsetRelative || templateOffset == v->templateOffset;
  const bool keep = v->linkTemplate < 0 || (v->linkSameTemplate && sameOffset);
  target->templateIndex = keep ? -1 : v->linkTemplate;
  target->templateParam = keep ? 0 : templateOffset;
  return ViewPostCommandToOwner<kCmdGotoInObject>(v, target);
}

}  // namespace

TemplateView::TemplateView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, 0) {
  viewMode = kViewModeTemplate;
  recordView = true;
  continuous = false;
}

TemplateView* TemplateViewNew(FileRef* ref, FileRef* target) {
  auto* view = new TemplateView(ref, target);
  if (ref->viewMode == kViewModeTemplate && ref->templateIndex != -1)
    TemplateViewSetTemplate(view, ref->templateIndex, ref->templateParam);
  return view;
}

void TemplateViewSetTemplate(TemplateView* view, int32_t index, int32_t offset) {
  TemplatesEnsureLoaded(false);
  view->own.reset();
  view->tmpl = nullptr;
  view->templateOffset = offset;
  if (const TemplateRecord* t = TemplateAt(index); t && t->hasProgram) {
    view->own = std::make_unique<TemplateRecord>(*t);
    view->tmpl = view->own.get();
  }
  const bool noFlow = view->tmpl ? view->tmpl->noFlow : true;
  view->recordView = noFlow;
  view->continuous = !noFlow;
  view->DropRows();
}

TemplateRunInput TemplateView::InputFor(const EditorBlock& block) {
  running_ = const_cast<EditorBlock*>(&block);
  TemplateRunInput in;
  in.tmpl = tmpl;
  in.templateOffset = templateOffset;
  in.data = block.data.get();
  in.length = block.data ? int32_t(block.length) : 0;
  std::memcpy(in.params, dataRef->editorViewState, kTemplateParamBytes);
  std::memcpy(in.blockParams, block.navArea, kTemplateParamBytes);
  in.host = this;
  return in;
}

const TemplateRows& TemplateView::RowsFor(const EditorBlock& block) {
  for (const CachedRows& c : rowCache_)
    if (c.number == block.number && c.data == block.data.get() && c.length == block.length) return c.rows;
  if (int32_t(rowCache_.size()) >= kRowCacheBlocks) rowCache_.erase(rowCache_.begin());
  rowCache_.push_back(CachedRows{block.number, block.data.get(), block.length, TemplateBuildRows(InputFor(block))});
  return rowCache_.back().rows;
}

void TemplateView::DropRows() {
  rowCache_.clear();
  items_ = CachedItems{};
}

const std::vector<EditorField>& TemplateView::ItemsFor(const EditorBlock& block, int32_t row) {
  if (items_.data != block.data.get() || items_.row != row || !items_.data) {
    const TemplateRows& rows = RowsFor(block);
    items_.items = TemplateRowItems(rows, InputFor(block), row);
    items_.data = block.data.get();
    items_.row = row;
  }
  return items_.items;
}

void TemplateViewRunSection(TemplateView* view, EditorBlock& block, int section) {
  if (!view->tmpl || !block.data) return;
  TemplateRunSection(view->InputFor(block), section, nullptr);
  view->DropRows();
}

std::vector<uint8_t> TemplateView::SaveState() {
  if (openToggles.empty()) return {};
  std::vector<uint8_t> state((openToggles.size() + 1) * 8);
  StoreLe64(state.data(), uint64_t(toggleBlock));
  for (size_t i = 0; i < openToggles.size(); ++i) StoreLe64(state.data() + 8 * (i + 1), uint64_t(openToggles[i]));
  return state;
}

void TemplateView::RestoreState(const std::vector<uint8_t>& state, uint32_t length) {
  const size_t n = std::min<size_t>(state.size(), length);
  if (n < 16) return;
  toggleBlock = int64_t(LoadLe64(state.data()));
  openToggles.clear();
  for (size_t i = 1; i < n / 8 && openToggles.size() < size_t(kTemplateTogglesMax); ++i)
    openToggles.push_back(int64_t(LoadLe64(state.data() + 8 * i)));
  DropRows();
}

int64_t TemplateView::OffsetToLba(int64_t offset) {
  const int64_t lba = EditorView::OffsetToLba(offset);
  return lba != -1 && tmpl && tmpl->offsetRelative ? lba + templateOffset : lba;
}

int32_t TemplateView::BlockLength(ReadOptions flags, int64_t block) {
  if (!tmpl) return EditorView::BlockLength(flags, block);
  int64_t size = tmpl->recordSize > 0 ? tmpl->recordSize : EditorView::BlockLength(flags, block);
  size = std::min<int64_t>(size, kTemplateRecordMax);
  int64_t proposed = size;
  if (tmpl->offsetRelative) {
    size = std::min<int64_t>(size + templateOffset, kTemplateRecordMax);
    proposed = size - templateOffset;
  }
  if (tmpl->sections[kSectionCalcSize].end == 0 || size <= 0) return int32_t(size);
  EditorBlock probe;
  probe.number = block;
  probe.length = uint32_t(size);
  if (!EditorViewLoadBlock(this, probe, flags, false) || !probe.data) return int32_t(size);
  probe.length = std::min<uint32_t>(probe.length, uint32_t(size));
  int32_t result = int32_t(proposed);
  TemplateRunSection(InputFor(probe), kSectionCalcSize, &result);
  running_ = nullptr;
  const int64_t objectSize = FileRefGetSize(*dataRef, false);
  const int64_t at = FileRefBlockOffset(*dataRef, 0, block);
  if (result > size && (size >= objectSize || at + result > objectSize)) result = int32_t(size);
  if (tmpl->offsetRelative && result > 0) result += templateOffset;
  if (result <= 0) result = int32_t(size);
  return std::min(result, kTemplateRecordMax);
}

int32_t TemplateView::ReadBlock(EditorBlock& block, ReadOptions flags, int32_t readOffset) {
  const int32_t status = EditorView::ReadBlock(block, flags, readOffset);
  if (tmpl && block.data) TemplateViewRunSection(this, block, kSectionLoad);
  return status;
}

void TemplateView::BeforeWriteBack() {
  if (loaded && currentBlock.data) TemplateViewRunSection(this, currentBlock, kSectionFlush);
}

bool TemplateView::EnterOnField(View* window, bool ctrl) {
  if (!tmpl) return EditorView::EnterOnField(window, ctrl);
  return TemplateViewFollowLink(this, window, ctrl);
}

bool TemplateViewFollowLink(TemplateView* v, View* window, bool ctrl) {
  if (!v->tmpl || v->cursorRow < 0 || !v->currentBlock.data || v->link.kind == 0) return false;
  const int32_t kind = v->link.kind;
  int32_t templateOffset = v->link.templateOffset;
  if (templateOffset < 0) templateOffset = kind >= kLinkGotoRecOfs && v->linkTemplate < 0 ? v->templateOffset : 0;
  int64_t value = v->link.value;
  switch (kind) {
    case kLinkLba:
    case kLinkDevOfs: return OpenDeviceLink(v);
    case kLinkVolSec:
    case kLinkVolSec + 1:
    case kLinkVolPage:
      return EditorViewFollowLink(v, window,
                                  ReaderCommand::OneOf<kCmdOpenVolSec, kCmdOpenVolSec + 1, kCmdOpenVolSec + 2>(
                                      uint16_t(kCmdOpenVolSec + (kind - kLinkVolSec)), value),
                                  v->link.params, templateOffset, v->linkTemplate);
    case kLinkFileNumData:
    case kLinkFileNum: {
      const bool data = (kind == kLinkFileNumData) != ctrl;
      const ReaderCommand command =
          data ? ReaderCommand::Of<kCmdOpenFileNumData>(value) : ReaderCommand::Of<kCmdOpenFileNum>(value);
      return EditorViewFollowLink(v, window, command, v->link.params, templateOffset, v->linkTemplate);
    }
    case kLinkFileRecOfs:
    case kLinkAttrOfs: return RecordLink(v, window, templateOffset);
    default: return MoveLink(v, templateOffset);
  }
}

bool TemplateView::ToggleField(int32_t row, int32_t* rowOut) {
  if (!tmpl || !currentBlock.data || row < 0) return false;
  int32_t toggleRow = row;
  const int64_t identity = ToggleAt(this, row, cursor.x, &toggleRow);
  if (identity < 0) return false;
  bool added = false;
  if (toggleBlock == currentBlock.number && IsOpen(this, identity)) {
    std::erase(openToggles, identity);
  } else {
    if (toggleBlock != currentBlock.number) {
      openToggles.clear();
      toggleBlock = currentBlock.number;
    }
    if (openToggles.size() >= size_t(kTemplateTogglesMax)) return false;
    openToggles.push_back(identity);
    added = true;
  }
  DropRows();
  const int32_t now = TemplateToggleRow(RowsFor(currentBlock), InputFor(currentBlock), identity);
  if (now < 0 && added) {
    std::erase(openToggles, identity);
    DropRows();
  }
  if (openToggles.empty()) toggleBlock = -1;
  *rowOut = now >= 0 ? now : toggleRow;
  return true;
}

void TemplateView::SettingsChanged() {
  if (editMode) StartFieldEditor();
  ViewRedraw(this);
}

void TemplateView::BlockLoaded(bool edited) {
  DropRows();
  EditorView::BlockLoaded(edited);
}

void TemplateView::PlaceCursor() {
  EditorView::PlaceCursor();
  ClearLink(this);
  if (!tmpl || cursorRow < 0 || !currentBlock.data) return;
  link = TemplateRowLink(RowsFor(currentBlock), InputFor(currentBlock), cursorRow);
  if (link.namesTemplate) {
    linkTemplate = link.templateGiven ? TemplateIndexForGuid(link.guid) : -1;
    linkSameTemplate = link.templateGiven && std::memcmp(link.guid, tmpl->guid, kTemplateGuidBytes) == 0;
  }
}

bool TemplateView::BlocksArePages() { return true; }

int32_t TemplateView::RowCount(const EditorBlock& block) {
  if (!tmpl) return EditorView::RowCount(block);
  return RowsFor(block).rowCount;
}

int32_t TemplateView::FieldCount(const EditorBlock& block, int32_t row) {
  if (!tmpl) return EditorView::FieldCount(block, row);
  const size_t n = ItemsFor(block, row).size();
  return n ? int32_t(n) : 1;
}

bool TemplateView::GetFieldDesc(int32_t row, const EditorBlock& block, int32_t field, EditorField& out) {
  if (!tmpl) return EditorView::GetFieldDesc(row, block, field, out);
  const std::vector<EditorField>& items = ItemsFor(block, row);
  if (field < 0 || field >= int32_t(items.size())) return false;
  out = items[size_t(field)];
  if (out.textWidth == 0) out.textWidth = EditorFieldDisplayWidth(out, int32_t(block.length));
  return true;
}

const void* TemplateView::ColumnHeader(bool* wide) {
  if (!tmpl) return EditorView::ColumnHeader(wide);
  *wide = false;
  return tmpl->header.empty() ? nullptr : tmpl->header.c_str();
}

int32_t TemplateView::HeaderRows() {
  if (!tmpl) return EditorView::HeaderRows();
  return tmpl->header.empty() ? 0 : 1;
}

int32_t TemplateView::TitleText(char16_t* buffer, int32_t capacity) {
  if (!tmpl) return EditorView::TitleText(buffer, capacity);
  if (capacity <= 0) return 0;
  const int32_t n = Utf8ToWideN(tmpl->name.c_str(), buffer, int32_t(tmpl->name.size()), capacity - 1);
  buffer[std::max(n, 0)] = 0;
  return std::max(n, 0);
}

uint32_t TemplateView::StatusHint() {
  if (!tmpl || !loaded || !currentBlock.data || currentBlock.length < kHintMinBlock) return 0;
  if (link.kind && link.rowToggle >= 0) return kHintGoto | kHintBothFlag;
  if (link.rowToggle >= 0) return kHintDetails;
  if (link.kind) return kHintGoto;
  DeviceObject* device = dataRef->device;
  if (!device) return 0;
  SectorOpenRequest request;
  const int64_t lba = EditorView::OffsetToLba(FileRefBlockOffset(*dataRef, 0, currentBlock.number));
  if (lba < 0) return 0;
  return SpecialSectorTest(*device, currentBlock.data.get(), currentBlock.length, kVolumeHeaderKinds, request, lba)
             ? kHintOpenVolume
             : 0;
}

bool TemplateView::ToggleOpen(int64_t identity) {
  return running_ && running_->number == toggleBlock && IsOpen(this, identity);
}

int64_t TemplateView::RecordDeviceOffset() {
  if (!running_) return 0;
  return EditorView::OffsetToLba(FileRefBlockOffset(*dataRef, 0, running_->number));
}

int64_t TemplateView::RecordObjectOffset() {
  return running_ ? FileRefBlockOffset(*dataRef, 0, running_->number) : 0;
}

int64_t TemplateView::VolumeDataOffset() { return navReader ? navReader->DisplayStartLba() : 0; }

bool TemplateView::SetFieldValue(const EditorField& field, const uint8_t* value) {
  if (!running_ || !running_->data) return false;
  const int32_t length = int32_t(running_->length);
  bool written = EditorFieldWriteValue(running_->data.get(), length, field, value);
  if (running_->onDisk) written = EditorFieldWriteValue(running_->onDisk.get(), length, field, value) || written;
  return written;
}

}  // namespace zova
