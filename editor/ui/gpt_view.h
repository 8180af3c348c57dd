#pragma once
// The partition-table view: an MBR or EBR sector with its four entries, a
// GPT header and GPT entries as labelled fields, each block in the layout
// its content calls for. Bad values are marked; the grey "+" key stores the
// computed CRC of a GPT header; Enter follows a structure's link by asking
// the shell to open the target sectors (command 13059).
#include <cstdint>

#include "editor/gpt_layout.h"
#include "editor/ui/editor_view.h"

namespace zova {

constexpr int32_t kGptModeDisk = 5;
constexpr int32_t kGptModeCopy = 6;
constexpr int32_t kGptModeMbr = 7;

class GptView : public EditorView {
 public:
  GptView(FileRef* ref, FileRef* target);

  void OnEvent(UiEvent& event) override;
  bool EnterOnField(View* window, bool ctrl) override;
  void BlockLoaded(bool edited) override;
  bool IsRowSelectable(int32_t row) override;
  bool BlocksArePages() override;
  int32_t RowCount(const EditorBlock& block) override;
  int32_t FieldCount(const EditorBlock& block, int32_t row) override;
  bool GetFieldValue(const uint8_t* data, const EditorBlock& block, int32_t row, int32_t field,
                     const EditorField& desc, int32_t* colorIndex, uint8_t* value) override;
  bool SetFieldValue(uint8_t* data, int32_t length, int64_t block, const EditorField& desc,
                     const uint8_t* value) override;
  bool GetFieldDesc(int32_t row, const EditorBlock& block, int32_t field, EditorField& out) override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  void DrawRow(const EditorBlock& block, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
               int32_t width) override;
  uint32_t StatusHint() override;

  // The layout a block is shown in.
  GptLayoutKind LayoutOf(const EditorBlock& block);

  uint32_t entriesCrc = 0;  // of the array the current block's header describes
};

GptView* GptViewNew(FileRef* ref, FileRef* target);
bool GptIsHeaderBlock(GptView* view, const uint8_t* data, uint32_t length, int64_t block);
bool GptIsEntriesBlock(GptView* view, const uint8_t* data, uint32_t length, int64_t block);
void GptViewComputeEntriesCrc(GptView* view);
// Enter: true when a link was followed.
bool GptViewFollow(GptView* view, View* window);

}  // namespace zova
