#pragma once
// The Construct RAID dialog: members from disks, image files and NULL
// members, the type, stripe and parity delay, and loading and saving the
// definition. The working set is the dialog's while it runs.
#include <cstdint>
#include <string>

#include "base/command_ids.h"
#include "device/device.h"
#include "device/raid_set.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace zova {

class Button;
class Cluster;
class ComboBox;
class StaticText;

// Commands of the dialog.

// Asks for a disk to add (the Select Disk dialog of the shell, which the
// shell installs); true with a described device whose handle passes on.
using RaidAddDiskHook = bool (*)(View* owner, bool forWriting, DeviceDescriptor& out);
void SetRaidAddDiskHook(RaidAddDiskHook hook);
// The RAID Calculation dialog on the members of the set and a new parameter
// record, which the shell installs; true when accepted.
using RaidCalcDialogHook = bool (*)(View* owner, RaidSet& set, RaidCalcParams& params);
void SetRaidCalcDialogHook(RaidCalcDialogHook hook);

// The range questions of Partition / Offset / Segment, which the shell
// installs: the sector-range dialog on a member disk (with its partitions
// to pick from) and a size with its unit; allDisks is the "Apply to all
// disks" box. True when confirmed.
struct RaidRangeHooks {
  bool (*selectSectors)(View* owner, DeviceObject& device, int64_t& first, int64_t& number, int32_t& allDisks);
  bool (*chooseSize)(View* owner, int64_t& bytes, uint32_t blockSize, int32_t& allDisks);
};
void SetRaidRangeHooks(const RaidRangeHooks* hooks);

class ConstructRaidDialog;

class RaidDiskList : public ListView {
 public:
  RaidDiskList(View* owner, const Rect& bounds, const RaidSet* set);
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  // A row activated edits its range; the context menu is the dialog's menu.
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;
  bool ContextMenu(const ListContextRequest& request) override;

 private:
  const RaidSet* set_;
};

class ConstructRaidDialog : public Dialog {
 public:
  ConstructRaidDialog();
  ~ConstructRaidDialog() override;

  void OnEvent(UiEvent& event) override;
  // No record is bound, so OK's checks run here.
  bool CommandAllowed(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;

  // A run starts from the preset (copied) or from an empty set; with the
  // calculation allowed an empty set starts on the calculation's item.
  void Start(const RaidSet* preset, bool writeOption, bool calcAllowed = false, bool showPartitions = true);
  // Moves the accepted set out; the dialog is empty afterwards.
  void TakeSet(RaidSet& out);
  void ReleaseSet();

  // What the controls hold, and putting it there.
  RaidType ChosenType() const;
  bool AutoChosen() const;
  bool ApplyChoice(int32_t delay);
  bool CalculationAllowedToEnd();
  int64_t StripeBytes() const;
  int32_t Delay() const;
  void ShowSet();
  // Which controls the chosen type shows.
  void UpdateControls();
  // The status line and the size; rebuild: the rotation follows the type.
  void StatusUpdate(bool rebuild);

  void AddDisk();
  void AddImage();
  void AddNull();
  void CreateImage();
  void Segment();
  void Menu();
  void Remove();
  void Move(int32_t step);
  void Load();
  void Save();
  void Striping();
  // After a member was added at index.
  void Added(int32_t index);

  RaidSet set;
  bool writeOption = false;
  bool calculationAllowed = false;
  bool showPartitionsChoice = true;
  ComboBox* typeBox = nullptr;
  StaticText* stripeLabel = nullptr;
  ComboBox* stripeBox = nullptr;
  StaticText* delayLabel = nullptr;
  ComboBox* delayBox = nullptr;
  RaidDiskList* disks = nullptr;
  StaticText* status = nullptr;
  Cluster* readAhead = nullptr;
  Cluster* hexEditor = nullptr;
  Button* stripingButton = nullptr;
  char16_t statusText[512] = {};

 private:
  void Controls();
  std::string typeTexts_;
};

// Runs the dialog on the owner: true with the set moved into out. With the
// calculation allowed, showPartitions (in and out) is the opposite of the
// "Hex Editor" box.
bool RaidDialogRun(View* owner, RaidSet& out, const RaidSet* preset, bool writeOption, bool calcAllowed = false,
                   bool* showPartitions = nullptr);
void RaidDialogFree();
// The kept dialog, for tests; null before the first run.
ConstructRaidDialog* RaidDialogInstance();

}  // namespace zova
