#pragma once
// Start-up checks of 64-bit arithmetic and byte swaps; a failed check ends
// the program with its label.

namespace zova {

[[noreturn]] void FatalSelfTest(const char* label);
// Returns the label of the first failing check, or null when all pass.
const char* BaseSelfTestFailure();
void BaseSelfTest();

}  // namespace zova
