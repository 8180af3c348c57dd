#pragma once
// The disk editor's search for special sectors: the tests of FAT directory
// and table sectors and of exFAT directory sets.

namespace zova {

// Registers the FAT kinds' tests with the search (once, at start-up).
void RegisterFatSpecialSectors();
// Registers the exFAT directory kind's test with the search.
void RegisterExfatSpecialSectors();

}  // namespace zova
