/*
 * Shows a boot sector as rows of fields whose layout depends on viewMode. Row counts, field
 * descriptions and validity checks come from the boot field functions, while reading ordinary
 * values is left to EditorView. The layout command steps viewMode and refreshes the view, and
 * entering a field asks the application to open the volume at this sector.
 */
#include "editor/ui/boot_sector_view.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "device/device.h"
#include "editor/boot_fields.h"
#include "editor/editor_state.h"
#include "ui/app_commands.h"
#include "ui/events.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int kColorInvalid = 8;
constexpr uint32_t kHintOpenVolume = 1847;
constexpr uint32_t kHintFlags = 0x4000000;
constexpr uint32_t kBytesPerSectorAt = 0x0B;
constexpr uint32_t kSectorsPerClusterAt = 0x0D;
constexpr int32_t kRawValueBytes = 8;

// Reads little-endian by starting at the top byte: 00 02 gives 0x200. At most eight bytes count,
// and a size of 0 gives 0.
uint64_t LoadValue(const uint8_t* value, int32_t size) {
  uint64_t v = 0;
  for (int32_t i = std::min(size, kRawValueBytes) - 1; i >= 0; --i) v = (v << 8) | value[i];
  return v;
}

bool InBlock(const EditorBlock& b, uint32_t offset, uint32_t size) { return offset + size <= b.length; }

// The byte count beside an NTFS record size, from the raw values of the
// sector; 0 when a value lies past the block.
uint32_t RecordBytesOf(const uint8_t* data, const EditorBlock& b, uint32_t offset) {
  // All three values must lie in the block, since the record size is worked out from the sector
  // and cluster sizes too.
  if (!data || !InBlock(b, offset, 4) || !InBlock(b, kBytesPerSectorAt, 2) || !InBlock(b, kSectorsPerClusterAt, 1))
    return 0;
  return BootRecordBytes(LoadLe32(data + offset), LoadLe16(data + kBytesPerSectorAt), data[kSectorsPerClusterAt]);
}

}  // namespace

BootSectorView::BootSectorView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, 0) {
  recordView = true;
  continuous = false;
}

BootSectorView* BootSectorViewNew(FileRef* ref, FileRef* target) { return new BootSectorView(ref, target); }

int32_t BootSectorNextMode(int32_t mode) {
  // The last mode and any value out of range lead back to the first one.
  return (mode < kBootModeFat || mode >= kBootModeNtfsCopy) ? kBootModeFat : mode + 1;
}

intptr_t BootSectorView::HandleCommand(uint16_t command, uintptr_t info) {
  if (command != kCmdBootLayout) return EditorView::HandleCommand(command, info);
  // Changed before the refresh, because row and field counts are looked up by viewMode.
  viewMode = BootSectorNextMode(viewMode);
  EditorViewRefreshAtCursor(this, false);
  EditorViewSavePosition(this);
  ViewNotifyOwner(this, kNoteViewChanged);
  ViewRedraw(this);
  return 1;
}

bool BootSectorView::EnterOnField(View*, bool) { return BootSectorViewOpenVolume(this); }

bool BootSectorViewOpenVolume(BootSectorView* view) {
  EditorViewSavePosition(view);
  const int64_t at = view->OffsetToLba(FileRefBlockOffset(*view->dataRef, 0, view->currentBlock.number));
  // -1 means the block's offset has no sector address, so no request is sent.
  if (at == -1) return false;
  // The request lives on the stack and points at the view's current block, so it is valid only
  // during the call.
  BootOpenRequest request{view->positionRef, 0, at, &view->currentBlock};
  AppSendCommand<kCmdOpenVolumeAtBoot>(&request);
  return true;
}

int32_t BootSectorView::RowCount(const EditorBlock&) { return BootRowCount(viewMode); }

int32_t BootSectorView::FieldCount(const EditorBlock&, int32_t row) { return BootFieldCount(viewMode, row); }

bool BootSectorView::GetFieldDesc(int32_t row, const EditorBlock&, int32_t field, EditorField& out) {
  return BootSectorViewGetField(viewMode, row, field, out);
}

bool BootSectorView::GetFieldValue(const uint8_t* data, const EditorBlock& b, int32_t row, int32_t field,
                                   const EditorField& desc, int32_t* colorIndex, uint8_t* value) {
  // These items have no bytes of their own: desc.offset names the raw record size, from which the
  // count is computed. All eight bytes of value are cleared before the low four are set, so the
  // buffer must hold eight.
  if (BootItemIsRecordBytes(viewMode, row, field)) {
    std::memset(value, 0, kRawValueBytes);
    StoreLe32(value, RecordBytesOf(data, b, uint32_t(desc.offset)));
    return true;
  }
  // Text items succeed with value left untouched.
  if (EditorFieldIsText(desc)) return true;
  if (!EditorView::GetFieldValue(data, b, row, field, desc, colorIndex, value)) return false;
  // Without colorIndex the caller gets the value alone and the validity check is skipped.
  if (!colorIndex) return true;
  const uint32_t sectorSize = dataRef->device ? dataRef->device->geometry.bytesPerSector : 0;
  // An invalid value is still shown; only its color changes. Without a device the check gets a
  // sector size of 0.
  if (!BootValueValid(viewMode, row, field, LoadValue(value, desc.size), sectorSize)) *colorIndex = kColorInvalid;
  return true;
}

int32_t BootSectorView::TitleText(char16_t* buffer, int32_t capacity) {
  if (capacity <= 0) return 0;
  const char* title = "Boot";
  switch (viewMode) {
    case kBootModeFat: title = "FAT Boot"; break;
    case kBootModeFat32: title = "FAT32 Boot"; break;
    case kBootModeFat32Copy: title = "FAT32 Boot (Copy)"; break;
    case kBootModeNtfs: title = "NTFS Boot"; break;
    case kBootModeNtfsCopy: title = "NTFS Boot (Copy)"; break;
    default: break;
  }
  ArgRecord none;
  return FormatWide(buffer, title, none, capacity - 1);
}

uint32_t BootSectorView::StatusHint() {
  // A mode outside the known layouts gives no hint.
  return (viewMode >= kBootModeFat && viewMode <= kBootModeNtfsCopy) ? kHintOpenVolume | kHintFlags : 0;
}

}  // namespace zova
