#pragma once
// The sector list: for every selected file the device positions of its
// data, one run a line ("first count", in sectors or bytes), under a
// comment line with its path; a list the sector-range loader reads back.
#include "recovery/recovery_run.h"

namespace zova {

// Asks for the list's file and options, creates the file and puts the run
// in list mode; false when the user cancelled.
bool SectorListExport(RecoveryRun& run);
// The lines of the current item's open stream; false when it has no data
// open. A line that cannot be written aborts the run.
bool SectorListWriteItem(RecoveryRun& run);
void SectorListPathLine(RecoveryRun& run);

}  // namespace zova
