#pragma once
// The "Sector List" dialog: the list's file, its options and units, and
// the sector ranges the list keeps to, edited by the range dialog that the
// program installs.
#include <string>

#include "base/sector_range_set.h"

namespace zova {

class View;
struct SectorListOptions;

using SectorRangesEditor = bool (*)(View* owner, SectorRangeSet& set);
// Without an editor "Sector ranges..." is not offered.
void SetSectorRangesEditor(SectorRangesEditor editor);

// True on OK with the path and options written; Cancel frees the loaded
// ranges.
bool SectorListDialogRun(std::u16string& path, SectorListOptions& options);

}  // namespace zova
