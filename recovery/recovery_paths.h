#pragma once
// The run's destination paths as the walk descends and returns: names are
// appended (through the name filter, as short names with substitution),
// separators pushed and popped, components replaced after a rename, and
// the "$Bad" folder that mirrors the recovered tree for files with
// unreadable data.
#include <cstdint>
#include <string>

namespace zova {

struct RecoveryRun;

// Limits of the relative part, in units (UTF-16) or bytes (OEM).
constexpr size_t kRelativePathMax = 4096;
constexpr int32_t RecoverMaxNameLength() { return 259; }

// Appends the name (null: the entry's name) to both paths: a directory
// extends the relative path, a file's name goes behind it. Sets pathValid.
void RecoverAppendName(RecoveryRun& run, const char16_t* name, bool isDirectory);
void RecoverPathPushSeparator(RecoveryRun& run);
void RecoverPathPopChar(RecoveryRun& run);
// Cuts both relative paths back to just after their previous backslash.
void RecoverPathToParent(RecoveryRun& run);
// Component k of the relative paths takes the new names (the OEM one made
// from the UTF-16 one when empty); false when the result would not fit.
bool RecoverPathReplaceComponent(RecoveryRun& run, size_t component, const std::u16string& wide,
                                 const std::string& narrow);
// A destination name or path as DOS wrote it (OEM bytes), for the report:
// the characters the code page lacks show as they were written.
std::u16string RecoverWrittenName(const std::string& oem);
// The counting walk: the entry name and a backslash appended to the UTF-16
// relative path when it fits; the old length.
size_t RecoverPathPushName(RecoveryRun& run, const char16_t* name);
void RecoverPathRestore(RecoveryRun& run, size_t length);

// The $Bad folder at the destination root, made once per destination (or
// again when force); false after telling the user.
bool RecoverEnsureBadFolder(RecoveryRun& run, bool force);
// The path of the current output (the relative path and the name) under
// $Bad, its directories made when create; false without a $Bad folder.
bool RecoverBadOutputPath(RecoveryRun& run, bool create, std::string& narrow, std::u16string* wide);

}  // namespace zova
