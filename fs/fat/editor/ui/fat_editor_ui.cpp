/*
 * Tells the editor which factory builds the view for the FAT directory mode and for the FAT table
 * modes.
 */
#include "fs/fat/editor/ui/fat_editor_ui.h"

#include "editor/ui/editor_window.h"
#include "editor/view_modes.h"
#include "fs/fat/editor/ui/fat_dir_view.h"
#include "fs/fat/editor/ui/fat_table_view.h"

namespace zova {

void InstallFatEditorUi() {
  RegisterStructureView(kViewModeFatDir, [](FileRef* ref, FileRef* target) -> EditorView* {
    return FatDirViewNew(ref, target);
  });
  // One factory serves the whole run of consecutive table modes, because the view derives its
  // entry width from viewMode.
  for (int32_t mode = kViewModeFatTableFirst; mode <= kViewModeFat32Table; ++mode)
    RegisterStructureView(mode, [](FileRef* ref, FileRef* target) -> EditorView* {
      return FatTableViewNew(ref, target);
    });
}

}  // namespace zova
