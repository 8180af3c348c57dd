#pragma once
// A size that runs past a file's data by more than its whole volume is
// almost always a damaged record: the user is asked once per run whether
// such files are written at their full size or only as far as their data.
#include <cstdint>

#include "recovery/recovery_run.h"
#include "volume/file_ref.h"

namespace zova {

// The bytes of the open file its runs describe (holes the runs list
// included, holes past the last run not).
int64_t RecoverMappedBytes(const FileRef& ref);

// Cuts RecoveryRun.copySize to the mapped data when it lies further past
// it than the volume's size and the user (or, with no one to ask, the
// default) does not want the full size; asks at most once per run.
void RecoverBoundOversize(RecoveryRun& run);

}  // namespace zova
