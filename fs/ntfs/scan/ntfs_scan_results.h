#pragma once
// The NTFS scanner's result rows: each found volume becomes one row, on the
// main, additional or rest page by how well its references, its start and
// its records are confirmed. The ratings of a volume of the search itself
// come from an evaluation of the references between its MFT fragments; a
// volume of the volume calculation brings its own from the analysis.
#include <cstdint>

namespace zova {

class NtfsScanModule;
struct FsFragmentVolumeStats;
struct NtfsScanState;
struct NtfsVolCandidate;

// The page of a volume's row (0 main, 1 additional, 2 rest); -1 keeps the
// row's page (a volume of the calculation rewritten without its summary).
int32_t NtfsVolumePage(const NtfsScanState& state, const NtfsVolCandidate& volume, const FsFragmentVolumeStats* summary,
                       bool restartRunning);
// Writes the row of volume n; summary, when given, is the calculation's.
void NtfsPublishVolume(NtfsScanModule& module, int32_t n, const FsFragmentVolumeStats* summary);
// Rates volume n from its fragments' references; true when it changed.
bool NtfsEvaluateVolume(NtfsScanState& state, int32_t n);
// Refreshes the search's volumes and evaluates those not yet evaluated:
// all with complete, else one per call.
void NtfsEvaluateVolumes(NtfsScanModule& module, bool complete);

}  // namespace zova
