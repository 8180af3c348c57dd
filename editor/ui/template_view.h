#pragma once
// The template view (view mode 20): each block of the object is one record
// laid out by a user template instead of a hex dump. The view keeps its own
// copy of the template, so that reloading the template files does not
// disturb it; rows come from running the template's display section, with
// the state of every row kept so that a row is reached without a run from
// the start. Toggles open and close parts of a record; links open other
// objects or move the cursor. Without a template it behaves as its base.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/command_ids.h"
#include "editor/template_links.h"
#include "editor/template_program.h"
#include "editor/template_rows.h"
#include "editor/ui/editor_view.h"
#include "volume/editor_link.h"

namespace zova {

constexpr int32_t kTemplateTogglesMax = 2047;

class TemplateView : public EditorView, public TemplateRunHost {
 public:
  TemplateView(FileRef* ref, FileRef* target);

  std::vector<uint8_t> SaveState() override;
  void RestoreState(const std::vector<uint8_t>& state, uint32_t length) override;
  int64_t OffsetToLba(int64_t offset) override;
  int32_t BlockLength(ReadOptions flags, int64_t block) override;
  int32_t ReadBlock(EditorBlock& block, ReadOptions flags, int32_t readOffset) override;
  void BeforeWriteBack() override;
  bool EnterOnField(View* window, bool ctrl) override;
  bool ToggleField(int32_t row, int32_t* rowOut) override;
  void SettingsChanged() override;
  void BlockLoaded(bool edited) override;
  void PlaceCursor() override;
  bool BlocksArePages() override;
  int32_t RowCount(const EditorBlock& block) override;
  int32_t FieldCount(const EditorBlock& block, int32_t row) override;
  bool GetFieldDesc(int32_t row, const EditorBlock& block, int32_t field, EditorField& out) override;
  const void* ColumnHeader(bool* wide) override;
  int32_t HeaderRows() override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  uint32_t StatusHint() override;

  // The run's questions about the record being laid out.
  bool ToggleOpen(int64_t identity) override;
  int64_t RecordDeviceOffset() override;
  int64_t RecordObjectOffset() override;
  int64_t VolumeDataOffset() override;
  bool SetFieldValue(const EditorField& field, const uint8_t* value) override;
  using EditorView::SetFieldValue;

  bool HasTemplate() const { return tmpl != nullptr; }
  TemplateRunInput InputFor(const EditorBlock& block);
  const TemplateRows& RowsFor(const EditorBlock& block);
  void DropRows();

  int32_t templateOffset = 0;
  const TemplateRecord* tmpl = nullptr;  // the own copy below, or none
  std::unique_ptr<TemplateRecord> own;
  int64_t toggleBlock = -1;
  std::vector<int64_t> openToggles;
  TemplateLink link;
  int32_t linkTemplate = -1;
  bool linkSameTemplate = true;

 private:
  struct CachedRows {
    int64_t number = -1;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    TemplateRows rows;
  };
  std::vector<CachedRows> rowCache_;
  EditorBlock* running_ = nullptr;  // the block a run lays out
  struct CachedItems {
    const uint8_t* data = nullptr;
    int32_t row = -1;
    std::vector<EditorField> items;
  } items_;
  const std::vector<EditorField>& ItemsFor(const EditorBlock& block, int32_t row);
  friend void TemplateViewRunSection(TemplateView* view, EditorBlock& block, int section);
};

TemplateView* TemplateViewNew(FileRef* ref, FileRef* target);
// Uses the loaded template of index (none when it has no program) with its
// own copy, placed offset bytes into each block when the template has "o".
void TemplateViewSetTemplate(TemplateView* view, int32_t index, int32_t offset);
// Runs LOAD or FLUSH over the block.
void TemplateViewRunSection(TemplateView* view, EditorBlock& block, int section);
// Enter on the cursor row: carries out its link.
bool TemplateViewFollowLink(TemplateView* view, View* window, bool ctrl);

}  // namespace zova
