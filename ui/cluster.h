#pragma once
// The cluster: a column of check boxes or radio buttons bound to one 32-bit
// value of a dialog's data record (a bit mask, or the chosen index).
#include <cstdint>

#include "base/msgtext.h"
#include "ui/view.h"

namespace zova {

// ClusterInit flags.
constexpr uint32_t kClusterCheckBoxes = 0x01;
constexpr uint32_t kClusterThreeState = 0x03;  // check boxes with a second mask
constexpr uint32_t kClusterPairedTexts = 0x04;
constexpr uint32_t kClusterWide = 0x10;
constexpr uint32_t kClusterCompact = 0x80;

constexpr int32_t kClusterMaxItems = 32;

// One entry of a cluster's optional command table.
constexpr uint32_t kClusterCommandItem = 0x01;
struct ClusterCommand {
  uint32_t flags = 0;
  uint32_t command = 0;
  const char* marks = nullptr;  // null: the cluster's template
};

struct ClusterTextOverride {
  TextArg text = 0;
  bool wide = false;
};

class Cluster : public Control {
 public:
  // texts: a text list; countArg the item count, or 0 for the list's own.
  Cluster(const Rect& bounds, uint32_t flags, TextArg texts, int32_t countArg);

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  void OnEnableChange(bool enabled) override;
  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;

  // 0, 1 or 2.
  virtual int ItemState(int32_t item);
  virtual void FocusItem(const UiEvent& event, int32_t item);
  virtual void ChooseItem(int32_t item);

  // A row of commands with no data.
  bool IsCommandCluster() const;
  bool ItemEnabled(int32_t item) const;
  // One bit per row; a cluster one row high has one per item.
  uint32_t RowsMask() const;

  bool checkBoxes = false;
  bool compact = false;
  bool threeState = false;
  bool pairedTexts = false;
  uint32_t enabledMask = 0;
  int32_t focusedItem = 0;
  TextArg texts = 0;
  int32_t itemCount = 0;
  uint32_t value = 0;
  uint32_t secondMask = 0;
  const char* marks = nullptr;
  int32_t marksWidth = 4;
  int markGlyph = 2;  // index into the mark glyphs
  bool textsWide = false;
  const ClusterCommand* commandTable = nullptr;  // itemCount entries, not owned
  ClusterTextOverride overrides[kClusterMaxItems];
  int32_t lastToggled = -1;
  bool numbered = false;
  int32_t firstNumber = 0;

 private:
  int32_t NextEnabled(int32_t from, int step) const;
  bool MoveKey(const UiEvent& event);
  bool HotKey(const UiEvent& event);
  void TrackMouse(const UiEvent& down);
  int32_t TextColumn() const;
  void DrawItem(Canvas& canvas, int32_t item, int32_t y, int32_t numberColumn);
};

uint32_t ClusterGetValue(const Cluster* cluster);
bool ClusterSetValue(Cluster* cluster, uint32_t value);
void ClusterSetEnabledItems(Cluster* cluster, uint32_t mask);
void ClusterSetNumbering(Cluster* cluster, int32_t firstNumber);
// The override text, or the item's text from the list; *wide tells its form.
const void* ClusterItemText(Cluster* cluster, int32_t item, bool* wide);

}  // namespace zova
