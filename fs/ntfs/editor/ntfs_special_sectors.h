#pragma once
// The disk editor's search for special sectors: the tests of MFT (FILE)
// and index (INDX) records.

namespace zova {

// Registers the NTFS kinds' tests with the search (once, at start-up).
void RegisterNtfsSpecialSectors();

}  // namespace zova
