/*
 * Helps views of NTFS records to size a block, apply its fixups, colour its rows and follow links.
 * The caller's signature selects the kind of record: the block length comes from the record's
 * head, and the fixups are then applied to the loaded bytes. Navigation starts from a request
 * built on the view's current block.
 */
#include "editor/ui/ntfs_view_support.h"

#include <algorithm>
#include <span>

#include "device/device.h"
#include "fs/ntfs/ntfs_fixup.h"

namespace zova {
namespace {

constexpr int32_t kRecordHeadBytes = 42;
constexpr int kColorNotInUse = 10;

std::span<uint8_t> Bytes(const EditorBuffer& buffer, uint32_t length) {
  return buffer ? std::span<uint8_t>(buffer.get(), length) : std::span<uint8_t>{};
}

}  // namespace

int32_t NtfsRecordBlockLength(EditorView* view, ReadOptions flags, int64_t block, uint32_t signature,
                              int32_t minimum) {
  uint8_t head[kRecordHeadBytes] = {};
  const EditorBlock& current = view->currentBlock;
  // The loaded block saves a read, but only if it is the same block and long enough for the copy.
  if (view->loaded && current.number == block && current.data && current.length >= uint32_t(kRecordHeadBytes))
    std::copy_n(current.data.get(), kRecordHeadBytes, head);
  else
    FileRefReadBlock(*view->dataRef, head, kRecordHeadBytes, block, flags, 0, 0);
  if (const uint32_t size = NtfsRecordUsaSize(head, signature)) return int32_t(size);
  const int32_t sector = view->dataRef->device ? int32_t(view->dataRef->device->blockSize) : 0;
  // Without a usable head the larger value wins: sector 512 and minimum 1024 give 1024, sector
  // 4096 gives 4096. With no device the minimum stands.
  return std::max(sector, minimum);
}

// Each copy is sized from its own head, as pending changes may make them differ. The result and
// the status follow data alone, and an earlier read error is kept.
bool NtfsBlockFixups(EditorBlock& block, uint32_t signature) {
  const std::span<uint8_t> data = Bytes(block.data, block.length);
  const std::span<uint8_t> onDisk = Bytes(block.onDisk, block.length);
  if (!onDisk.empty()) NtfsApplyFixups(onDisk, signature, NtfsRecordUsaSize(onDisk, signature));
  const bool applied = !data.empty() && NtfsApplyFixups(data, signature, NtfsRecordUsaSize(data, signature));
  if (!applied && block.status == 0 && block.inObject) block.status = int32_t(kFsDamaged);
  return applied;
}

uint8_t NtfsRowAttr(EditorView* view, const EditorBlock& block, int32_t row, uint8_t attr) {
  if (block.status == 0 && !block.inObject) attr = EditorForegroundOf(view, attr, kColorNotInUse);
  return EditorViewRowSelectionAttr(view, block, row, attr);
}

NtfsNavRequest NtfsRequestForBlock(EditorView* view, NtfsNavMode mode) {
  NtfsNavRequest r;
  r.file = view->dataRef;
  // This points into the view, so the request must not outlive it; devicePosition is a value fixed
  // now.
  r.block = &view->currentBlock.number;
  r.devicePosition = view->OffsetToLba(FileRefBlockOffset(*view->dataRef, 0, view->currentBlock.number));
  r.mode = mode;
  return r;
}

bool NtfsViewFollow(EditorView* view, View* window, NtfsNavRequest& request) {
  if (!view->navReader) return false;
  EditorViewSavePosition(view);
  EditorViewFollowLinkSimple(view, window, int16_t(kCmdNtfsNavigate), &request);
  return true;
}

}  // namespace zova
