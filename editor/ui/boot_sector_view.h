#pragma once
// The boot-sector view: one sector as the boot record of a FAT12/FAT16,
// FAT32 or NTFS volume, one labelled value per row, bad values marked.
// Command 5747 cycles through the layouts; Enter asks the shell to open the
// volume whose boot record this is.
#include <cstdint>

#include "base/command_ids.h"
#include "base/command_payload.h"
#include "editor/ui/editor_view.h"

namespace zova {

// What Enter hands the shell.
struct BootOpenRequest {
  FileRef* ref = nullptr;  // the view's position; its editor words carry the mode
  uint32_t spare = 0;
  int64_t devicePosition = 0;  // bytes
  const EditorBlock* block = nullptr;
};
template <>
struct CommandPayload<kCmdOpenVolumeAtBoot> { using Type = const BootOpenRequest; };

class BootSectorView : public EditorView {
 public:
  BootSectorView(FileRef* ref, FileRef* target);

  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  bool EnterOnField(View* window, bool ctrl) override;
  int32_t RowCount(const EditorBlock& block) override;
  int32_t FieldCount(const EditorBlock& block, int32_t row) override;
  bool GetFieldValue(const uint8_t* data, const EditorBlock& block, int32_t row, int32_t field,
                     const EditorField& desc, int32_t* colorIndex, uint8_t* value) override;
  bool GetFieldDesc(int32_t row, const EditorBlock& block, int32_t field, EditorField& out) override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  uint32_t StatusHint() override;
};

BootSectorView* BootSectorViewNew(FileRef* ref, FileRef* target);
// Enter: sends command 13057 for the current block; false when the block
// has no device position.
bool BootSectorViewOpenVolume(BootSectorView* view);
// The mode command 5747 goes to from a mode.
int32_t BootSectorNextMode(int32_t mode);

}  // namespace zova
