// The custom mode's choice of found fragments in the device scan's FS
// Fragments dialog, which the shell installs.
#include "base/answers.h"
#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

FsFragmentsDialogRunner g_fragmentsDialog = nullptr;

}  // namespace

void SetNtfsFragmentsDialogRunner(FsFragmentsDialogRunner runner) { g_fragmentsDialog = runner; }

// The scan's fragments of the volume's result in the dialog, shown and
// marked by the classes; once the user confirms, the found fragments are
// asked anew: those left marked there, or the checked ones of a table loaded
// there. Without the dialog or a result the classes alone choose.
bool NtfsVolumeQuestionsUi::ChooseFragments(void* owner, NtfsVolume& volume, uint32_t classes, bool reset) {
  ScanModule* scan = volume.device ? ScanResults().FindModule(volume.device, kNtfsScanKind) : nullptr;
  ScanResultLink link;
  if (!g_fragmentsDialog || !scan || !scan->ResultLink(volume.scanResultIndex, link))
    return NtfsVolumeQuestions::ChooseFragments(owner, volume, classes, reset);
  link.enable = 1;
  link.mask = classes;
  const std::unique_ptr<FsFragmentSelection> selection = scan->BuildSelection(link, scan->TakesUnmarked());
  if (!selection || selection->ItemCount() == 0)
    return NtfsVolumeQuestions::ChooseFragments(owner, volume, classes, reset);
  if (g_fragmentsDialog(static_cast<View*>(owner), *selection) != kAnswerOk) return false;
  selection->SaveMarks();
  return NtfsChooseFoundFragments(volume, classes, true, true);
}

}  // namespace zova
