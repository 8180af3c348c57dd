/*
 * Carries out the editor's commands for a navigator: it opens the device's sectors in the editor
 * file, passes record jumps to the virtual GotoRecord, and hands other commands to the owning
 * volume if a handler is set.
 */
#include "volume/navigator.h"

#include "device/device.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"

namespace zova {
namespace {

int32_t WriteEmpty(char16_t* buffer, int32_t capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

}  // namespace

void FsNavigator::OpenRecordArea() {
  const FsReader& r = NavigatedReader();
  if (!editorFile || !r.device) return;
  FileRefInitSectors(*editorFile, r.device, nullptr, r.deviceSectorSize);
  editorFile->viewMode = EditorDefaultViewMode();
}

void FsNavigator::FsReaderCommand(View* target, const ReaderCommand& command) {
  if (command.id() == kReaderCmdOpenAtPosition) {
    OpenRecordArea();
    // The null check is repeated because OpenRecordArea returns quietly without an editor file.
    if (editorFile && command.Carries<kReaderCmdOpenAtPosition>())
      editorFile->editorPosition = command.Payload<kReaderCmdOpenAtPosition>();
    return;
  }
  if (command.id() == kReaderCmdGotoRecord) {
    GotoRecord(command.Payload<kReaderCmdGotoRecord>());
    return;
  }
  if (volume && volumeCommand) volumeCommand(target, command);
}

int32_t FsNavigator::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t, int64_t) {
  return WriteEmpty(buffer, capacity);
}

int32_t FsNavigatorRecordAtLba(FsNavigator& navigator, char16_t* buffer, int32_t capacity, int64_t value,
                               int64_t position) {
  const ByteSpan extent = navigator.NavigatedReader().FsReaderGetVolumeExtent(true);
  // Subtracting before comparing avoids overflow in start + size. With start 100 and size 50,
  // position 149 is inside and 150 is not.
  if (position < extent.start || position - extent.start >= extent.size) return WriteEmpty(buffer, capacity);
  return navigator.DescribeRecordAt(buffer, capacity, value, position);
}

}  // namespace zova
