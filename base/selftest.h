#pragma once
// Start-up checks of 64-bit arithmetic and byte swaps; a failed check ends
// the program with its label: the check reports it and returns false, and
// its caller ends the program (exit code 1).

namespace zova {

constexpr int kSelfTestExitCode = 1;

// Writes the label and a line end to standard output; always false, for
// the caller to return.
[[nodiscard]] bool FatalSelfTest(const char* label);
// Returns the label of the first failing check, or null when all pass.
const char* BaseSelfTestFailure();
// False, after FatalSelfTest, when a check failed.
[[nodiscard]] bool BaseSelfTest();

}  // namespace zova
