#pragma once
// The MFT tools as the user runs them, from the MFT Fragments window or the
// FS Fragments dialog: where the output goes, the questions on the way, and
// what failed.
#include <cstdint>

#include "fs/ntfs/scan/ntfs_mft_window.h"

namespace zova {

constexpr int32_t kMftRunsPathUnits = 260;

// The path the MFT-run dialogs start from, kept for the run.
char16_t* MftRunsPath();
// "Could not ..." with the path.
void MftFileMessage(View* owner, uint16_t message, const char16_t* path);

// Asks for an mftruns.ini and saves the checked fragments' runs for the
// candidate there.
void MftToolSaveRuns(View* owner, DeviceObject* device, const MftFragTable& table, const NtfsVolCandidate& candidate);
// Rebuilds the $DATA attribute of $MFT from the listed fragments, tells of
// the gaps, and asks where dataattr.dat goes.
void MftToolRebuildDataAttr(View* owner, const NtfsVolCandidate& candidate, const MftFragTable& table,
                            const FragIndexList& list);
// Dumps the listed fragments to a virtual RAID; says what failed or was
// left out.
void MftToolDump(View* owner, DeviceObject* device, const MftFragTable& table, const FragIndexList& list, bool pseudo,
                 bool byNumbers);
// The engines' tool hook.
void RunMftToolUi(View* owner, const MftToolRequest& request);

}  // namespace zova
