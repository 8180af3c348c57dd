#pragma once
// The disk editor's NTFS views: MFT records, index (INDX) records and
// attribute lists.

namespace zova {

// Registers the views with the editor (once, at start-up).
void InstallNtfsEditorUi();

}  // namespace zova
