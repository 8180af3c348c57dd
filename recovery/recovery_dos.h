#pragma once
// The only way the recovery changes anything on the destination: each call
// first checks that the path lies below the run's destination root and is
// made of filtered names (recovery_name_filter.h), and refuses it with
// "access denied" otherwise.
#include <cstdint>
#include <string>

namespace zova {

struct RecoveryRun;

// Creates a new file (fails when the name exists); the handle or -1.
int RecoverDosCreateNew(const RecoveryRun& run, const std::string& path);
// Opens a file this run may append to, or creates it; the handle or -1.
int RecoverDosOpenOrCreate(const RecoveryRun& run, const std::string& path, bool& created);
bool RecoverDosMakeDir(const RecoveryRun& run, const std::string& path);
bool RecoverDosRename(const RecoveryRun& run, const std::string& from, const std::string& to);
bool RecoverDosDelete(const RecoveryRun& run, const std::string& path);
bool RecoverDosSetAttributes(const RecoveryRun& run, const std::string& path, uint16_t attributes);

}  // namespace zova
