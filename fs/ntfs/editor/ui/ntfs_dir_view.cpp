#include "fs/ntfs/editor/ui/ntfs_dir_view.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/msgtext.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/editor/ntfs_entries.h"
#include "fs/ntfs/editor/ntfs_text.h"
#include "fs/ntfs/editor/ui/ntfs_view_support.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

constexpr const char* kColumnHeader =
    "\tMFT No \tName                    \tSize    \tAttributes        \tModified";
constexpr int32_t kMinIndexLength = 4096;
constexpr int32_t kMinEntryExtent = 13;
constexpr int32_t kMinOpenedEntry = 83;
constexpr size_t kEntryAttributesAt = 72;
constexpr uint32_t kDirectoryBit = 1u << 28;
constexpr size_t kParentAt = 16;
constexpr size_t kParentSequenceAt = 22;
constexpr size_t kParentBytes = 18;
constexpr uint32_t kHintUpperDirectory = 1857;
constexpr uint32_t kHintGotoDirectory = 1842;
constexpr uint32_t kHintOpenFile = 1841;

std::span<const uint8_t> BytesOf(const EditorBlock& b) {
  return b.data ? std::span<const uint8_t>(b.data.get(), b.length) : std::span<const uint8_t>{};
}

// The node's bytes: up to the object's end in the block.
std::span<const uint8_t> NodeOf(const EditorBlock& b) {
  const std::span<const uint8_t> bytes = BytesOf(b);
  const int32_t end = b.rangeEnd > 0 ? std::min<int32_t>(b.rangeEnd, int32_t(bytes.size())) : int32_t(bytes.size());
  return bytes.first(size_t(end));
}

std::vector<NtfsEntrySpan> EntriesOf(const NtfsDirView* view, const EditorBlock& b) {
  const std::span<const uint8_t> node = NodeOf(b);
  return NtfsIndexEntries(node, NtfsIndexNode(node, view->Resident(b)));
}

void HeaderLine(const NtfsDirView* view, const EditorBlock& b, TextLine& line) {
  const std::span<const uint8_t> node = NodeOf(b);
  if (view->Resident(b)) {
    line.Put(0, u" [..]");
    return;
  }
  const uint16_t count = NtfsLe16(node, kNtfsUsaCount);
  ArgRecord args;
  args.i32(count < 2 ? 0 : count - 1).i32(int32_t(NtfsLe32(node, kNtfsIndxVcn)));
  const int32_t at = line.Format(0, "rec.size: %l sectors, vcn: %l", args);
  const std::vector<NtfsEntrySpan> entries = EntriesOf(view, b);
  if (entries.empty() || entries.front().last) return;
  const std::span<const uint8_t> e = NtfsEntryBytes(node, entries.front());
  if (e.size() < kParentBytes) return;
  ArgRecord parent;
  parent.i32(int32_t(NtfsLe32(e, kParentAt))).i32(NtfsLe16(e, kParentSequenceAt));
  line.Format(at, ", Dir MFT Num: %l (%l)", parent);
}

bool FollowEntry(NtfsDirView* view, View* window, NtfsNavMode mode) {
  NtfsNavRequest request = NtfsRequestForBlock(view, mode);
  if (view->entryValid) request.value = view->entryCopy;
  return NtfsViewFollow(view, window, request);
}

bool OpenFsEntry(NtfsDirView* view, View* window) {
  if (!view->navReader) return false;
  FileOffsetRequest request{view->dataRef, 0,
                            FileRefBlockOffset(*view->dataRef, view->cursorOffset, view->currentBlock.number)};
  EditorViewFollowLinkSimple(view, window, ReaderCommand::Of<kCmdGotoFsEntry>(&request));
  return true;
}

}  // namespace

NtfsDirView::NtfsDirView(FileRef* ref, FileRef* target) : EditorView(ref, target, 1, TextPtr(kColumnHeader)) {}

NtfsDirView* NtfsDirViewNew(FileRef* ref, FileRef* target) { return new NtfsDirView(ref, target); }

bool NtfsDirView::Resident(const EditorBlock& b) const {
  return !FileRefIsWholeDevice(*dataRef) && NtfsRecordSignature(BytesOf(b)) != kNtfsSigIndx;
}

int32_t NtfsDirView::BlockLength(ReadOptions flags, int64_t block) {
  if (!FileRefIsWholeDevice(*dataRef)) return EditorView::BlockLength(flags, block);
  return NtfsRecordBlockLength(this, flags, block, kNtfsSigIndx, kMinIndexLength);
}

int64_t NtfsDirView::NextBlock(int64_t block) {
  if (!FileRefIsWholeDevice(*dataRef)) return EditorView::NextBlock(block);
  return NtfsNextRecordBlock(this, block, kNtfsSigIndx);
}

int64_t NtfsDirView::PreviousBlock(int64_t block) {
  if (!FileRefIsWholeDevice(*dataRef)) return EditorView::PreviousBlock(block);
  return NtfsPreviousRecordBlock(this, block, kNtfsSigIndx);
}

int32_t NtfsDirView::ReadBlock(EditorBlock& b, ReadOptions flags, int32_t readOffset) {
  EditorView::ReadBlock(b, flags, readOffset);
  if (Resident(b)) return b.status;
  NtfsBlockFixups(b, kNtfsSigIndx);
  const uint32_t used = uint32_t(kNtfsIndxHeader) + NtfsLe16(BytesOf(b), kNtfsIndxIndexLength);
  b.rangeEnd = b.length >= kNtfsIndxIndexLength + 2 && used <= b.length ? int32_t(used) : int32_t(b.length);
  return b.status;
}

int32_t NtfsDirView::FieldExtent(const EditorBlock& b, int32_t row, int32_t, int32_t* length) {
  *length = 0;
  const std::span<const uint8_t> node = NodeOf(b);
  const int32_t first = NtfsIndexNode(node, Resident(b));
  if (row <= 0) {
    *length = first < 0 ? int32_t(node.size()) : first;
    return 0;
  }
  const std::vector<NtfsEntrySpan> entries = NtfsIndexEntries(node, first);
  if (size_t(row - 1) >= entries.size()) return 0;
  const NtfsEntrySpan& e = entries[size_t(row - 1)];
  *length = std::min(std::max(e.length, kMinEntryExtent), int32_t(node.size()) - e.offset);
  return e.offset;
}

bool NtfsDirView::EnterOnField(View* window, bool ctrl) {
  if (!loaded) return false;
  if (cursorRow == 0) {
    if (ctrl) return OpenFsEntry(this, window);
    return currentBlock.number == 0 && FollowEntry(this, window, NtfsNavMode::kUpper);
  }
  if (!entryValid) return false;
  return FollowEntry(this, window, ctrl ? NtfsNavMode::kEntryRecord : NtfsNavMode::kEntry);
}

void NtfsDirView::PlaceCursor() {
  EditorView::PlaceCursor();
  entryValid = false;
  std::memset(entryCopy, 0, sizeof entryCopy);
  if (cursorRow < 1 || !currentBlock.data) return;
  const std::span<const uint8_t> node = NodeOf(currentBlock);
  const std::vector<NtfsEntrySpan> entries = EntriesOf(this, currentBlock);
  if (size_t(cursorRow - 1) >= entries.size()) return;
  const NtfsEntrySpan& e = entries[size_t(cursorRow - 1)];
  if (e.last || e.length < kMinOpenedEntry || size_t(e.offset) + size_t(e.length) > node.size()) return;
  std::memcpy(entryCopy, node.data() + e.offset, size_t(std::min(e.length, kNtfsEntryCopyMax)));
  entryValid = true;
}

int32_t NtfsDirView::UnitsInBlock(const EditorBlock& b) { return int32_t(EntriesOf(this, b).size()) + 1; }

int32_t NtfsDirView::TitleText(char16_t* buffer, int32_t capacity) {
  if (capacity <= 0) return 0;
  ArgRecord none;
  return FormatWide(buffer, "NTFS Directory", none, capacity - 1);
}

void NtfsDirView::DrawRow(const EditorBlock& b, int32_t row, uint8_t, uint8_t attr, Cell* cells, int32_t width) {
  TextLine line;
  if (row == 0) {
    HeaderLine(this, b, line);
  } else {
    const std::vector<NtfsEntrySpan> entries = EntriesOf(this, b);
    if (size_t(row - 1) < entries.size()) NtfsIndexEntryLine(line, NodeOf(b), entries[size_t(row - 1)]);
  }
  EditorViewDrawTextLine(cells, line, NtfsRowAttr(this, b, row, attr), width);
}

uint32_t NtfsDirView::StatusHint() {
  if (cursorRow == 0) return currentBlock.number == 0 ? kHintUpperDirectory : 0;
  if (!entryValid) return 0;
  return (NtfsLe32(entryCopy, kEntryAttributesAt) & kDirectoryBit) ? kHintGotoDirectory : kHintOpenFile;
}

}  // namespace zova
