#pragma once
// The partitions list: one row for the whole device, then the model's
// display rows nested like a tree, drawn with their own colours and marks.
// It never changes the model; activation, the row menu and focus changes go
// to the dialog that owns it.
#include <cstdint>

#include "base/command_ids.h"
#include "partition/model.h"
#include "ui/list_view.h"

namespace zova {

// The row menu a list asks its owner for.
template <>
struct CommandPayload<kCmdPartRowMenu> { using Type = const ListContextRequest; };

class PartDevice;

// Messages to the owner: the row menu at a screen point (info: the
// ListContextRequest, which tells whether it was opened on a row), and the
// activation of a row (info: the row index).

// List options of the per-device window.
constexpr uint16_t kPartListPerDevice = 0x4000;

constexpr int kPartColumns = 7;

class PartitionsListView : public ListView {
 public:
  PartitionsListView(View* owner, const Rect& bounds, bool perDevice);

  void Setup() override;
  void DrawCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& rect) override;
  bool ItemDoubleClicked(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  bool ContextMenu(const ListContextRequest& request) override;

  void SetupColumns();

  PartitionList* list = nullptr;  // not owned
  bool doubleHeader = false;      // an embedded dialog outside advanced mode

 private:
  void DrawRow(Canvas& canvas, int32_t row, const Rect& rect);
  void AddColumns();
};

// The device's display name: its unit line, else the image path.
int PartDeviceDisplayName(PartDevice& device, char16_t* out, int size);

// What the partitions dialog keeps of the focused row (positions in bytes).
struct PartSelection {
  int32_t record = -1;
  int32_t subRow = 0;
  int32_t volume = -1;
  int64_t start = 0;
  int64_t length = 0;
};

// Turns a display row (or none) into the selection; the fields are
// rewritten only when the row names something else. changed and usable
// report what the row gave.
void PartRowSelection(PartDevice& device, const PartitionModel* m, int32_t row, PartSelection& sel, bool& changed,
                      bool& usable);

}  // namespace zova
