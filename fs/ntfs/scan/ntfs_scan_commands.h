#pragma once
// The NTFS scanner's commands: the MFT Fragments window over the scan, and
// the MFT tools of the FS Fragments dialog. The dialog marks the items of
// the structure table; the tools read the marks of the MFT fragments, so
// the two are copied into each other around every tool.
#include <cstdint>

#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "scan/fs_fragment_selection.h"

namespace zova {

// The flags reduced to the class bits of the FS fragments.
uint32_t FragSelFlagsMask(uint32_t flags);
// The MFT fragment list's sort code for a column of the FS Fragments list;
// -1 for none.
int32_t NtfsSortCodeOfColumn(int32_t column);

// rows: the items of the structure table that stand for fragments 0 to
// rows - 1 (the pseudo fragments' items follow them); a fragment found since
// the table was filled has none.
//
// The fragments' marks from the structure table's rows, and with criteria
// the list's sort and filter into the table's view; true when a mark
// changed.
bool NtfsScanSyncMarks(MftFragTable& table, const ScanTable& structures, int32_t rows,
                       const FsFragmentCriteria* criteria);
// The fragments' marks into the structure table's rows; its marked count
// follows.
void NtfsScanStoreMarks(const MftFragTable& table, ScanTable& structures, int32_t rows);
// The marks synchronised, then the MFT fragments that the selection's rows
// show marked, in row order, each once.
FragIndexList NtfsMarkedFragmentList(MftFragTable& table, const ScanFragmentSelection& selection, int32_t rows);
// The volume of the selection's analysis candidate: its FILE and CLUS, an
// INDX of 4096, its start and the reach of its largest cluster. False when
// the selection has no candidate with sizes a volume can have.
bool NtfsSelectionCandidate(const ScanFragmentSelection& selection, NtfsVolCandidate& out);

// The structure table's items rewritten from the fragments, then from the
// pseudo fragments when asked; false when the table could not grow. The
// fragments are its rows then.
bool NtfsFillStructures(NtfsScanState& state, bool withPseudo);

}  // namespace zova
