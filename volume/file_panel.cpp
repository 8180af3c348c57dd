/*
 * Keeps a panel's listing cursor bound to the folder it lists; cursorPositioned records success,
 * and the cursor is handed out only while that flag is set.
 */
#include "volume/file_panel.h"

#include "volume/volume_panel.h"

namespace zova {

bool PanelSyncSelection(FilePanel& panel, bool on) {
  if (panel.isTree) return true;
  if (!on) {
    // Node -1 stands for no folder, which releases the cursor.
    if (panel.listingCursor && panel.cursorPositioned) panel.volume->VolumeCursorSeek(*panel.listingCursor, -1, false);
    panel.cursorPositioned = false;
    return true;
  }
  panel.cursorPositioned =
      panel.listingCursor && panel.volume->VolumeCursorSeek(*panel.listingCursor, panel.PanelCurrentItem(), false);
  return panel.cursorPositioned;
}

ListingCursor* PanelRefreshCurrentNode(FilePanel& panel) {
  if (!panel.listingCursor || !panel.cursorPositioned) return nullptr;
  panel.volume->VolumeCursorState(*panel.listingCursor);
  return panel.listingCursor.get();
}

}  // namespace zova
