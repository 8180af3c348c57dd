#pragma once
// The disk editor's search for special sectors: the tests of ext group
// descriptor tables and directory blocks.

namespace zova {

// Registers the ext kinds' tests with the search (once, at start-up).
void RegisterExtSpecialSectors();

}  // namespace zova
