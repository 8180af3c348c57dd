#include "fs/ntfs/editor/ui/ntfs_view_support.h"

#include <algorithm>
#include <span>

#include "device/device.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/ntfs/ntfs_nav_request.h"

namespace zova {
namespace {

constexpr int32_t kRecordHeadBytes = 42;
// How far back a step looks for the start of the record it lands in.
constexpr int64_t kStepBackBytes = 4096;
constexpr int kColorNotInUse = 10;

std::span<uint8_t> Bytes(const EditorBuffer& buffer, uint32_t length) {
  return buffer ? std::span<uint8_t>(buffer.get(), length) : std::span<uint8_t>{};
}

// The size the update sequence of a record starting at block covers; 0
// where none starts.
uint32_t RecordSizeAt(EditorView* view, ReadOptions flags, int64_t block, uint32_t signature) {
  uint8_t head[kRecordHeadBytes] = {};
  const EditorBlock& current = view->currentBlock;
  if (view->loaded && current.number == block && current.data && current.length >= uint32_t(kRecordHeadBytes))
    std::copy_n(current.data.get(), kRecordHeadBytes, head);
  else
    FileRefReadBlock(*view->dataRef, head, kRecordHeadBytes, block, flags, 0, 0);
  return NtfsRecordUsaSize(head, signature);
}

int32_t SectorBytes(const EditorView* view) {
  return view->dataRef->device ? int32_t(view->dataRef->device->blockSize) : 0;
}

// The sectors a record starting at block spans; 0 where none starts.
int64_t RecordSectorsAt(EditorView* view, int64_t block, uint32_t signature) {
  const int64_t sector = SectorBytes(view);
  const uint32_t size = RecordSizeAt(view, kIoQuiet, block, signature);
  if (size == 0 || sector <= 0) return 0;
  return std::max<int64_t>((size + sector - 1) / sector, 1);
}

}  // namespace

int32_t NtfsRecordBlockLength(EditorView* view, ReadOptions flags, int64_t block, uint32_t signature,
                              int32_t minimum) {
  if (const uint32_t size = RecordSizeAt(view, flags, block, signature)) return int32_t(size);
  return std::max(SectorBytes(view), minimum);
}

int64_t NtfsNextRecordBlock(EditorView* view, int64_t block, uint32_t signature) {
  return block + std::max<int64_t>(RecordSectorsAt(view, block, signature), 1);
}

int64_t NtfsPreviousRecordBlock(EditorView* view, int64_t block, uint32_t signature) {
  const int64_t sector = SectorBytes(view);
  const int64_t reach = sector > 0 ? std::max<int64_t>(kStepBackBytes / sector, 1) : 1;
  for (int64_t d = 1; d <= reach && block - d >= 0; ++d)
    if (const int64_t n = RecordSectorsAt(view, block - d, signature)) return n >= d ? block - d : block - 1;
  return block - 1;
}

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
  r.block = &view->currentBlock.number;
  r.devicePosition = view->OffsetToLba(FileRefBlockOffset(*view->dataRef, 0, view->currentBlock.number));
  r.mode = mode;
  return r;
}

bool NtfsViewFollow(EditorView* view, View* window, NtfsNavRequest& request) {
  if (!view->navReader) return false;
  EditorViewSavePosition(view);
  EditorViewFollowLinkSimple(view, window, ReaderCommand::Of<kCmdNtfsNavigate>(&request));
  return true;
}

}  // namespace zova
