#pragma once
// The disk editor's FAT views: directory sectors and the FAT12, FAT16 and
// FAT32 tables.

namespace zova {

// Registers the views with the editor (once, at start-up).
void InstallFatEditorUi();

}  // namespace zova
