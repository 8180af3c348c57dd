// The custom mode's choice of found fragments: in the device scan's FS
// Fragments dialog, or in the MFT Fragments window for a volume the scan's
// results do not hold; the shell installs the dialog.
#include "base/answers.h"
#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

FsFragmentsDialogRunner g_fragmentsDialog = nullptr;

std::unique_ptr<FsFragmentSelection> SelectionOf(NtfsVolume& volume, ScanModule& scan, uint32_t classes) {
  ScanResultLink link;
  if (!scan.ResultLink(volume.scanResultIndex, link)) return nullptr;
  link.enable = 1;
  link.mask = classes;
  std::unique_ptr<FsFragmentSelection> selection = scan.BuildSelection(link, scan.TakesUnmarked());
  if (!selection || selection->ItemCount() == 0) return nullptr;
  return selection;
}

}  // namespace

void SetNtfsFragmentsDialogRunner(FsFragmentsDialogRunner runner) { g_fragmentsDialog = runner; }

// The scan's fragments of the volume's result in the dialog, shown and
// marked by the classes; once the user confirms, the found fragments are
// asked anew: those left marked there, or the checked ones of a table loaded
// there. A volume the scan's results do not hold has its fragments checked
// in the MFT Fragments window instead. Without the dialog the classes alone
// choose.
bool NtfsVolumeQuestionsUi::ChooseFragments(View* view, NtfsVolume& volume, uint32_t classes, bool reset) {
  if (!g_fragmentsDialog) return NtfsVolumeQuestions::ChooseFragments(view, volume, classes, reset);
  ScanModule* scan = volume.device ? ScanResults().FindModule(volume.device, kNtfsScanKind) : nullptr;
  const std::unique_ptr<FsFragmentSelection> selection = scan ? SelectionOf(volume, *scan, classes) : nullptr;
  if (!selection) return NtfsCheckFoundFragments(volume, view, classes);
  if (g_fragmentsDialog(view, *selection) != kAnswerOk) return false;
  selection->SaveMarks();
  return NtfsChooseFoundFragments(volume, classes, true, NtfsFoundPick::kMarked);
}

}  // namespace zova
