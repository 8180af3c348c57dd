#pragma once
// The start of a calculation pass of a file-system scanner: the table's
// snapshots and items are prepared and the FS-fragment params filled.
#include <cstdint>

#include "scan/fs_fragment_analysis.h"

namespace zova {

class ScanModuleBase;
struct ScanTable;

// With snapshot each group's three totals are copied and the largest group
// vote noted; the items grow to itemCount; without assignment (or without
// candidates) no candidate is snapshot, else the seen bit of every member
// is cleared. False when memory ran out (the table as far as it got).
bool ScanTableCalcReset(ScanTable& table, int32_t itemCount, bool noAssignment, bool snapshot);

// Prepares a pass of the given mode (0-4) and options over the table.
// capFlag: the member floor follows the largest group vote.
bool ScanCalcPassStart(ScanModuleBase& module, ScanTable& table, int32_t itemCount, uint32_t options, int32_t mode,
                       FsFragmentAnalysisParams& params, bool capFlag);

}  // namespace zova
