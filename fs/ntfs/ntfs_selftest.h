#pragma once
// The NTFS unit's start-up check of the run-list decoder, which every read
// of a non-resident attribute depends on.

namespace zova {

// The label of the failed check ("!mftr"), or null when the decoder works.
const char* NtfsRunDecoderSelfTest();

// The unit's initialiser, run once at start after the base and digest
// units. False, after FatalSelfTest, when the check fails: the caller ends
// the program.
[[nodiscard]] bool NtfsUnitInit();

}  // namespace zova
