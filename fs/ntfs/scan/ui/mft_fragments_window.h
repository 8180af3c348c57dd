#pragma once
// The "MFT Fragments" window: the fragments of an NTFS search or scan with
// their status against one volume candidate; the user checks and unchecks
// them, filters and sorts the list, unmarks overlapping fragments, saves
// and loads MFT-run files, rebuilds the $DATA attribute of $MFT and dumps
// fragments into a virtual RAID. One window for the run, shown modally.
#include <array>
#include <cstdint>

#include "fs/ntfs/scan/ntfs_mft_window.h"
#include "fs/ntfs/scan/ui/mft_fragments_list.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class Cluster;
class StaticText;

constexpr int32_t kMftStatusBoxes = 6;
constexpr int32_t kMftStatusUnits = 96;
constexpr int32_t kMftVolumeTextUnits = 481;

class MftFragmentsWindow : public Dialog {
 public:
  MftFragmentsWindow();

  void OnEvent(UiEvent& event) override;
  void Bind(MftFragmentsWindowData& data);
  void Unbind() override;
  void UpdateStatus();
  void SetBoxes();
  void Command(uint16_t command);

  MftFragmentList* list = nullptr;
  std::array<Cluster*, kMftStatusBoxes> boxes = {};
  Cluster* filter = nullptr;
  StaticText* volumeLine = nullptr;
  StaticText* status = nullptr;
  Button* close = nullptr;
  char16_t volumeText[kMftVolumeTextUnits] = {};
  char16_t statusText[kMftStatusUnits] = {};
  bool loadOnOpen = false;

 private:
  void OpenMenu();
  void BoxChanged(const View* from);
  void FilterToggled();
  bool BoundsDialog();
  bool LoadRuns();
  void SaveRuns();
  void RebuildDataAttr();
  void Dump(uint16_t command);
  void VolumeText();
};

// Shows the window over the data; true when it closed with OK (Close).
bool ShowMftFragmentsWindow(View* owner, MftFragmentsWindowData& data);
// Destroys the window at the end of the run.
void MftFragmentsWindowDone();
// The engines' hook shows this window.
void InstallMftFragmentsUi();

}  // namespace zova
