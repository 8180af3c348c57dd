#include "fs/ntfs/editor/ui/ntfs_list_view.h"

#include <algorithm>
#include <span>

#include "fs/ntfs/editor/ntfs_entries.h"
#include "fs/ntfs/editor/ntfs_text.h"
#include "fs/ntfs/editor/ui/ntfs_view_support.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

std::span<const uint8_t> ListOf(const EditorBlock& b) {
  return b.data ? std::span<const uint8_t>(b.data.get(), b.length) : std::span<const uint8_t>{};
}

bool ThroughFileSystem(const EditorView* view) { return !FileRefIsWholeDevice(*view->dataRef); }

}  // namespace

NtfsListView::NtfsListView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, 0) {}

NtfsListView* NtfsListViewNew(FileRef* ref, FileRef* target) { return new NtfsListView(ref, target); }

int64_t NtfsListView::BlockCount() { return ThroughFileSystem(this) ? 1 : EditorView::BlockCount(); }

int32_t NtfsListView::BlockLength(ReadOptions flags, int64_t block) {
  if (!ThroughFileSystem(this)) return EditorView::BlockLength(flags, block);
  return int32_t(std::clamp<int64_t>(FileRefGetSize(*dataRef, false), 0, kEditorBlockMax));
}

int32_t NtfsListView::FieldExtent(const EditorBlock& b, int32_t row, int32_t, int32_t* length) {
  *length = 0;
  const std::vector<NtfsEntrySpan> entries = NtfsAttrListEntries(ListOf(b));
  if (row < 0 || size_t(row) >= entries.size()) return 0;
  *length = entries[size_t(row)].length;
  return entries[size_t(row)].offset;
}

bool NtfsListView::EnterOnField(View* window, bool) {
  const std::span<const uint8_t> list = ListOf(currentBlock);
  const std::vector<NtfsEntrySpan> entries = NtfsAttrListEntries(list);
  if (!loaded || cursorRow < 0 || size_t(cursorRow) >= entries.size()) return false;
  const std::span<const uint8_t> e = NtfsEntryBytes(list, entries[size_t(cursorRow)]);
  NtfsNavRequest request = NtfsRequestForBlock(this, NtfsNavMode::kListed);
  request.mftNumber = int32_t(NtfsLe32(e, kNtfsListRecordAt));
  request.attrId = NtfsLe16(e, kNtfsListIdAt);
  return NtfsViewFollow(this, window, request);
}

int32_t NtfsListView::UnitsInBlock(const EditorBlock& b) {
  return std::max<int32_t>(int32_t(NtfsAttrListEntries(ListOf(b)).size()), 1);
}

void NtfsListView::DrawRow(const EditorBlock& b, int32_t row, uint8_t, uint8_t attr, Cell* cells, int32_t width) {
  TextLine line;
  const std::span<const uint8_t> list = ListOf(b);
  const std::vector<NtfsEntrySpan> entries = NtfsAttrListEntries(list);
  if (row >= 0 && size_t(row) < entries.size()) NtfsAttrListEntryLine(line, list, entries[size_t(row)]);
  EditorViewDrawTextLine(cells, line, EditorViewRowSelectionAttr(this, b, row, attr), width);
}

}  // namespace zova
