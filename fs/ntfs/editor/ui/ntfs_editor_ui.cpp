#include "fs/ntfs/editor/ui/ntfs_editor_ui.h"

#include "editor/ui/editor_window.h"
#include "editor/view_modes.h"
#include "fs/ntfs/editor/ui/mft_record_view.h"
#include "fs/ntfs/editor/ui/ntfs_dir_view.h"
#include "fs/ntfs/editor/ui/ntfs_list_view.h"

namespace zova {

void InstallNtfsEditorUi() {
  RegisterStructureView(kViewModeMftRecord, [](FileRef* ref, FileRef* target) -> EditorView* {
    return MftRecordViewNew(ref, target);
  });
  RegisterStructureView(kViewModeNtfsDir, [](FileRef* ref, FileRef* target) -> EditorView* {
    return NtfsDirViewNew(ref, target);
  });
  RegisterStructureView(kViewModeNtfsList, [](FileRef* ref, FileRef* target) -> EditorView* {
    return NtfsListViewNew(ref, target);
  });
}

}  // namespace zova
