#pragma once
// The "FS Fragments" dialog: the rows of an FsFragmentSelection in a list;
// the user chooses which classes of fragments are shown and marked, marks
// rows by hand, by class or by bounds, sorts by a column, and hands the
// result back to the selection. One dialog exists per scanner, kept as the
// scanner's attached view.
#include <array>
#include <cstdint>

#include "scan/fs_fragment_selection.h"
#include "scan/ui/fs_fragments_list.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class Cluster;
class StaticText;

constexpr int32_t kFsFragmentsStatusUnits = 96;

class FsFragmentsDialog : public Dialog {
 public:
  explicit FsFragmentsDialog(ScanModuleBase* scanner);

  void OnEvent(UiEvent& event) override;
  void EndModal(uint16_t command) override;

  // Copies the selection in and shows its rows (rebuilt with the flag).
  void Bind(ScanFragmentSelection& selection);
  void SetBoxes();
  void UpdateStatus();

  ScanModuleBase* scanner;
  FsFragmentList* list = nullptr;
  StaticText* status = nullptr;
  char16_t statusText[kFsFragmentsStatusUnits] = {};
  std::array<Cluster*, kFsClassBoxes> boxes = {};
  uint32_t classless = 0;  // bit b: box b names no class of the scanner
  Cluster* filter = nullptr;
  Button* close = nullptr;
  ScanFragmentSelection* bound = nullptr;
  int32_t savedSort = kFsColumnNone;
  bool rebuildOnBind = false;

 private:
  void Command(uint16_t command);
  void BoxChanged(const View* from);
  void FilterToggled();
  void OpenMenu();
  void Rebuild(bool reset, uint32_t unmark = 0);
};

// The bounds dialog on the criteria (title and check box text: the message
// id); lengths, sectors (of the state's sector size), numbers and the
// cluster size. True on OK, the check box's value in checked; anything else
// leaves the criteria as they were.
bool FsFragmentFilterDialog(View* owner, FsFragmentCriteria& criteria, uint16_t title, uint32_t sectorBytes,
                            bool& checked, bool boxFixed);

// Runs the scanner's dialog on the selection; the ending command, 2 for an
// empty selection. Unless it ends with OK the criteria come back (with
// rebuildOnBind) and the marks (with keepMarks).
int32_t ShowFsFragmentsDialog(View* owner, ScanFragmentSelection& selection, bool rebuildOnBind, bool keepMarks);
// The dialog on a volume's selection (the volume's "Volume FS Fragments..."),
// keeping the marks unless confirmed; 2 for a selection of another kind.
// "Load..." hands over to the scanner, and its choice answers OK.
int32_t ShowVolumeFragmentsDialog(View* owner, FsFragmentSelection& selection);
// A temporary selection from a scan result's link, shown and freed.
void ShowFsFragmentsForLink(View* owner, const FsFragmentLink& link);

}  // namespace zova
