#pragma once
// The command-line arguments and the environment as the start-up code left
// them.
#include <cstdint>

namespace zova {

// Argument n (1 = the first after the program name) in UTF-16, at most
// capacity units and the NUL; empty when there is no such argument. Returns
// the units written.
int ParamStrWide(char16_t* out, int n, int capacity);
// The number of arguments after the program name.
int ParamCount();
// The program's own path (argument 0), at most capacity bytes and the NUL.
int ProgramPath(char* out, int capacity);
// The value of the first "NAME=value" entry whose name is exactly `name`
// (case-sensitive), or null; a null name gives the program path.
const char* GetEnvVar(const char* name);
// The environment entries, ending with null; never null itself.
const char* const* EnvironmentEntries();

}  // namespace zova
